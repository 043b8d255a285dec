#include "text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

Text::Text(std::string b) : bytes(std::move(b)) {
  lines.push_back(0);
  for (size_t i = 0; i < bytes.size(); i++)
    if (bytes[i] == '\n') lines.push_back(static_cast<uint32_t>(i + 1));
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
  /* file://host/path names another machine's file: not ours. */
  return path.empty() || path[0] != '/' ? std::string() : NormalPath(path);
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
