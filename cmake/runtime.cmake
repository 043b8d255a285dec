# runtime.cmake: how the programs link the C and C++ runtimes, all in one
# place (other link flags, such as hardening, go with the build's own).
#
# Most of an empty compile was the dynamic loader finding and relocating
# libstdc++. ORVEL_RUNTIME chooses:
#   static  (the default) static position-independent executables where the
#           toolchain makes them (they keep address randomisation and
#           read-only relocations), otherwise as libc;
#   libc    the C library shared, libstdc++ and libgcc linked in: a C
#           library security update reaches the programs (Debian's policy);
#   shared  every runtime shared.
# The sanitizers need their shared runtimes, so those builds link as usual;
# Windows programs are static through the toolchain file.
include(CheckCXXSourceCompiles)

set(ORVEL_RUNTIME static CACHE STRING "How the programs link the runtimes: static, libc or shared")
set_property(CACHE ORVEL_RUNTIME PROPERTY STRINGS static libc shared)
if(NOT ORVEL_RUNTIME MATCHES "^(static|libc|shared)$")
  message(FATAL_ERROR "ORVEL_RUNTIME is static, libc or shared, not ${ORVEL_RUNTIME}")
endif()

set(ORVEL_STATIC_RUNTIME "")
set(ORVEL_HAVE_STATIC_PIE OFF)
if(NOT WIN32 AND NOT ORVEL_SANITIZE AND NOT ORVEL_FUZZ AND NOT ORVEL_RUNTIME STREQUAL "shared")
  if(ORVEL_RUNTIME STREQUAL "static")
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles(
      "#include <string>\nint main(int c, char **v) { return std::string(v[0]).size() > 1 + c; }"
      ORVEL_STATIC_PIE_LINKS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    set(ORVEL_HAVE_STATIC_PIE ${ORVEL_STATIC_PIE_LINKS})
  endif()
  if(ORVEL_HAVE_STATIC_PIE)
    set(ORVEL_STATIC_RUNTIME -static-pie)
  else()
    set(ORVEL_STATIC_RUNTIME -static-libstdc++ -static-libgcc)
  endif()
endif()

# What the programs' start costs beyond the kernel's share is mostly the
# relocations (the dynamic loader's, or a static PIE's own), so the linker
# keeps only the sections that are reached (libstdc++'s archive has one a
# function) and packs the relative relocations (DT_RELR, glibc 2.36), one
# word for many where a RELA entry was 24 bytes each. The hardening's
# flags (PIE, relro, now) stay as they are.
include(CheckLinkerFlag)
set(ORVEL_PROGRAM_LINK "")
if(NOT WIN32 AND NOT ORVEL_SANITIZE AND NOT ORVEL_FUZZ)
  set(ORVEL_PROGRAM_LINK -Wl,--gc-sections)
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs ORVEL_LINKS_RELR)
  if(ORVEL_LINKS_RELR)
    list(APPEND ORVEL_PROGRAM_LINK -Wl,-z,pack-relative-relocs)
  endif()
endif()

# orvel_static_runtime(TARGET...): link each program with the runtimes in
# it. The flags go with the libraries, at the end of the link line: behind
# the -pie that position-independent code adds, since the last one wins.
function(orvel_static_runtime)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${ORVEL_STATIC_RUNTIME})
    target_link_options(${target} PRIVATE ${ORVEL_PROGRAM_LINK})
  endforeach()
endfunction()
