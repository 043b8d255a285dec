# install.cmake: install rules and the package config through which a host
# finds the library: find_package(orvel) gives the target orvel::orvel.
# Libraries go to the multiarch directory where the system has one (Debian:
# lib/x86_64-linux-gnu), so that cross builds find the right pkg-config file;
# also in a build directory configured before, which cached plain lib.
if(CMAKE_LIBRARY_ARCHITECTURE AND
   (NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (lib)" FORCE)
endif()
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
              include/orvel/debugmap.h
              ${CMAKE_CURRENT_BINARY_DIR}/include/orvel/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvel)

# pkg-config: the prefix is the one installed to (cmake --install --prefix,
# or /usr in the package), and every path derives from it, so that
# --define-variable=prefix=DIR moves them all.
set(ORVEL_PC_PREFIX @ORVEL_PC_PREFIX@)
set(ORVEL_PC_LIBS "-lorvel")
set(ORVEL_PC_PRIVATE)
set(runtime)
foreach(lib IN LISTS ORVEL_CXX_RUNTIME)
  string(APPEND runtime " -l${lib}")
endforeach()
if(BUILD_SHARED_LIBS)
  # --static links the archive beside the shared library.
  set(ORVEL_PC_PRIVATE "Libs.private:${runtime}")
else()
  # Only an archive exists: a plain --libs must link it, from C too.
  string(APPEND ORVEL_PC_LIBS "${runtime}")
endif()
foreach(flag IN LISTS ORVEL_SANITIZE_LINK)
  string(APPEND ORVEL_PC_LIBS " ${flag}")
endforeach()
configure_file(cmake/orvel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvel.pc.in @ONLY)
# The .pc names the prefix it is installed to. Installs of one build tree
# may run at once (the tests do), so each prefix configures its own copy.
install(CODE "set(ORVEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  string(MD5 key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(pc ${CMAKE_CURRENT_BINARY_DIR}/pc/\${key}/orvel.pc)
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/orvel.pc.in \${pc} @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \${pc})")

# Manual pages go compressed, as Debian has them (-n: no name or time
# inside, so that builds are reproducible).
find_program(ORVEL_GZIP gzip)
set(ORVEL_PAGES orvelc.1 orvel-dis.1 orvel-lsp.1)
if(ORVEL_GZIP)
  set(gzipped)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/gz)
  foreach(page IN LISTS ORVEL_PAGES)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/gz/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${ORVEL_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page} > ${out}
      DEPENDS docs/man/${page} VERBATIM)
    list(APPEND gzipped ${out})
  endforeach()
  add_custom_target(orvel_gzipped ALL DEPENDS ${gzipped})
  set(ORVEL_PAGE_SUFFIX .gz)
  set(ORVEL_PAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/gz)
else()
  set(ORVEL_PAGE_SUFFIX)
  set(ORVEL_PAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/docs/man)
endif()
install(FILES ${ORVEL_PAGE_DIR}/orvelc.1${ORVEL_PAGE_SUFFIX}
              ${ORVEL_PAGE_DIR}/orvel-dis.1${ORVEL_PAGE_SUFFIX}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Editor files, for Vim, Neovim and VS Code (the Debian package vim-orvel
# makes Vim and Neovim load them).
install(DIRECTORY editors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvel/editors)
# The guides keep their place beside the README, so that its links hold.
file(GLOB ORVEL_DOCS CONFIGURE_DEPENDS docs/*.md)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${ORVEL_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The library and the programs that build steps run go into one export
# set; the language server stays out of it, so that the CMake package
# needs no server installed. orvel-dis is defined after this file is read,
# so the rules run at the end of the top directory.
function(orvel_install_targets)
  set(targets orvel orvelc)
  foreach(target orvel_static orvel-dis)
    if(TARGET ${target})
      list(APPEND targets ${target})
    endif()
  endforeach()
  if(TARGET orvel-lsp)
    install(TARGETS orvel-lsp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${ORVEL_PAGE_DIR}/orvel-lsp.1${ORVEL_PAGE_SUFFIX}
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
