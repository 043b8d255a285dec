/* suggest.cpp: the spelling search behind "did you mean". Distances are
** counted in half edits: inserting, deleting or changing a byte, or
** swapping two adjacent ones, costs 2; changing only a letter's case
** costs 1. A name is near enough within max(1, n/3) edits of the n bytes
** written, and while it is not a rewrite of all of them. */
#include "semantic/suggest.h"

#include <algorithm>

#include "support/error.h"

namespace {

/* Longer names are not searched: the note would cut them. */
constexpr uint32_t kLongest = 255;

/* The cells of distance tables one compile may fill: a script with
** thousands of misspellings among thousands of names stays quick, and
** only its later errors go without a suggestion. */
constexpr uint64_t kBudget = uint64_t(1) << 26;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

unsigned change(char a, char b) {
  return a == b ? 0 : lower(a) == lower(b) ? 1 : 2;
}

/* The distance of a and b, or past `limit` once it must exceed it. */
unsigned distance(const char *a, uint32_t n, const char *b, uint32_t m,
                  unsigned limit) {
  unsigned rows[3][kLongest + 1];
  unsigned *before = rows[0], *last = rows[1], *row = rows[2];
  for (uint32_t j = 0; j <= m; j++) last[j] = 2 * j;
  for (uint32_t i = 1; i <= n; i++) {
    row[0] = 2 * i;
    unsigned least = row[0];
    for (uint32_t j = 1; j <= m; j++) {
      unsigned d = std::min({last[j] + 2, row[j - 1] + 2,
                             last[j - 1] + change(a[i - 1], b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
          a[i - 1] != b[j - 1])
        d = std::min(d, before[j - 2] + 2);
      row[j] = d;
      least = std::min(least, d);
    }
    /* No row is less than the one above it. */
    if (least > limit) return limit + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[m];
}

}  // namespace

void suggestName(Compiler *C, const SymbolTable *t, uint32_t pos,
                 uint32_t name, int32_t kind) {
  const Names &N = C->names;
  uint32_t n = N.length[name];
  if (!notesWanted(C) || n == 0 || n > kLongest || C->suggestWork >= kBudget) return;
  unsigned limit = 2 * std::max(1u, n / 3);
  if (limit >= 2 * n) limit = 2 * n - 1;
  uint32_t best = 0;
  unsigned bestDistance = limit + 1;
  bool tie = false;
  for (const SymbolTable *s = t; s; s = s->parent)
    eachSymbol(s, [&](uint32_t id, const SYMBOL *symbol) {
      uint32_t m = N.length[id];
      if (symbol->kind != kind || m > kLongest ||
          2 * (m > n ? m - n : n - m) > bestDistance)
        return;
      /* What an inner table holds hides the same name outside. */
      for (const SymbolTable *inner = t; inner != s; inner = inner->parent)
        if (defSymbol(inner, id)) return;
      C->suggestWork += uint64_t(n + 1) * (m + 1);
      unsigned d = distance(N.text[name], n, N.text[id], m, bestDistance);
      if (d < bestDistance) {
        best = id, bestDistance = d, tie = false;
      } else if (d == bestDistance && d <= limit) {
        tie = true;
      }
    });
  if (best != 0 && !tie) reportNote(C, pos, "replace", "%s", N.text[best]);
}
