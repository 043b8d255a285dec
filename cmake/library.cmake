# library.cmake: orvel, the library that hosts link, from the core's
# objects. Hosts see only the names that cmake/orvel.map exports: the
# core's own globals and functions (lineno, errors, yytext, yyparse, ...)
# must not meet a host's names, whether the library is shared or static.
set(ORVEL_MAP ${CMAKE_CURRENT_LIST_DIR}/orvel.map)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEL_MAP})

# The libraries the C++ compiler links beyond those the C compiler links:
# what a static core needs in a host that links as C.
set(ORVEL_CXX_RUNTIME ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM ORVEL_CXX_RUNTIME ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_DUPLICATES ORVEL_CXX_RUNTIME)

# orvel_archive(TARGET): the static library liborvel.a. On ELF an archive
# has no export list, so the objects are linked into one, in which every
# name the map does not export becomes local. Its COMDAT groups go too: a
# host's own instance of a template, or its personality reference, would
# otherwise replace a group of ours, whose symbols, local now, could no
# longer be reached. Elsewhere (the Windows build) the archive holds the
# objects as they are. A host that links as C gets the C++ runtime here.
function(orvel_archive target)
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    file(READ ${ORVEL_MAP} map)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" map "${map}")
    string(REGEX REPLACE "#[^\n]*" "" map "${map}")
    # Every version node's names: one to a line, indented.
    string(REGEX MATCHALL "\n[ \t]+[A-Za-z_][A-Za-z0-9_]*" names "${map}")
    list(TRANSFORM names STRIP)
    list(REMOVE_ITEM names global local)
    list(JOIN names "\n" names)
    set(exports ${CMAKE_CURRENT_BINARY_DIR}/orvel.exports)
    file(CONFIGURE OUTPUT ${exports} CONTENT "${names}\n")
    set(linked ${CMAKE_CURRENT_BINARY_DIR}/orvel-linked.o)
    set(core ${CMAKE_CURRENT_BINARY_DIR}/orvel.o)
    add_custom_command(OUTPUT ${core}
      COMMAND ${CMAKE_LINKER} -r -o ${linked} $<TARGET_OBJECTS:orvel_objects>
      COMMAND ${CMAKE_OBJCOPY} --keep-global-symbols=${exports}
              --remove-section=.group ${linked} ${core}
      DEPENDS orvel_objects $<TARGET_OBJECTS:orvel_objects> ${exports}
      COMMAND_EXPAND_LISTS VERBATIM)
    add_library(${target} STATIC ${core})
  else()
    add_library(${target} STATIC $<TARGET_OBJECTS:orvel_objects>)
  endif()
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX OUTPUT_NAME orvel)
  target_include_directories(${target} PUBLIC ${ORVEL_INCLUDE} $<INSTALL_INTERFACE:include>)
  target_link_libraries(${target} INTERFACE
    "$<$<NOT:$<LINK_LANGUAGE:CXX>>:${ORVEL_CXX_RUNTIME}>")
endfunction()

if(BUILD_SHARED_LIBS)
  set_target_properties(orvel_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(orvel SHARED $<TARGET_OBJECTS:orvel_objects>)
  target_link_options(orvel PRIVATE -Wl,--version-script=${ORVEL_MAP})
  set_target_properties(orvel PROPERTIES LINK_DEPENDS ${ORVEL_MAP}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(orvel PUBLIC ${ORVEL_INCLUDE} $<INSTALL_INTERFACE:include>)
  # The archive too, as distributions ship both: orvel::orvel_static.
  orvel_archive(orvel_static)
else()
  orvel_archive(orvel)
endif()
add_library(orvel::orvel ALIAS orvel)
