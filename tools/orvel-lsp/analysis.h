/* analysis.h: the compiler's index of a compile in the server's terms:
** files and positions of its own texts, kept after the compile. */
#ifndef ORVEL_LSP_ANALYSIS_H
#define ORVEL_LSP_ANALYSIS_H

#include <functional>

#include "check.h"
#include "orvel/index.h"

/* Where the core's 1-based line and byte column is in `t`: the scanner
** reads past a byte-order mark, the text keeps it. */
Pos CorePos(const Text &t, int32_t line, int32_t column);

/* The tokens and #include lines of the index go to `out`'s files (which
** `fileOf` finds by a location's file name, -1 when unknown); the
** declarations and uses become its analysis when the symbol passes ran. */
void Analyse(const OrvelIndex *index, CheckResult &out,
             const std::function<int(const char *)> &fileOf);

/* The end of what an error at `p` points at: its token when the scanner
** made one there, else a string to its line's end, a comment's opener,
** one byte, or nothing at a blank or the end. */
Pos ErrorEnd(const SourceFile &f, Pos p);

#endif
