/* formatting.cpp: formatting and range formatting, by the core's
** formatter. A script with a syntax error is refused with its first
** error; its diagnostics show them all. */
#include <algorithm>
#include <string_view>

#include "formatter/formatter.h"
#include "server.h"

namespace {

const int InvalidParams = -32602, RequestFailed = -32803;

/* The offset of a protocol position in `t`. */
size_t offsetOf(const Text &t, const json &position, bool utf16) {
  return t.offset(t.fromCharacter(number(position, "line"),
                                  number(position, "character"), utf16));
}

}  // namespace

json Server::formatting(const json &params, bool ranged) {
  std::string uri = uriOf(params);
  auto it = docs_.find(uri);
  if (it == docs_.end()) throw Refusal{InvalidParams, "document not open: " + uri};
  const Text t(it->second.text);
  const std::string &source = t.bytes;
  const char *name = it->second.path.c_str();
  Formatted f;
  if (ranged) {
    const json &r = object(params, "range");
    size_t begin = offsetOf(t, object(r, "start"), utf16_);
    size_t end = offsetOf(t, object(r, "end"), utf16_);
    f = FormatRange(source, name, std::min(begin, end), std::max(begin, end));
  } else {
    f = FormatScript(source, name);
  }
  if (!f.errors.empty()) {
    const FormatError &e = f.errors.front();
    throw Refusal{RequestFailed, "not formatted: " + std::to_string(e.line) +
                                     ":" + std::to_string(e.column) + ": " +
                                     e.message};
  }
  /* One edit, of the lines that change. */
  std::string_view old(source.data() + f.from, f.to - f.from), now(f.text);
  size_t head = 0, tail = 0;
  while (head < old.size() && head < now.size() && old[head] == now[head])
    head++;
  if (head == old.size() && head == now.size()) return json::array();
  while (head > 0 && old[head - 1] != '\n') head--;
  while (tail < old.size() - head && tail < now.size() - head &&
         old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
    tail++;
  while (tail > 0 && old.size() - tail > head &&
         old[old.size() - tail - 1] != '\n')
    tail--;
  size_t from = f.from + head, to = f.to - tail;
  std::string text(now.substr(head, now.size() - head - tail));
  return json::array(
      {{{"range", range(t, t.at(from), t.at(to))}, {"newText", text}}});
}
