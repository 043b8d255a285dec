/* analysis.h: the declarations, uses and scopes of a checked tree, in the
** server's own terms, kept after the compile has released the tree. */
#ifndef ORVEL_LSP_ANALYSIS_H
#define ORVEL_LSP_ANALYSIS_H

#include <functional>
#include <string>
#include <vector>

#include "check.h"
#include "support/compiler.h"

struct SCRIPTCOLLECTION;

/* Where the core's 1-based line and byte column is in `t`: the scanner
** reads past a byte-order mark, the text keeps it. */
Pos CorePos(const Text &t, int32_t line, int32_t column);

/* The end of the token at `p`, where an error points: a name, number or
** string whole, a comment's opener, another byte alone; `p` itself at a
** blank or a line's end. */
Pos TokenEnd(const Text &t, Pos p);

/* `C` is the compile that built `root`, during its tree hook. `fileOf` maps a
*location's file name to an index of `files` (-1 when
** unknown). Names resolve as the symbol passes resolve them: variables
** when met, in source order; calls, objects and receivers against every
** name of the scope. */
Analysis Analyse(Compiler *C, SCRIPTCOLLECTION *root,
                 const std::vector<SourceFile> &files,
                 const std::function<int(const char *)> &fileOf,
                 const std::vector<std::string> &hostVariables,
                 const std::vector<std::string> &hostFunctions);

#endif
