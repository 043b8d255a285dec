# orvelScripts.cmake: orvel_add_scripts, read by orvelConfig.cmake.
#
#   orvel_add_scripts(TARGET name SOURCES a.script b.script...
#                     [OUTPUT_DIR dir] [INCLUDE_DIRS dirs...]
#                     [OPTIONS options...] [DEBUG_MAP])
#
# Compiles each source with orvel::orvelc into OUTPUT_DIR (default: the
# current binary directory; a relative one is taken from there) as the
# source's name with the extension .orv, and adds the target `name`, built
# by default, that stands for all the images. Relative sources and include
# directories are taken from the current source directory. OPTIONS go to
# every orvelc run before the others, as given: -Werror, -Wall, -Wno-NAME.
# DEBUG_MAP writes each image's debug map beside it, as the image's name
# with .map added (orvelc -g), rebuilt and cleaned with the image.
#
# orvelc runs in the current binary directory and gets absolute paths, so
# that its messages name files anyone can open. An #include name that is not
# found as written is looked up beside the file that includes it, beside the
# script, then in each INCLUDE_DIRS, as orvelc and orvel-lsp look.
# orvelc writes a depfile with every file it loaded, so that editing an
# included file rebuilds exactly the images that include it; a failed
# compile leaves no image, so the next build tries again.

# Relative paths in the depfile are from the current binary directory,
# where orvelc runs. Ninja reads them from the top of the build tree, and
# its rule must be the depfile's target as Ninja names the image. Unless
# orvelc writes exactly that, CMake rewrites each depfile after its compile
# (policy CMP0116) with a `cmake -E` process that costs more than the
# compile. So in the top directory under Ninja, orvelc names the image as
# Ninja does and Ninja reads the depfile as it is.

# Every script of the build tree goes into one compile database,
# orvel_scripts.json at the top of the build tree, which orvel-lsp reads:
# a JSON array with, for each script, "file" (its absolute path),
# "includeDirs" (absolute, in search order), "options" (as given) and
# "output" (its image). Written once the whole tree is configured.
function(_orvel_write_scripts_database)
  get_property(entries GLOBAL PROPERTY _ORVEL_SCRIPTS_DATABASE)
  list(JOIN entries ",\n  " body)
  # Written as it is: a path may hold anything, even @NAME@.
  file(WRITE ${CMAKE_BINARY_DIR}/orvel_scripts.json "[\n  ${body}\n]\n")
endfunction()

function(_orvel_json_strings out)
  set(items)
  foreach(item IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(orvel_add_scripts)
  cmake_parse_arguments(PARSE_ARGV 0 arg "DEBUG_MAP" "TARGET;OUTPUT_DIR"
                        "SOURCES;INCLUDE_DIRS;OPTIONS")
  if(CMAKE_VERSION VERSION_LESS 3.20)
    message(FATAL_ERROR "orvel_add_scripts needs CMake 3.20 or later")
  endif()
  if(NOT arg_TARGET OR NOT arg_SOURCES)
    message(FATAL_ERROR "orvel_add_scripts needs TARGET and SOURCES")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "orvel_add_scripts: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  if(arg_OUTPUT_DIR)
    get_filename_component(dir ${arg_OUTPUT_DIR} ABSOLUTE
                           BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(includes)
  set(include_dirs)
  foreach(include IN LISTS arg_INCLUDE_DIRS)
    get_filename_component(include ${include} ABSOLUTE)
    list(APPEND includes -I ${include})
    list(APPEND include_dirs ${include})
  endforeach()
  get_property(deferred GLOBAL PROPERTY _ORVEL_SCRIPTS_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY _ORVEL_SCRIPTS_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
                   CALL _orvel_write_scripts_database)
  endif()
  _orvel_json_strings(dirs_json ${include_dirs})
  _orvel_json_strings(options_json ${arg_OPTIONS})
  set(direct OFF)
  if(CMAKE_GENERATOR STREQUAL "Ninja" AND
     CMAKE_CURRENT_BINARY_DIR STREQUAL CMAKE_BINARY_DIR)
    set(direct ON)
  endif()
  cmake_policy(PUSH)
  if(POLICY CMP0116)
    if(direct)
      cmake_policy(SET CMP0116 OLD)
    else()
      cmake_policy(SET CMP0116 NEW)
    endif()
  endif()
  set(map_option)
  if(arg_DEBUG_MAP)
    set(map_option -g)
  endif()
  set(images)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WLE)
    set(image ${dir}/${stem}.orv)
    if(image IN_LIST images)
      message(FATAL_ERROR "orvel_add_scripts: two sources make ${image}")
    endif()
    list(APPEND images ${image})
    _orvel_json_strings(file_json ${source})
    _orvel_json_strings(output_json ${image})
    string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" file_json "${file_json}")
    string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" output_json "${output_json}")
    set_property(GLOBAL APPEND PROPERTY _ORVEL_SCRIPTS_DATABASE
      "{\"file\": ${file_json}, \"includeDirs\": ${dirs_json}, \"options\": ${options_json}, \"output\": ${output_json}}")
    set(rule ${image})
    if(direct)
      file(RELATIVE_PATH rule ${CMAKE_BINARY_DIR} ${image})
      if(rule MATCHES "^\\.\\./")
        set(rule ${image}) # outside the build tree: Ninja names it in full
      endif()
    endif()
    # The image records the name: relative, it is the same in every checkout.
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
    if(name MATCHES "^\\.\\./")
      set(name ${source})
    endif()
    set(outputs ${image})
    if(arg_DEBUG_MAP)
      list(APPEND outputs ${image}.map)
    endif()
    add_custom_command(OUTPUT ${outputs}
      COMMAND orvel::orvelc ${arg_OPTIONS} ${map_option} --name ${name}
              -MF ${image}.d -MT ${rule} ${includes} -o ${image} ${source}
      DEPENDS ${source} orvel::orvelc
      DEPFILE ${image}.d
      COMMENT "Compiling script ${source}"
      VERBATIM)
  endforeach()
  cmake_policy(POP)
  file(MAKE_DIRECTORY ${dir})
  add_custom_target(${arg_TARGET} ALL DEPENDS ${images})
endfunction()
