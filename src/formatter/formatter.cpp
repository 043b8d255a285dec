/* formatter.cpp: the tree has no comments, so the layout works on the
** tokens that the compiler's index gives (comments and directives
** among them), with the little of the grammar it needs: brackets, blocks,
** statement ends, case labels and the headers of if, while, for and
** switch. The parse tells first that there is no syntax error; the
** result is parsed again and must give the same tokens. */
#include "formatter/formatter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "driver/records.h"
#include "orvel/index.h"
#include "orvel/orvel.h"
#include "support/memory.h"

namespace {

const int kIndent = 2;          /* spaces a level */
const int kContinuation = 2;    /* levels further for a wrapped line */
const int kWidth = 80;

struct Tok {
  std::string_view text; /* comments and directives without trailing blanks */
  uint32_t at, length;   /* in the text past a byte-order mark */
  int8_t kind;
  uint8_t newlines = 0;   /* line feeds before it, since the token before: 0,
                          ** 1, or 2 for more */
  bool lineAfter = false; /* a line feed before the next token, or the end */
};

/* Every #include reads as an empty file: the script is laid out alone.
** The scanner only reads the block (no ORVEL_LOADS_WRITABLE). */
const char kNothing[1] = {0};
void *emptyFile(void *, const char *, uint32_t *size) {
  *size = 0;
  return const_cast<char *>(kNothing);
}

void keepError(void *data, const OrvelLocation *where, int32_t,
               const char *message) {
  static_cast<std::vector<FormatError> *>(data)->push_back(
      {where->line, where->column, message});
}

/* Parses `text` into `index`: its tokens, or the errors that stop it. */
std::vector<FormatError> parse(std::string_view text, const char *name,
                               OrvelIndex *index) {
  std::vector<FormatError> errors;
  OrvelCompiler *c = OrvelNewCompiler();
  if (c == nullptr) OutOfMemory(0);
  OrvelCallbacks cb = {};
  cb.LoadFile = emptyFile;
  cb.ErrorAt = keepError;
  OrvelSetCallbacks(c, &cb, &errors);
  OrvelSetOptions(c, ORVEL_NO_LISTING | ORVEL_PARSE_ONLY);
  OrvelIndexNextCompileOn(c, index);
  OrvelCompileBuffer(c, reinterpret_cast<const unsigned char *>(text.data()),
                     name, static_cast<int32_t>(text.size()), nullptr);
  OrvelFreeCompiler(c);
  return errors;
}

std::string_view shown(std::string_view text, const OrvelToken &t) {
  std::string_view s =
      text.substr(t.offset, static_cast<size_t>(t.length));
  if (t.kind == ORVEL_TOKEN_COMMENT || t.kind == ORVEL_TOKEN_DIRECTIVE)
    while (!s.empty() && std::strchr(" \t\r", s.back())) s.remove_suffix(1);
  return s;
}

std::vector<Tok> tokens(std::string_view text, const OrvelIndex *index) {
  int32_t count = 0;
  const OrvelToken *t = OrvelIndexTokens(index, &count);
  std::vector<Tok> toks(static_cast<size_t>(count));
  uint32_t from = 0;
  for (size_t i = 0; i <= toks.size(); i++) {
    uint32_t to =
        i < toks.size() ? t[i].offset : static_cast<uint32_t>(text.size());
    size_t n = std::count(text.begin() + from, text.begin() + to, '\n');
    if (i > 0) toks[i - 1].lineAfter = n > 0;
    if (i == toks.size()) break;
    toks[i] = {shown(text, t[i]), t[i].offset,
               static_cast<uint32_t>(t[i].length),
               static_cast<int8_t>(t[i].kind), static_cast<uint8_t>(std::min<size_t>(n, 2)),
               false};
    from = to + toks[i].length;
  }
  return toks;
}

/* Whether `text` parses into the tokens `toks`, comments and directives
** too. */
bool same(std::string_view text, const char *name,
          const std::vector<Tok> &toks) {
  OrvelIndex *index = OrvelNewIndex();
  if (index == nullptr) OutOfMemory(0);
  bool ok = parse(text, name, index).empty();
  int32_t count = 0;
  const OrvelToken *t = OrvelIndexTokens(index, &count);
  ok = ok && static_cast<size_t>(count) == toks.size();
  for (size_t i = 0; ok && i < toks.size(); i++)
    ok = t[i].kind == toks[i].kind && shown(text, t[i]) == toks[i].text;
  OrvelFreeIndex(index);
  return ok;
}

bool isComment(const Tok &t) { return t.kind == ORVEL_TOKEN_COMMENT; }
bool isCode(const Tok &t) {
  return t.kind != ORVEL_TOKEN_COMMENT && t.kind != ORVEL_TOKEN_DIRECTIVE;
}
bool is(const Tok *t, const char *text) { return t && t->text == text; }

bool binaryOperator(std::string_view s) {
  static const char *const ops[] = {"==", "!=", "===", "!==", "<",  ">",
                                    "<=", ">=", "+",   "-",   "*",  "/",
                                    "%",  "&&", "||"};
  for (const char *op : ops)
    if (s == op) return true;
  return false;
}

/* A value ends here: a "-" after it subtracts. */
bool endsOperand(const Tok &t, bool castClose) {
  if (t.kind == ORVEL_TOKEN_IDENTIFIER || t.kind == ORVEL_TOKEN_NUMBER ||
      t.kind == ORVEL_TOKEN_STRING)
    return true;
  if (t.text == ")") return !castClose;
  return t.text == "]" || t.text == "true" || t.text == "false" ||
         t.text == "null";
}

/* Width in columns: UTF-8 continuation bytes take none; a token that
** spans lines counts from its last line break. */
int width(std::string_view s) {
  size_t nl = s.rfind('\n');
  if (nl != std::string_view::npos) s.remove_prefix(nl + 1);
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

/* How a token stands in the text laid out. */
enum : uint8_t {
  kStarts = 1,     /* it starts a line, `indent` levels in */
  kStatement = 2,  /* that line starts a statement, not going on with one */
  kBlank = 4,      /* a blank line before it */
  kSpace = 8,      /* not starting a line: one space before it */
  kBreakAfter = 16 /* a wrapped line may end after it */
};
struct Place {
  int32_t indent;
  uint8_t flags;
};

class Layout {
 public:
  explicit Layout(const std::vector<Tok> &t) : toks(t), places(t.size()) {
    for (i = 0; i < toks.size(); i++) place();
  }
  const std::vector<Tok> &toks;
  std::vector<Place> places;

 private:
  struct Block {
    int indent; /* of its statements */
    int outer;  /* of the line of its braces */
    bool isSwitch, labelled;
  };
  struct Paren { /* or a bracket */
    bool header;  /* the condition of if, while, for or switch */
    bool cast;    /* (var), (global), (const) */
    bool isSwitch;
  };
  size_t i = 0;
  bool anyLine = false;
  std::vector<Block> blocks;
  std::vector<Paren> parens;
  int statementIndent = 0; /* of the last statement line */
  bool statementStart = true;
  bool codeBreak = false;    /* code asks for a line break before the next */
  bool commentBreak = false; /* so does a comment or a directive */
  const Tok *prev = nullptr; /* the last code token */
  const Tok *last = nullptr; /* the last token */
  bool prevCastClose = false, prevUnary = false, prevHeaderClose = false;
  bool headerNext = false, switchNext = false; /* the next "(" is a header */
  bool switchBlockNext = false;
  bool label = false;       /* between case or default and its ":" */
  bool includeName = false; /* the next token is an #include's name */

  int indentHere() const {
    if (blocks.empty()) return 0;
    return blocks.back().indent + (blocks.back().labelled ? 1 : 0);
  }
  /* The indent of a statement line that starts with `t`. */
  int indentFor(const Tok *t) const {
    /* A closing brace: statementIndent holds its opener's. */
    if (is(t, "}")) return statementIndent;
    if (!blocks.empty() && blocks.back().isSwitch &&
        (is(t, "case") || is(t, "default")))
      return blocks.back().indent;
    return indentHere();
  }
  const Tok *nextCode() const {
    for (size_t k = i + 1; k < toks.size(); k++)
      if (isCode(toks[k])) return &toks[k];
    return nullptr;
  }
  bool castAt(size_t k) const {
    size_t n = 0;
    const Tok *t[2] = {nullptr, nullptr};
    for (k++; k < toks.size() && n < 2; k++)
      if (isCode(toks[k])) t[n++] = &toks[k];
    return t[1] && is(t[1], ")") &&
           (is(t[0], "var") || is(t[0], "global") || is(t[0], "const"));
  }

  void startLine(int indent, bool statement) {
    const Tok &t = toks[i];
    bool blank = anyLine && t.newlines >= 2 && !is(last, "{") && !is(&t, "}");
    places[i] = {indent, static_cast<uint8_t>(kStarts |
                                              (statement ? kStatement : 0) |
                                              (blank ? kBlank : 0))};
    anyLine = true;
    if (statement) statementIndent = indent;
  }
  void add(bool space) {
    if (!(places[i].flags & kStarts) && space) places[i].flags |= kSpace;
    last = &toks[i];
  }
  /* A line break before token i, for a statement or going on with one. */
  void breakLine(const Tok &lead) {
    if (statementStart)
      startLine(indentFor(&lead), true);
    else
      startLine(statementIndent + kContinuation, false);
    codeBreak = commentBreak = false;
  }

  void place() {
    const Tok &t = toks[i];
    if (includeName) {
      includeName = false;
      add(true);
      commentBreak = true;
      return;
    }
    if (!isCode(t)) {
      const Tok *lead = nextCode();
      if (!anyLine || t.newlines > 0 || t.kind == ORVEL_TOKEN_DIRECTIVE)
        breakLine(lead && !is(lead, "}") ? *lead : t);
      bool line = t.text.compare(0, 2, "//") == 0;
      add(line || !(is(last, "(") || is(last, "[")));
      if (t.kind == ORVEL_TOKEN_DIRECTIVE) {
        includeName = t.text == "#include";
        commentBreak = !includeName;
      } else if (line || t.lineAfter) {
        commentBreak = true;
      }
      return;
    }
    /* `} else` and `{ }` keep their line. */
    bool joined = last == prev && ((is(&t, "else") && is(prev, "}")) ||
                                   (is(&t, "}") && is(prev, "{")));
    if (joined && !commentBreak) codeBreak = false;
    if (is(&t, "}") && !blocks.empty()) {
      statementIndent = blocks.back().outer;
      blocks.pop_back();
      statementStart = true;
    }
    bool afterComment = last && isComment(*last);
    if (!anyLine || codeBreak || commentBreak) {
      breakLine(t);
      add(false);
    } else if (afterComment) {
      add(!(is(&t, ")") || is(&t, "]") || is(&t, ",") || is(&t, ";")));
    } else {
      add(spaced(t));
    }
    follow(t);
  }

  /* Whether a space comes between the last code token and t on a line. */
  bool spaced(const Tok &t) const {
    if (!prev) return true;
    const std::string_view p = prev->text, s = t.text;
    if (prevHeaderClose) return true;
    if (p == "(" || p == "[") return false;
    if (s == ")" || s == "]") return p == ";";
    /* "break ;" is a name and ";", not the token "break;". */
    if (s == "," || s == ";")
      return prev->kind == ORVEL_TOKEN_IDENTIFIER &&
             (p == "break" || p == "continue");
    if (s == ":" || s == "." || p == ".") return false;
    if (prevUnary) return false;
    if (s == "(" || s == "[")
      return !(prev->kind == ORVEL_TOKEN_IDENTIFIER || (s == "(" && p == "]"));
    return true;
  }

  /* What token t tells of what comes after it. */
  void follow(const Tok &t) {
    const std::string_view s = t.text;
    bool unary =
        (s == "-" && !(prev && endsOperand(*prev, prevCastClose))) || s == "!";
    bool castClose = false, headerClose = false;
    bool blockIsSwitch = switchBlockNext;
    switchBlockNext = false;
    bool ends = false; /* a statement ends after t */
    if (s == "(" || s == "[") {
      parens.push_back({s == "(" && headerNext, s == "(" && castAt(i),
                        switchNext});
      headerNext = switchNext = false;
    } else if (s == ")" || s == "]") {
      if (!parens.empty()) {
        Paren p = parens.back();
        parens.pop_back();
        castClose = p.cast;
        headerClose = p.header;
        switchBlockNext = p.header && p.isSwitch;
      }
    } else if (s == "{") {
      blocks.push_back({statementIndent + 1, statementIndent, blockIsSwitch,
                        false});
      ends = true;
    } else if (s == "}") {
      ends = true;
    } else if (s == ";" || s == "break;" || s == "continue;") {
      ends = parens.empty();
    } else if (s == ":" && label && parens.empty()) {
      label = false;
      if (!blocks.empty()) blocks.back().labelled = true;
      ends = true;
    } else if ((s == "case" || s == "default") && statementStart) {
      label = true;
    } else if (s == "if" || s == "while" || s == "for" || s == "switch") {
      headerNext = true;
      switchNext = s == "switch";
    }
    if (s == "," || (binaryOperator(s) && !unary))
      places[i].flags |= kBreakAfter;
    prev = &t;
    prevCastClose = castClose;
    prevHeaderClose = headerClose;
    prevUnary = unary;
    statementStart = ends;
    if (ends) codeBreak = true;
  }
};

/* Lines past the width break after their last comma or operator that
** fits, and go on four spaces further in than their statement. A comment
** neither breaks a line nor starts a wrapped one. */
void wrap(const std::vector<Tok> &toks, std::vector<Place> &places) {
  int further = 0, column = 0;
  size_t cut = 0; /* the last token a wrapped line could start with; 0: none */
  for (size_t k = 0; k < toks.size(); k++) {
    Place &p = places[k];
    int w = (p.flags & kSpace ? 1 : 0) + width(toks[k].text);
    if (p.flags & kStarts) {
      further = p.flags & kStatement ? p.indent + kContinuation : p.indent;
      column = p.indent * kIndent;
      cut = 0;
    } else if (isCode(toks[k]) && cut > 0 && column + w > kWidth) {
      places[cut] = {further,
                     static_cast<uint8_t>(kStarts |
                                          (places[cut].flags & kBreakAfter))};
      column = further * kIndent;
      for (size_t m = cut; m < k; m++)
        column += (m > cut && places[m].flags & kSpace ? 1 : 0) +
                  width(toks[m].text);
      if (cut == k) w = width(toks[k].text);
      cut = 0;
    }
    column += w;
    if (p.flags & kBreakAfter && k + 1 < toks.size() && isCode(toks[k + 1]) &&
        !(places[k + 1].flags & kStarts))
      cut = k + 1;
  }
}

/* Tokens [first, past) as laid out, each after its gap. */
std::string render(const std::vector<Tok> &toks,
                   const std::vector<Place> &places, size_t first,
                   size_t past, const std::string &eol) {
  std::string out;
  for (size_t k = first; k < past; k++) {
    const Place &p = places[k];
    if (p.flags & kStarts) {
      if (k > 0) out += p.flags & kBlank ? eol + eol : eol;
      out.append(static_cast<size_t>(p.indent * kIndent), ' ');
    } else if (p.flags & kSpace) {
      out += ' ';
    }
    out += toks[k].text;
  }
  if (past == toks.size() && past > 0) out += eol;
  return out;
}

const char kMark[] = "\xEF\xBB\xBF";

Formatted format(std::string_view source, const char *name, size_t begin,
                 size_t end, bool whole) {
  Formatted f;
  size_t mark = source.compare(0, 3, kMark) == 0 ? 3 : 0;
  std::string_view text(source);
  text.remove_prefix(mark);
  OrvelIndex *index = OrvelNewIndex();
  if (index == nullptr) OutOfMemory(0);
  f.errors = parse(text, name, index);
  std::vector<Tok> toks;
  if (f.errors.empty()) toks = tokens(text, index);
  OrvelFreeIndex(index);
  if (!f.errors.empty()) return f;
  size_t lf = text.find('\n');
  std::string eol =
      lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n"
                                                                    : "\n";
  std::vector<Place> places = Layout(toks).places;
  wrap(toks, places);
  /* The tokens laid out: all, or those of the lines the range touches,
  ** widened to whole statements. */
  size_t first = 0, past = toks.size();
  if (!whole) {
    auto starts = [&](size_t k) {
      return k == toks.size() || places[k].flags & kStatement;
    };
    begin = begin < mark ? 0 : begin - mark;
    end = std::max(begin, end < mark ? 0 : end - mark);
    size_t from = begin == 0 ? std::string_view::npos
                             : text.rfind('\n', begin - 1);
    from = from == std::string_view::npos ? 0 : from + 1;
    size_t to = text.find('\n', end > begin ? end - 1 : end);
    if (to == std::string_view::npos) to = text.size();
    while (first < toks.size() && toks[first].at + toks[first].length <= from)
      first++;
    past = first;
    while (past < toks.size() && toks[past].at <= to) past++;
    if (first == past) {
      f.from = f.to = mark + from;
      return f;
    }
    while (!starts(first)) first--;
    while (!starts(past)) past++;
  }
  f.text = render(toks, places, first, past, eol);
  f.from = first == 0 ? 0 : mark + toks[first - 1].at + toks[first - 1].length;
  f.to = past == toks.size() ? source.size()
                             : mark + toks[past - 1].at + toks[past - 1].length;
  if (first == 0) f.text.insert(0, source.substr(0, mark));
  std::string edited;
  if (!whole) {
    edited.append(source.substr(0, f.from)).append(f.text);
    edited.append(source.substr(f.to));
  }
  std::string_view after = whole ? f.text : edited;
  if (!same(after.substr(mark), name, toks)) {
    f.text.clear();
    f.errors.push_back({0, 0, "the layout would change the script's tokens"});
  }
  return f;
}

}  // namespace

Formatted FormatScript(std::string_view source, const char *name) {
  return format(source, name, 0, source.size(), true);
}

Formatted FormatRange(std::string_view source, const char *name,
                      size_t begin, size_t end) {
  return format(source, name, begin, end, false);
}
