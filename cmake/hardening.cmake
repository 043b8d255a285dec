# hardening.cmake: the flags Debian builds its programs with: position-
# independent code (executables as PIE, the static library linkable into a
# shared one), a stack protector, checked string and memory functions, and
# relocations read-only and bound at start-up.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # The sanitizers check more than fortified functions, and clash with them;
  # fortifying needs the optimiser.
  if(NOT ORVEL_SANITIZE AND NOT ORVEL_FUZZ)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
