/* names.h: the texts of one compile, interned: each distinct identifier
** or string literal has one id and one copy, so that passes compare ids.
** Id 0 is the empty text. The copies live in the compile's arena. */
#ifndef ORVEL_NAMES_H
#define ORVEL_NAMES_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct Compiler;

struct Names {
  std::vector<const char *> text; /* by id */
  std::vector<uint32_t> length;
  std::vector<uint32_t> hash;
  std::vector<uint32_t> slots; /* ids by hash, open addressing; 0: empty */
};

/* Texts are C strings to every pass: bytes after a NUL take no part. */
uint32_t Intern(Compiler *C, const char *text, size_t length);
/* Intern for a text known to hold no NUL, such as an identifier. */
uint32_t InternName(Compiler *C, const char *text, size_t length);
void ReleaseNames(Names *x);

#endif
