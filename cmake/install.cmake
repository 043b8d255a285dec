# install.cmake: install rules and the package config through which a host
# finds the library: find_package(orvel) gives the target orvel::orvel.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVEL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvel)
# A sanitized core needs its runtimes in every program that links it.
if(ORVEL_SANITIZE)
  set(ORVEL_SANITIZE_LINK -fsanitize=address,undefined)
  target_link_options(orvel INTERFACE ${ORVEL_SANITIZE_LINK})
endif()

configure_package_config_file(cmake/orvelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvelConfig.cmake
  INSTALL_DESTINATION ${ORVEL_PACKAGE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/orvelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/orvelConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/orvelScripts.cmake
        DESTINATION ${ORVEL_PACKAGE_DIR})
install(FILES include/orvel/orvel.h include/orvel/index.h include/orvel/verify.h
              ${CMAKE_CURRENT_BINARY_DIR}/include/orvel/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvel)

# pkg-config: the file finds its prefix from where it lies, so that the
# installed tree may move (a scratch root, a package).
file(RELATIVE_PATH ORVEL_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORVEL_PC_PREFIX "${ORVEL_PC_PREFIX}")
set(ORVEL_PC_LIBS "-lorvel")
if(NOT BUILD_SHARED_LIBS)
  # Only an archive exists: a plain --libs must link it, from C too.
  foreach(lib IN LISTS ORVEL_CXX_RUNTIME)
    string(APPEND ORVEL_PC_LIBS " -l${lib}")
  endforeach()
endif()
foreach(flag IN LISTS ORVEL_SANITIZE_LINK)
  string(APPEND ORVEL_PC_LIBS " ${flag}")
endforeach()
configure_file(cmake/orvel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES docs/man/orvelc.1 docs/man/orvel-dis.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The guides keep their place beside the README, so that its links hold.
# The licence also goes where Debian looks for it.
file(GLOB ORVEL_DOCS CONFIGURE_DEPENDS docs/*.md)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${ORVEL_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# Programs and the library go into one export set. orvel-dis is defined
# after this file is read, so the rules run at the end of the top directory.
function(orvel_install_targets)
  set(targets orvel orvelc)
  if(TARGET orvel-dis)
    list(APPEND targets orvel-dis)
  endif()
  if(TARGET orvel-lsp)
    list(APPEND targets orvel-lsp)
    install(FILES docs/man/orvel-lsp.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(TARGETS ${targets} EXPORT orvelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT orvelTargets NAMESPACE orvel::
    DESTINATION ${ORVEL_PACKAGE_DIR})
endfunction()
if(CMAKE_VERSION VERSION_LESS 3.19)
  orvel_install_targets() # no deferred calls: orvel-dis is left out
else()
  cmake_language(DEFER CALL orvel_install_targets)
endif()
