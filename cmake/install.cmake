# install.cmake: install rules and the package config through which a host
# finds the library: find_package(orvel) gives the target orvel::orvel.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVEL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvel)
get_target_property(ORVEL_LIBRARY_TYPE orvel TYPE)

if(ORVEL_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  # Export the host interface only: the core's own globals and functions
  # (lineno, errors, yyparse, ...) must not meet a host's names.
  set(ORVEL_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/orvel.map)
  target_link_options(orvel PRIVATE -Wl,--version-script=${ORVEL_EXPORTS})
  set_target_properties(orvel PROPERTIES LINK_DEPENDS ${ORVEL_EXPORTS}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

# A sanitized core needs its runtimes in every program that links it.
if(ORVEL_SANITIZE)
  target_link_options(orvel INTERFACE -fsanitize=address,undefined)
endif()

# A static core needs the C++ runtime at link. A C host that has not enabled
# C++ gets it by name from the package config: the libraries the C++
# compiler adds beyond those the C compiler adds.
set(ORVEL_CXX_RUNTIME ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM ORVEL_CXX_RUNTIME ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_DUPLICATES ORVEL_CXX_RUNTIME)

configure_package_config_file(cmake/orvelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvelConfig.cmake
  INSTALL_DESTINATION ${ORVEL_PACKAGE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/orvelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/orvelConfigVersion.cmake
        DESTINATION ${ORVEL_PACKAGE_DIR})
install(FILES include/orvel/orvel.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvel)

# Programs and the library go into one export set. orvel-dis is defined
# after this file is read, so the rules run at the end of the top directory.
function(orvel_install_targets)
  set(targets orvel orvelc)
  if(TARGET orvel-dis)
    list(APPEND targets orvel-dis)
  endif()
  if(TARGET orvel-lsp)
    list(APPEND targets orvel-lsp)
  endif()
  if(ORVEL_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
    # Installed programs find the shared core beside them.
    set(programs ${targets})
    list(REMOVE_ITEM programs orvel)
    set_property(TARGET ${programs} APPEND PROPERTY
      INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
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
