#include "text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <list>

Text::Text(std::string b) : bytes(std::move(b)) {
  lines.push_back(0);
  bool high = false;
  for (size_t i = 0; i < bytes.size(); i++) {
    high |= static_cast<unsigned char>(bytes[i]) > 127;
    if (bytes[i] == '\n') {
      lines.push_back(static_cast<uint32_t>(i + 1));
      wide.push_back(high);
      high = false;
    }
  }
  wide.push_back(high);
}

/* The byte after the line's last column: at its CR LF or LF, or the end. */
static size_t lineEnd(const Text &t, int32_t n) {
  if (static_cast<size_t>(n) + 1 >= t.lines.size()) return t.bytes.size();
  size_t end = t.lines[n + 1] - 1;
  if (end > t.lines[n] && t.bytes[end - 1] == '\r') end--;
  return end;
}

size_t Text::offset(Pos p) const {
  if (p.line < 0) return 0;
  if (static_cast<size_t>(p.line) >= lines.size()) return bytes.size();
  size_t start = lines[p.line];
  size_t col = p.column < 0 ? 0 : static_cast<size_t>(p.column);
  return std::min(start + col, lineEnd(*this, p.line));
}

Pos Text::at(size_t offset) const {
  auto it = std::upper_bound(lines.begin(), lines.end(), offset);
  int32_t line = static_cast<int32_t>(it - lines.begin()) - 1;
  return {line, static_cast<int32_t>(offset - lines[line])};
}

std::string Text::line(int32_t n) const {
  if (n < 0 || static_cast<size_t>(n) >= lines.size()) return {};
  return bytes.substr(lines[n], lineEnd(*this, n) - lines[n]);
}

/* UTF-16 units of the character that starts with byte `c`; a byte that
** starts no valid sequence counts as one unit, as its replacement does. */
static int units(unsigned char c, size_t &length) {
  length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return length == 4 ? 2 : 1;
}

int32_t Text::character(Pos p, bool utf16) const {
  if (!utf16 || p.line < 0 || static_cast<size_t>(p.line) >= lines.size())
    return p.column;
  size_t start = lines[p.line], stop = offset(p);
  /* Most lines are ASCII: a byte is a unit. */
  if (!wide[p.line]) return static_cast<int32_t>(stop - start);
  int32_t n = 0;
  for (size_t i = start; i < stop;) {
    size_t length;
    n += units(static_cast<unsigned char>(bytes[i]), length);
    i += std::min(length, stop - i);
  }
  return n;
}

Pos Text::fromCharacter(int32_t line, int32_t character, bool utf16) const {
  if (!utf16 || line < 0 || static_cast<size_t>(line) >= lines.size())
    return {line, character};
  size_t i = lines[line], end = lineEnd(*this, line);
  if (!wide[line])
    return {line, static_cast<int32_t>(std::min<size_t>(i + std::max(character, 0), end) - i)};
  for (int32_t n = 0; i < end && n < character;) {
    size_t length;
    n += units(static_cast<unsigned char>(bytes[i]), length);
    i = std::min(i + length, end);
  }
  return {line, static_cast<int32_t>(i - lines[line])};
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string UriToPath(const std::string &uri) {
  static const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return {};
  std::string path;
  for (size_t i = scheme.size(); i < uri.size(); i++) {
    int hi, lo;
    if (uri[i] == '%' && i + 2 < uri.size() &&
        (hi = hexValue(uri[i + 1])) >= 0 && (lo = hexValue(uri[i + 2])) >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  /* file://host/path names another machine's file: not ours. A NUL
  ** would end the path early for the system. */
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
    return {};
  return NormalPath(path);
}

std::string PathToUri(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::string NormalPath(const std::string &path) {
  return std::filesystem::path(path).lexically_normal().string();
}

std::string DirName(const std::string &path) {
  return std::filesystem::path(path).parent_path().string();
}

namespace {

/* Bytes [from, to) of a source text, holding `lines` line feeds. */
struct Piece {
  const Text *src;
  size_t from, to;
  uint32_t lines;
};

uint32_t lineFeeds(const Text &t, size_t from, size_t to) {
  auto first = std::upper_bound(t.lines.begin(), t.lines.end(), from);
  auto last = std::upper_bound(first, t.lines.end(), to);
  return static_cast<uint32_t>(last - first);
}

/* The document as pieces, with a cursor that stays where the last edit
** was: edits in order (either way) walk few pieces to find their place. */
class Pieces {
 public:
  using Iter = std::list<Piece>::iterator;
  struct Spot {
    Iter it; /* end(): the end of the document */
    size_t off;
  };

  explicit Pieces(std::string text) { reset(std::move(text)); }

  void reset(std::string text) {
    list_.clear();
    texts_.emplace_back(std::move(text));
    add(list_.end(), &texts_.back());
    at_ = list_.begin();
    atLine_ = 0;
  }

  void replace(Change &c, bool utf16) {
    int32_t l1 = c.startLine, c1 = c.startCharacter;
    int32_t l2 = c.endLine, c2 = c.endCharacter;
    if (l2 < l1 || (l2 == l1 && c2 < c1)) {
      std::swap(l1, l2);
      std::swap(c1, c2);
    }
    uint32_t line;
    Spot a = find(l1, c1, utf16, line);
    split(a);
    Spot b = find(l2, c2, utf16, line);
    split(b);
    a = find(l1, c1, utf16, line); /* splitting at b may have moved it */
    split(a);
    list_.erase(a.it, b.it);
    texts_.emplace_back(std::move(c.text));
    at_ = add(b.it, &texts_.back());
    atLine_ = line;
  }

  std::string join() const {
    size_t size = 0;
    for (const Piece &p : list_) size += p.to - p.from;
    std::string out;
    out.reserve(size);
    for (const Piece &p : list_) out.append(p.src->bytes, p.from, p.to - p.from);
    return out;
  }

 private:
  /* A piece of all of `t` before `before`; none for an empty text. */
  Iter add(Iter before, const Text *t) {
    if (t->bytes.empty()) return before;
    return list_.insert(before,
                        {t, 0, t->bytes.size(),
                         static_cast<uint32_t>(t->lines.size() - 1)});
  }

  /* The spot of a protocol position, clamped as Text::offset clamps: to
  ** the line's end (before a CR LF) and to the document's end; `line` is
  ** the number of line feeds before it. */
  Spot find(int32_t l, int32_t ch, bool utf16, uint32_t &line) {
    Spot s{list_.end(), 0};
    line = 0;
    if (l <= 0 || list_.empty()) {
      at_ = list_.begin();
      atLine_ = 0;
      if (list_.empty()) return s;
      s = {at_, at_->from};
      if (l < 0) return s;
    } else {
      uint32_t want = static_cast<uint32_t>(l);
      while (at_ != list_.begin() && (at_ == list_.end() || atLine_ >= want)) {
        --at_;
        atLine_ -= at_->lines;
      }
      while (at_ != list_.end() && atLine_ + at_->lines < want) {
        atLine_ += at_->lines;
        ++at_;
      }
      if (at_ == list_.end()) {
        line = atLine_;
        return s;
      }
      const std::vector<uint32_t> &starts = at_->src->lines;
      size_t first = std::upper_bound(starts.begin(), starts.end(), at_->from) -
                     starts.begin();
      s = {at_, starts[first + (want - atLine_) - 1]};
      line = want;
    }
    return column(s, ch, utf16);
  }

  /* From a line's start, `ch` characters on, stopping at the line's end. */
  Spot column(Spot s, int32_t ch, bool utf16) {
    Spot cr{list_.end(), 0};
    bool afterCr = false;
    for (int32_t n = 0; s.it != list_.end();) {
      if (s.off == s.it->to) {
        ++s.it;
        if (s.it != list_.end()) s.off = s.it->from;
        continue;
      }
      char c = s.it->src->bytes[s.off];
      if (c == '\n') return afterCr ? cr : s;
      if (n >= ch) return s;
      afterCr = c == '\r';
      if (afterCr) cr = s;
      size_t length = 1;
      if (utf16) n += units(static_cast<unsigned char>(c), length);
      else n++;
      /* The rest of the character, unless the line ends inside it. */
      for (s.off++; length > 1; length--) {
        if (s.off == s.it->to && ++s.it != list_.end()) s.off = s.it->from;
        if (s.it == list_.end() || std::strchr("\r\n", s.it->src->bytes[s.off]))
          break;
        s.off++;
      }
    }
    return s;
  }

  /* Makes `s` the start of a piece. */
  void split(Spot &s) {
    if (s.it == list_.end()) return;
    if (s.off == s.it->to) {
      ++s.it;
      if (s.it != list_.end()) s.off = s.it->from;
      return;
    }
    if (s.off == s.it->from) return;
    Piece head{s.it->src, s.it->from, s.off,
               lineFeeds(*s.it->src, s.it->from, s.off)};
    s.it->from = s.off;
    s.it->lines -= head.lines;
    if (s.it == at_) atLine_ += head.lines;
    list_.insert(s.it, head);
  }

  std::deque<Text> texts_;
  std::list<Piece> list_;
  Iter at_;
  uint32_t atLine_ = 0; /* line feeds before *at_ */
};

}  // namespace

std::string ApplyChanges(std::string text, std::vector<Change> changes,
                         bool utf16) {
  Pieces doc(std::move(text));
  for (Change &c : changes) {
    if (c.whole) doc.reset(std::move(c.text));
    else doc.replace(c, utf16);
  }
  return doc.join();
}
