/* text.h: source texts, the positions in them and the names of files. */
#ifndef ORVEL_LSP_TEXT_H
#define ORVEL_LSP_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

/* A place in a text: 0-based line, 0-based byte column. */
struct Pos {
  int32_t line = 0, column = 0;
  bool operator<(const Pos &o) const {
    return line != o.line ? line < o.line : column < o.column;
  }
  bool operator<=(const Pos &o) const { return !(o < *this); }
  bool operator==(const Pos &o) const {
    return line == o.line && column == o.column;
  }
};

/* A text with the byte offsets of its lines. Lines end at LF; a CR before
** the LF belongs to no column the compiler counts, but stays in the text. */
struct Text {
  std::string bytes;
  std::vector<uint32_t> lines;
  std::vector<bool> wide; /* for each line: a byte over 127 in it */

  explicit Text(std::string b = {});
  size_t offset(Pos p) const; /* clamped to the line and the text */
  Pos at(size_t offset) const;
  std::string line(int32_t n) const; /* without its line end */
  /* Column conversions for the protocol: `utf16` counts UTF-16 code units,
  ** otherwise bytes (the utf-8 encoding). */
  int32_t character(Pos p, bool utf16) const;
  Pos fromCharacter(int32_t line, int32_t character, bool utf16) const;
};

/* One entry of a didChange: a ranged edit, or with `whole` the new text.
** Positions are the protocol's (0-based line, character). */
struct Change {
  bool whole = true;
  int32_t startLine = 0, startCharacter = 0, endLine = 0, endCharacter = 0;
  std::string text;
};

/* The text after the changes, applied in order, each against the text the
** ones before it left. One pass: the edits are kept as pieces of the texts
** and joined once, so k edits of a large text cost little more than one. */
std::string ApplyChanges(std::string text, std::vector<Change> changes,
                         bool utf16);

std::string UriToPath(const std::string &uri); /* "" when not a file URI */
std::string PathToUri(const std::string &path);
std::string NormalPath(const std::string &path);
std::string DirName(const std::string &path);

#endif
