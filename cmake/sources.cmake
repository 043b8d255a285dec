# sources.cmake: the core's sources, its generated scanner and parser and
# its version header, for the native build and for the playground's
# WebAssembly build (web/), which compile the same files.
get_filename_component(ORVEL_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(GEN ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GEN}/parser ${GEN}/scanner)
# -v writes parse.output beside the parser: the report that shows which
# rules reduce without reading the next token.
bison_target(parse ${ORVEL_ROOT}/src/parser/parse.y ${GEN}/parser/parse.cpp
             DEFINES_FILE ${GEN}/parser/parse.hpp
             COMPILE_FLAGS "-Wall -v")
flex_target(lex ${ORVEL_ROOT}/src/scanner/lex.l ${GEN}/scanner/lex.cpp)
add_flex_bison_dependency(lex parse)
set(ORVEL_GENERATED ${FLEX_lex_OUTPUTS} ${BISON_parse_OUTPUTS})
# Generated code is not ours to keep warning-free.
set_source_files_properties(${ORVEL_GENERATED} PROPERTIES COMPILE_OPTIONS "-w")

# The core: every subsystem directory; the command-line host is src/cli.
file(GLOB ORVEL_CORE CONFIGURE_DEPENDS
  ${ORVEL_ROOT}/src/support/*.cpp ${ORVEL_ROOT}/src/format/*.cpp
  ${ORVEL_ROOT}/src/driver/*.cpp ${ORVEL_ROOT}/src/scanner/*.cpp
  ${ORVEL_ROOT}/src/parser/*.cpp ${ORVEL_ROOT}/src/semantic/*.cpp
  ${ORVEL_ROOT}/src/codegen/*.cpp ${ORVEL_ROOT}/src/listing/*.cpp
  ${ORVEL_ROOT}/src/formatter/*.cpp)
# The verifier of include/orvel/verify.h, for runtimes: the image reader
# and the verifier, which use nothing of the compiler.
set(ORVEL_VERIFIER ${ORVEL_ROOT}/src/image/image.cpp
                   ${ORVEL_ROOT}/src/image/verify.cpp)

# orvel/version.h is written by the build, beside the source tree's headers.
configure_file(${ORVEL_ROOT}/cmake/version.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/include/orvel/version.h @ONLY)
