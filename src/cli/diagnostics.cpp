/* diagnostics.cpp: errors and warnings as gcc and clang lay them out. */
#include "cli/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Plain ASCII ranges, so the result does not depend on the locale and bytes from 0x80 up are
// neither letters nor digits.
bool isLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Works on one line without its line break: `at` is a 0-based byte offset, and the first character
// picks the kind of token. For "count+1" at 0 the result is 5, at 5 it is 1.
size_t TokenLength(const std::string &s, size_t at) {
  if (at >= s.size()) return 0;
  size_t i = at + 1;
  unsigned char c = static_cast<unsigned char>(s[at]);
  if (isLetter(c)) {
    while (i < s.size() && (isLetter(s[i]) || isDigit(s[i]) || s[i] == '@'))
      i++;
    std::string word = s.substr(at, i - at);
    // A ';' directly after these two words belongs to the token: "break;" gives 6, "break ;" gives
    // 5.
    if (i < s.size() && s[i] == ';' && (word == "break" || word == "continue"))
      i++;
  } else if (isDigit(c)) {
    /* "007" scans as 0, 0 and 7. */
    if (c == '0' && i < s.size() && isDigit(s[i])) return 1;
    while (i < s.size() && isDigit(s[i])) i++;
    // A point needs no digit after it: "1.5" and "12." both give 3.
    if (i < s.size() && s[i] == '.')
      for (i++; i < s.size() && isDigit(s[i]);) i++;
  } else if (c == '"') {
    // '~' escapes the character after it, so an escaped quote does not end the string. The extra
    // step may carry i past the end, which the test below takes as unclosed.
    for (; i < s.size() && s[i] != '"'; i++)
      if (s[i] == '~') i++;
    if (i >= s.size()) return 1;
    i++;
  } else {
    // The three-character operators come first, or "===" would be cut to "==". Other characters
    // keep the length 1.
    for (const char *op : {"===", "!==", "==", "!=", ">=", "<=", "&&", "||"}) {
      std::string o = op;
      if (s.compare(at, o.size(), o) == 0) return o.size();
    }
  }
  return i - at;
}

namespace {

// True for bytes of the form 10xxxxxx: in C3 A9 only the second byte counts, so the pair takes one
// column.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

const char *colorOf(const std::string &severity) {
  return severity == "error" ? "01;31" : severity == "note" ? "01;36" : "01;35";
}

}  // namespace

// Takes over `block`. A name kept twice shows its newest text, while the older block stays in
// `blocks` until Reset. The line starts are dropped because they index the previous text.
void Diagnostics::Keep(const char *name, void *block,
                       const unsigned char *bytes, uint32_t size) {
  blocks.push_back(block);
  Text &t = texts[name];
  t.bytes = std::string_view(reinterpret_cast<const char *>(bytes), size);
  t.lines.clear();
}

void Diagnostics::flush() {
  if (sink)
    *sink += held;
  else
    std::fwrite(held.data(), 1, held.size(), stderr);
  held.clear();
}

// The views in `texts` point into the blocks, so they go before the blocks are freed. Clearing
// `lastChain` makes the next compile tell its include chain afresh.
void Diagnostics::Reset() {
  flush();
  texts.clear();
  for (void *block : blocks) std::free(block);
  blocks.clear();
  lastChain.clear();
}

std::string Diagnostics::paint(const char *sgr, const std::string &text) const {
  if (!color) return text;
  return std::string("\33[") + sgr + "m\33[K" + text + "\33[m\33[K";
}

/* Innermost include first, each with the line of its #include. */
void Diagnostics::includeChain(std::string &out,
                               const OrvelLocation *site) const {
  for (const OrvelLocation *s = site; s; s = s->includedFrom) {
    out += s == site ? "In file included from " : "                 from ";
    // The inner parentheses build a std::string first; two plain char pointers cannot be added.
    out += paint("01", s->file + (":" + std::to_string(s->line)));
    out += s->includedFrom ? ",\n" : ":\n";
  }
}

const std::string *Diagnostics::lineOf(const OrvelLocation *where,
                                       std::string &line) {
  auto found = texts.find(where->file);
  if (found == texts.end() || where->line <= 0) return nullptr;
  Text &t = found->second;
  if (t.lines.empty()) {
    t.lines.push_back(0);
    for (size_t i = 0; i < t.bytes.size(); i++)
      if (t.bytes[i] == '\n') t.lines.push_back(i + 1);
  }
  size_t n = static_cast<size_t>(where->line);
  if (n > t.lines.size()) return nullptr;
  size_t start = t.lines[n - 1];
  size_t end = n < t.lines.size() ? t.lines[n] - 1 : t.bytes.size();
  line = std::string(t.bytes.substr(start, end - start));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return &line;
}

/* Spaces up to the column, a tab where the line has one, nothing for the
** further bytes of a UTF-8 character. */
std::string Diagnostics::padTo(const std::string &line, int32_t column) const {
  // `column` must be at least 1, since 0 would wrap to a huge count; FixIt and Print test it
  // first. A column past the line's end is padded with spaces, as a place just after the last
  // token needs.
  size_t at = static_cast<size_t>(column) - 1;
  std::string pad;
  for (size_t i = 0; i < at; i++) {
    if (i >= line.size())
      pad += ' ';
    else if (line[i] == '\t')
      pad += '\t';
    else if (!continuation(line[i]))
      pad += ' ';
  }
  return pad;
}

/* The line as written, then "^~~" under the token. */
void Diagnostics::sourceLines(std::string &out, const OrvelLocation *where) {
  std::string line;
  if (lineOf(where, line) == nullptr) return;
  size_t at = static_cast<size_t>(where->column) - 1;
  std::string marks = "^";
  // The length is 0 past the line's end, which leaves a bare "^". A three-letter name gives "^~~".
  size_t length = TokenLength(line, at);
  for (size_t i = at + 1; i < at + length; i++)
    if (!continuation(line[i])) marks += '~';
  out += line + "\n" + padTo(line, where->column) + paint("01;32", marks) + "\n";
}

// Appends to the held diagnostic, so it has to follow the Print it belongs to and come before the
// next one.
void Diagnostics::FixIt(const OrvelLocation *where, const char *text) {
  std::string line;
  if (!caret || where->column <= 0 || lineOf(where, line) == nullptr) return;
  held += padTo(line, where->column) + paint("01;32", text) + "\n";
}

std::string DidYouMean(const char *name) {
  return std::string("; did you mean '") + name + "'?";
}

void Diagnostics::Suggest(const OrvelLocation *where, const char *name) {
  if (held.empty()) return;
  // Inserting at `messageEnd` puts the suggestion before the bracketed option, which Print has
  // already added.
  held.insert(messageEnd, DidYouMean(name));
  FixIt(where, name);
}

void Diagnostics::Print(const OrvelLocation *where, const char *severity,
                        const char *message, const char *option) {
  // Writes out the previous diagnostic, with whatever its notes added, and leaves `held` empty to
  // build this one in.
  flush();
  std::string &out = held;
  /* The chain is told again whenever it changes: the same file reached by
  ** another #include is another chain. */
  const OrvelLocation *site = where->includedFrom;
  std::string chain;
  if (site) includeChain(chain, site);
  // In the main script the chain is empty and is stored as such, so a later error in an include
  // tells its chain again.
  if (chain != lastChain) out += chain;
  lastChain = chain;
  std::string locus = std::string(where->file) + ":";
  // Position parts of 0 are left out: "a:3:5:" with line and column, "a:3:" without a column, "a:"
  // without a line.
  if (where->line > 0) locus += std::to_string(where->line) + ":";
  if (where->line > 0 && where->column > 0)
    locus += std::to_string(where->column) + ":";
  const char *sgr = colorOf(severity);
  out += paint("01", locus) + " " + paint(sgr, std::string(severity) + ": ") +
         message;
  messageEnd = out.size();
  if (option) out += std::string(" [") + paint(sgr, option) + "]";
  out += "\n";
  if (caret && where->line > 0 && where->column > 0) sourceLines(out, where);
}
