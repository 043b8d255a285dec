/* diagnostics.h: how orvelc's option form shows an error or a warning on
** standard error: where it is, the chain of includes that led there, the
** message, and the source line with a caret under the place. */
#ifndef ORVEL_DIAGNOSTICS_H
#define ORVEL_DIAGNOSTICS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/orvel.h"

/* The bytes of the token that starts `at` in the source line `s`, by the
** scanner's rules; 1 where its end is not known (an unclosed string, a
** stray byte), 0 past the line's end. */
size_t TokenLength(const std::string &s, size_t at);

/* What a message gets when a name is suggested in place of its own. */
std::string DidYouMean(const char *name);

class Diagnostics {
 public:
  bool caret = true;  /* the source line and the caret line */
  bool color = false; /* as gcc colours them */
  /* Where the text goes when set (a host with no standard error, such as
  ** the playground); standard error otherwise. */
  std::string *sink = nullptr;

  Diagnostics() = default;
  Diagnostics(const Diagnostics &) = delete;
  Diagnostics &operator=(const Diagnostics &) = delete;
  ~Diagnostics() { Reset(); }

  /* Show what is still held back, forget the files of the last compile,
  ** and free their blocks. */
  void Reset();

  /* The text of the file `name`, `size` bytes at `bytes` (a byte-order
  ** mark already skipped) inside the malloc'd `block`, for its source
  ** lines: read where it is, not copied. The block is freed at Reset. */
  void Keep(const char *name, void *block, const unsigned char *bytes,
            uint32_t size);
  /* One diagnostic; `severity` is "error", "warning" or "note", `option`
  ** the "-Wname" or "-Werror=name" shown after the message, or null. It
  ** is held back until the next one or Reset: its notes may add to it. */
  void Print(const OrvelLocation *where, const char *severity,
             const char *message, const char *option);
  /* Under the caret line of the last diagnostic: `text`, to insert at
  ** `where` or to put in place of the token there. */
  void FixIt(const OrvelLocation *where, const char *text);
  /* The source line `where` is on, without its CR; null when its text is
  ** not kept or has no such line. */
  const std::string *lineOf(const OrvelLocation *where, std::string &line);
  /* `name` for the name at `where`: "did you mean" on the message line,
  ** and the name under the caret line. */
  void Suggest(const OrvelLocation *where, const char *name);

 private:
  struct Text {
    std::string_view bytes;
    std::vector<size_t> lines; /* starts, made when first needed */
  };
  std::map<std::string, Text> texts;
  std::vector<void *> blocks; /* also of a file loaded again since */
  std::string lastChain; /* the include chain last printed, as text */
  std::string held;      /* the last diagnostic, not yet written */
  size_t messageEnd = 0; /* in `held`, just past the message */

  void flush();

  std::string paint(const char *sgr, const std::string &text) const;
  void includeChain(std::string &out, const OrvelLocation *site) const;
  std::string padTo(const std::string &line, int32_t column) const;
  void sourceLines(std::string &out, const OrvelLocation *where);
};

#endif
