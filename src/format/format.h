/* format.h: the fixed layout of a compiled image, shared by the code
** generator that writes images and the reader that checks them. */
#ifndef ORVEL_FORMAT_H
#define ORVEL_FORMAT_H

#include <cstdint>

enum : uint32_t {
  IMAGE_MAGIC = 0xDEC0ADDEu,
  IMAGE_VERSION = 258,
  /* Header words after magic and version: where each section starts. */
  HEADER_code_start = 8,
  HEADER_function_table = 12,
  HEADER_symbol_table = 16,
  HEADER_event_table = 20,
  HEADER_external_table = 24,
  HEADER_method_table = 28,
  HEADER_SIZE = 32 /* the source name follows */
};

#endif
