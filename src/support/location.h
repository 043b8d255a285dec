/* location.h: where a source position really is.
**
** Every input the scanner opens (the main script, and each #include each
** time it is opened) takes the next run of a 32-bit position space: its
** bytes, then one position for its end. A tree record keeps the position
** of its first token (or of the name it declares or uses), and
** LocateSource turns it back into file, line and column. The tables live
** until ResetSources, which FinalCleanup calls. */
#ifndef ORVEL_LOCATION_H
#define ORVEL_LOCATION_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

/* No position: a record made outside the parser, or an input that does
** not fit in the position space. */
constexpr uint32_t NOPOS = UINT32_MAX;

/* A file, a 1-based line and a 1-based byte column; line and column 0
** when there is no position. Inside an included file, `includedFrom` is
** where its #include names it; null in the main script. */
struct SourceLocation {
  const char *file;
  int32_t line;
  int32_t column;
  const SourceLocation *includedFrom;
};

struct Source {
  std::string name;
  uint32_t base;
  std::vector<uint32_t> lines; /* positions after each line feed */
  SourceLocation site;         /* of its #include; file null for the main */
};

/* The inputs of one compile in order of their positions. A deque: sites
** point at the names and sites of earlier inputs. */
struct SourceMap {
  std::deque<Source> sources; /* in order of base */
  uint64_t nextBase = 0;
  uint32_t current = 0;
};

/* Register an input of `length` bytes named `name` (copied; null reads
** as "") and make it the current one; `from` is the position of the
** #include that names it (NOPOS for the main script). Returns its base,
** or NOPOS when it does not fit. */
uint32_t OpenSource(SourceMap *m, const char *name, uint32_t length,
                    uint32_t from);
/* The number of the current input, to come back to with ResumeSource. */
uint32_t CurrentSource(const SourceMap *m);
void ResumeSource(SourceMap *m, uint32_t source);
/* The current input's name; valid until the next OpenSource. */
const char *CurrentSourceName(const SourceMap *m);
/* A line of the current input starts at `pos`. */
void LineStart(SourceMap *m, uint32_t pos);
/* File, line and column of `pos`, with the chain of #include sites that
** led there; for NOPOS the main script, line 0 and column 0. The texts and
** the chain live until ResetSources. */
SourceLocation LocateSource(const SourceMap *m, uint32_t pos);
/* LocateSource for positions met mostly in increasing order, as a scan
** meets them: each call starts from where the last one found its line.
** `source` gets the input's number; `includedFrom` stays null. */
struct SourceCursor {
  uint32_t source = 0, line = 0;
  /* After OffsetNear: the positions of that input, [base, end), so that a
  ** caller can take the next ones there without a call. */
  uint32_t base = 0, end = 0;
};
SourceLocation LocateNear(const SourceMap *m, uint32_t pos, SourceCursor &at);
/* Only the input and the byte offset in it; NOPOS gives the main script
** and offset 0. */
uint32_t OffsetNear(const SourceMap *m, uint32_t pos, SourceCursor &at);
/* The name of input number `source` ("" past the last). */
const char *SourceName(const SourceMap *m, uint32_t source);
void ResetSources(SourceMap *m);

#endif
