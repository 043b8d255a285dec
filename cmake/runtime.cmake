# runtime.cmake: how the programs link the C and C++ runtimes, all in one
# place (other link flags, such as hardening, go with the build's own).
#
# Most of an empty compile was the dynamic loader finding and relocating
# libstdc++. So the programs load no shared library at all: static
# position-independent executables where the toolchain makes them (they
# keep address randomisation and read-only relocations), otherwise with
# libstdc++ and libgcc linked in. The sanitizers need their shared
# runtimes, so those builds link as usual; Windows programs are static
# through the toolchain file.
include(CheckCXXSourceCompiles)

set(ORVEL_STATIC_RUNTIME "")
if(NOT WIN32 AND NOT ORVEL_SANITIZE AND NOT ORVEL_FUZZ)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles(
    "#include <string>\nint main(int c, char **v) { return std::string(v[0]).size() > 1 + c; }"
    ORVEL_HAVE_STATIC_PIE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(ORVEL_HAVE_STATIC_PIE)
    set(ORVEL_STATIC_RUNTIME -static-pie)
  else()
    set(ORVEL_STATIC_RUNTIME -static-libstdc++ -static-libgcc)
  endif()
endif()

# orvel_static_runtime(TARGET...): link each program with the runtimes in
# it. The flags go with the libraries, at the end of the link line: behind
# the -pie that position-independent code adds, since the last one wins.
function(orvel_static_runtime)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${ORVEL_STATIC_RUNTIME})
  endforeach()
endfunction()
