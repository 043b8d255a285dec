/* structure.cpp: the requests about the shape of the text: selection
** ranges, from the brackets and statements of the scanner's tokens, and
** the links of #include names. */
#include <algorithm>

#include "orvel/index.h"
#include "server.h"

namespace {

bool opener(char c) { return c == '(' || c == '[' || c == '{'; }
bool closer(char c) { return c == ')' || c == ']' || c == '}'; }

/* The token each bracket pairs with; tokens.size() when unpaired (the
** text as typed need not balance). */
std::vector<size_t> pairs(const SourceFile &f) {
  size_t n = f.tokens.size();
  std::vector<size_t> match(n, n), open;
  for (size_t k = 0; k < n; k++) {
    char c = Operator(f, k);
    if (opener(c)) open.push_back(k);
    if (closer(c) && !open.empty()) {
      match[k] = open.back();
      match[open.back()] = k;
      open.pop_back();
    }
  }
  return match;
}

struct Shape {
  const SourceFile &f;
  std::vector<size_t> match;
  size_t n;

  explicit Shape(const SourceFile &file) : f(file), match(pairs(file)), n(file.tokens.size()) {}

  char op(size_t k) const { return k < n ? Operator(f, k) : 0; }
  bool comment(size_t k) const { return f.tokens[k].kind == ORVEL_TOKEN_COMMENT; }
  bool directive(size_t k) const { return f.tokens[k].kind == ORVEL_TOKEN_DIRECTIVE; }
  /* The next token after k that is no comment, or n. */
  size_t next(size_t k) const {
    while (++k < n && comment(k)) {}
    return k;
  }
  /* The quoted name of an #include. */
  bool includeName(size_t k) const {
    return k > 0 && f.tokens[k].kind == ORVEL_TOKEN_STRING && directive(k - 1);
  }
  bool elseAfter(size_t k) const {
    size_t j = next(k);
    return j < n && f.tokens[j].kind == ORVEL_TOKEN_KEYWORD && f.tokens[j].length == 4 &&
           f.text.bytes.compare(f.tokens[j].offset, 4, "else") == 0;
  }
  /* Whether token k ends what came before it at this level: in brackets a
  ** ',' or ';' parts arguments and for clauses; in a block or at the top
  ** a statement ends at ';', at a block not followed by else, at a case
  ** label's ':' and at a directive. */
  bool boundary(size_t k, bool statements) const {
    char c = op(k);
    if (!statements) return c == ',' || c == ';';
    return (c == ';' && !elseAfter(k)) || c == ':' || (c == '}' && !elseAfter(k)) ||
           directive(k);
  }
  /* The part of the level opened at `open` (n: the file) that holds token
  ** x: offsets from its first token to its last. */
  std::pair<uint32_t, uint32_t> part(size_t open, size_t x, bool statements) const {
    size_t first = x;
    for (size_t j = x; j > 0 && j - 1 != open;) {
      size_t k = j - 1;
      if (closer(op(k)) && !boundary(k, statements)) {
        if (match[k] == n) break;
        j = match[k];
        first = j;
        continue;
      }
      if (boundary(k, statements) || opener(op(k))) break;
      j = k;
      if (!comment(k)) first = k;
    }
    size_t last = x;
    for (size_t k = x; k < n; k++) {
      if (k != x && (closer(op(k)) || directive(k) ||
                     (!statements && boundary(k, false))))
        break;
      if (opener(op(k)) && match[k] < n) {
        k = match[k];
        last = k;
        if (statements && op(k) == '}' && !elseAfter(k)) break;
        continue;
      }
      if (!comment(k)) last = k;
      bool named = k + 1 < n && includeName(k + 1);
      if (statements && ((boundary(k, true) && !named) || includeName(k))) break;
    }
    if (includeName(first)) first--;
    return {f.tokens[first].offset, f.tokens[last].end()};
  }
  /* Where a bracket's expression starts: the call's name before its '(',
  ** with `new`, and the receiver and '.' of a method's name. */
  size_t prefix(size_t open) const {
    size_t s = open;
    while (s > 0) {
      size_t p = s - 1;
      if (f.tokens[p].kind == ORVEL_TOKEN_IDENTIFIER && op(s) != '.') {
        s = p;
        if (s > 0 && op(s - 1) == '.') {
          s--;
          continue;
        }
        if (s > 0 && f.tokens[s - 1].kind == ORVEL_TOKEN_KEYWORD &&
            f.text.bytes.compare(f.tokens[s - 1].offset, 3, "new") == 0)
          s--;
        return s;
      }
      if ((op(s) == '.' || opener(op(s))) && (op(p) == ')' || op(p) == ']') && match[p] < n) {
        s = match[p];
        continue;
      }
      if (op(s) == '.' && f.tokens[p].kind == ORVEL_TOKEN_IDENTIFIER) {
        s = p;
        continue;
      }
      return s;
    }
    return s;
  }
};

}  // namespace

/* For each position: the token there, then each argument or bracket
** around it, each statement and block around that, out to the top-level
** item, every one larger than the one before. */
json Server::selectionRanges(const View &v, const json &positions) {
  if (!positions.is_array()) throw Refusal{-32602, "positions is not an array"};
  if (v.file < 0) return nullptr;
  const SourceFile &f = v.result->files[v.file];
  const Text &t = f.text;
  Shape s(f);
  json out = json::array();
  for (const json &p : positions) {
    uint32_t at = static_cast<uint32_t>(t.offset(position(t, p)));
    std::vector<std::pair<uint32_t, uint32_t>> found;
    size_t x = f.tokenAt(at);
    if (x < s.n && f.tokens[x].offset > at && x > 0 && f.tokens[x - 1].end() >= at) x--;
    if (x < s.n && Operator(f, x) == 0) found.push_back({f.tokens[x].offset, f.tokens[x].end()});
    /* On a call's name or receiver: the call. */
    size_t call = x + 1;
    if (call + 1 < s.n && s.op(call) == '.') call += 2;
    if (x < s.n && call < s.n && (s.op(call) == '(' || s.op(call) == '[') && s.match[call] < s.n)
      found.push_back({f.tokens[s.prefix(call)].offset, f.tokens[s.match[call]].end()});
    /* The brackets around x, innermost first, each with its part. */
    size_t inner = x;
    for (size_t j = x; j > 0 && x < s.n;) {
      size_t k = j - 1;
      char c = s.op(k);
      if (closer(c) && s.match[k] < s.n) {
        j = s.match[k];
        continue;
      }
      j = k;
      if (!opener(c)) continue;
      size_t close = s.match[k] < s.n ? s.match[k] : s.n - 1;
      if (inner != k) found.push_back(s.part(k, inner, c == '{'));
      found.push_back({f.tokens[c == '{' ? k : s.prefix(k)].offset, f.tokens[close].end()});
      inner = k;
    }
    if (x < s.n) found.push_back(s.part(s.n, inner, true));
    std::sort(found.begin(), found.end(), [](auto &a, auto &b) {
      return a.second - a.first < b.second - b.first;
    });
    std::vector<std::pair<uint32_t, uint32_t>> chain{{at, at}};
    for (const auto &r : found)
      if (r.first <= at && at <= r.second &&
          r.first <= chain.back().first && chain.back().second <= r.second && r != chain.back())
        chain.push_back(r);
    /* The empty range at the position only when nothing holds it. */
    if (chain.size() > 1) chain.erase(chain.begin());
    json range = nullptr;
    for (auto r = chain.rbegin(); r != chain.rend(); ++r) {
      json next = {{"range", this->range(t, t.at(r->first), t.at(r->second))}};
      if (!range.is_null()) next["parent"] = std::move(range);
      range = std::move(next);
    }
    out.push_back(std::move(range));
  }
  return out;
}

/* Each #include name, to the file the compile opened for it. */
json Server::documentLinks(const View &v) {
  json out = json::array();
  if (v.file < 0) return out;
  const Text &t = v.result->files[v.file].text;
  for (const Include &i : v.result->includes)
    if (i.file == v.file && i.target >= 0)
      out.push_back({{"range", range(t, i.nameStart, i.end)},
                     {"target", PathToUri(v.result->files[i.target].path)}});
  return out;
}
