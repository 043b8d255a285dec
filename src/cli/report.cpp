/* report.cpp: gcc's JSON diagnostics and SARIF 2.1.0, written by hand:
** orvelc links nothing beyond the standard library. */
#include "cli/report.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "cli/banner.h"
#include "cli/options.h"

namespace {

/* The length of the UTF-8 character at `i`, its code point in `cp`; 1
** and U+FFFD for a byte that starts none. */
size_t utf8At(const std::string &s, size_t i, uint32_t &cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  cp = c;
  if (c < 0x80) return 1;
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  uint32_t value = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : c & 0x1F;
  for (size_t k = 1; k < n && n > 0; k++) {
    unsigned char d = i + k < s.size() ? s[i + k] : 0;
    if ((d & 0xC0) != 0x80) n = 0;
    value = value << 6 | (d & 0x3F);
  }
  /* Overlong forms, surrogates and values past U+10FFFF start none. */
  bool bad = n == 0 || (n == 3 && value < 0x800) ||
             (n == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
             (value >= 0xD800 && value <= 0xDFFF);
  cp = bad ? 0xFFFD : value;
  return bad ? 1 : n;
}

/* Two columns on a terminal: the wide East Asian forms and emoji. */
bool wide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

/* The columns of byte `at` of a source line, from 1: as a terminal shows
** it (gcc's display column: tabs to stops of 8, wide characters two), and
** in code points (SARIF's). Past the line's end each byte counts one. */
struct Columns {
  int32_t display = 1, point = 1;
};
Columns columnsAt(const std::string &text, size_t at) {
  Columns c;
  for (size_t i = 0; i < at;) {
    uint32_t cp = 0;
    size_t n = i < text.size() ? utf8At(text, i, cp) : 1;
    c.display = cp == '\t' ? (c.display - 1) / 8 * 8 + 9
                           : c.display + (wide(cp) ? 2 : 1);
    c.point++;
    i += n;
  }
  return c;
}

std::string number(int64_t n) { return std::to_string(n); }

/* A JSON string; a byte that is not UTF-8 becomes U+FFFD. */
std::string quote(const std::string &s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = utf8At(s, i, cp);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(cp));
      out += hex;
    } else if (cp == 0xFFFD && n == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  return out + "\"";
}

/* An object of the members whose value is not empty, in order. */
std::string object(
    std::initializer_list<std::pair<const char *, std::string>> members) {
  std::string out;
  for (const auto &m : members)
    if (!m.second.empty())
      out += (out.empty() ? "{" : ", ") + quote(m.first) + ": " + m.second;
  return out.empty() ? "{}" : out + "}";
}

std::string array(const std::vector<std::string> &items) {
  std::string out = "[";
  for (const std::string &item : items)
    out += (out.size() > 1 ? ", " : "") + item;
  return out + "]";
}

/* A file name as a URI reference: a relative path stays relative, an
** absolute one is a file URI; bytes outside a path's characters are
** escaped. */
std::string uriOf(std::string path) {
#ifdef _WIN32
  for (char &c : path)
    if (c == '\\') c = '/';
#endif
  std::string out;
  size_t from = 0;
  bool drive = path.size() > 2 && path[1] == ':' && path[2] == '/';
  if (drive || (!path.empty() && path[0] == '/')) out = "file://";
  if (drive) out += "/" + path.substr(0, 2), from = 2;
  const char keep[] = "-._~!$&'()*+,;=@/";
  for (size_t i = from; i < path.size(); i++) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || (c != 0 && std::strchr(keep, c))) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

void Report::Reset() {
  entries.clear();
  artifacts.clear();
  stops.clear();
  unknownOptions.clear();
}

void Report::Loaded(const char *name, uint32_t size) {
  for (const Artifact &a : artifacts)
    if (a.name == name) return;
  artifacts.push_back({name, size});
}

Report::Place Report::placeOf(const OrvelLocation *where) {
  Place p;
  p.file = where->file;
  if (where->line <= 0 || where->column <= 0) return p;
  p.line = where->line;
  p.column = where->column;
  p.kept = sources.lineOf(where, p.text) != nullptr;
  return p;
}

void Report::Add(const OrvelLocation *where, bool error, int warning,
                 const char *message) {
  entries.push_back({error, warning, message, placeOf(where), {}});
}

/* A suggested name also ends the message, as on the text line. */
void Report::Note(const OrvelLocation *where, const char *kind,
                  const char *message) {
  if (entries.empty()) return;
  Entry &last = entries.back();
  last.items.push_back({kind, message, placeOf(where)});
  if (!std::strcmp(kind, "replace")) last.message += DidYouMean(message);
}

void Report::Notice(bool stop, const std::string &text) {
  (stop ? stops : unknownOptions).push_back(text);
}

namespace {

/* The note callback's kinds that are edits: each inserts its text at its
** place, or puts it in place of the token there. */
struct EditKind {
  const char *kind;
  bool replaces;
};
const EditKind kEdits[] = {{"fix-it", false}, {"replace", true}};

const EditKind *editOf(const std::string &kind) {
  for (const EditKind &e : kEdits)
    if (kind == e.kind) return &e;
  return nullptr;
}

/* Byte offsets in the place's line: where it starts, past its token. */
size_t startOf(int32_t column) { return static_cast<size_t>(column) - 1; }

size_t endOf(const Report::Place &p, bool token) {
  size_t at = startOf(p.column);
  return token && p.kept ? at + TokenLength(p.text, at) : at;
}

/* gcc's position: the column in bytes, as orvelc's text shows it, and as
** a terminal shows it. No position is line 0, column 0. */
std::string position(const Report::Place &p, size_t at) {
  int32_t byte = p.line > 0 ? static_cast<int32_t>(at) + 1 : 0;
  int32_t display = p.kept ? columnsAt(p.text, at).display : byte;
  return object({{"file", quote(p.file)},
                 {"line", number(p.line)},
                 {"display-column", number(display)},
                 {"byte-column", number(byte)},
                 {"column", number(byte)}});
}

/* The caret, and the token's last character when it has more than one. */
std::string jsonLocations(const Report::Place &p) {
  if (p.line == 0) return array({object({{"caret", position(p, 0)}})});
  size_t at = startOf(p.column), end = endOf(p, true), last = at;
  for (size_t i = at; i < end;) {
    uint32_t cp;
    last = i;
    i += utf8At(p.text, i, cp);
  }
  return array({object({{"caret", position(p, at)},
                        {"finish", last > at ? position(p, last) : ""}})});
}

struct JsonDiagnostic {
  std::string kind, message, option, locations;
  std::vector<std::string> fixits;

  /* A child has no "children" of its own. */
  std::string text(const std::string &children) const {
    return object({{"kind", quote(kind)},
                   {"message", quote(message)},
                   {"option", option.empty() ? "" : quote(option)},
                   {"children", children},
                   {"column-origin", children.empty() ? "" : "1"},
                   {"locations", locations},
                   {"fixits", fixits.empty() ? "" : array(fixits)}});
  }
};

}  // namespace

std::string Report::Json() const {
  std::vector<std::string> out;
  for (const Entry &e : entries) {
    std::string option;
    if (e.warning < WARN_COUNT) option = WarningOption(e.warning, e.error);
    JsonDiagnostic top{e.error ? "error" : "warning",
                       e.message,
                       option,
                       jsonLocations(e.place),
                       {}};
    std::vector<JsonDiagnostic> notes;
    /* An edit goes with the message just before it, as under its caret. */
    for (const Item &item : e.items) {
      const EditKind *edit = editOf(item.kind);
      if (edit == nullptr) {
        notes.push_back(
            {"note", item.message, "", jsonLocations(item.place), {}});
      } else if (item.place.line > 0) {
        (notes.empty() ? top : notes.back())
            .fixits.push_back(object(
                {{"start", position(item.place, startOf(item.place.column))},
                 {"next",
                  position(item.place, endOf(item.place, edit->replaces))},
                 {"string", quote(item.message)}}));
      }
    }
    std::vector<std::string> children;
    for (const JsonDiagnostic &note : notes) children.push_back(note.text(""));
    out.push_back(top.text(array(children)));
  }
  for (const auto *list : {&stops, &unknownOptions})
    for (const std::string &text : *list)
      out.push_back(JsonDiagnostic{"note", text, "", "[]", {}}.text("[]"));
  return array(out);
}

namespace {

/* SARIF's region: the line, and the token in code points, its end the
** column past it. A place past the line's end has no token: its region
** runs to the end, unless it is an edit's (`bounded`), which has one. */
std::string region(const Report::Place &p, size_t end, bool bounded) {
  if (p.line == 0) return "";
  size_t at = startOf(p.column);
  int32_t start = p.kept ? columnsAt(p.text, at).point : p.column;
  int32_t past = p.kept ? columnsAt(p.text, end).point : p.column;
  return object({{"startLine", number(p.line)},
                 {"startColumn", number(start)},
                 {"endColumn", end > at || bounded ? number(past) : ""}});
}

std::string artifactLocation(const std::string &file) {
  return object({{"uri", quote(uriOf(file))}});
}

std::string sarifLocation(const Report::Place &p, const std::string &id,
                          const std::string &message) {
  return object(
      {{"id", id},
       {"physicalLocation",
        object({{"artifactLocation", artifactLocation(p.file)},
                {"region", region(p, endOf(p, true), false)}})},
       {"message", message.empty() ? "" : object({{"text", quote(message)}})}});
}

std::string notifications(const std::vector<std::string> &texts) {
  std::vector<std::string> out;
  for (const std::string &text : texts)
    out.push_back(object({{"message", object({{"text", quote(text)}})},
                          {"level", quote("note")}}));
  return out.empty() ? "" : array(out);
}

}  // namespace

std::string Report::Sarif() const {
  /* One rule for each warning, by its name, and one for every error. */
  std::vector<std::string> rules;
  for (const WarningInfo &w : kWarnings)
    rules.push_back(
        object({{"id", quote(w.name)},
                {"defaultConfiguration",
                 object({{"enabled", w.byDefault ? "true" : "false"},
                         {"level", quote("warning")}})}}));
  rules.push_back(
      object({{"id", quote("error")},
              {"defaultConfiguration", object({{"level", quote("error")}})}}));
  std::vector<std::string> results;
  for (const Entry &e : entries) {
    std::vector<std::string> related, fixes;
    for (const Item &item : e.items) {
      const EditKind *edit = editOf(item.kind);
      if (edit == nullptr) {
        related.push_back(sarifLocation(item.place, number(related.size() + 1),
                                        item.message));
      } else if (item.place.line > 0) {
        std::string replacement = object(
            {{"deletedRegion",
              region(item.place, endOf(item.place, edit->replaces), true)},
             {"insertedContent", object({{"text", quote(item.message)}})}});
        fixes.push_back(object(
            {{"artifactChanges",
              array({object(
                  {{"artifactLocation", artifactLocation(item.place.file)},
                   {"replacements", array({replacement})}})})}}));
      }
    }
    int rule = e.warning;
    results.push_back(object(
        {{"ruleId", quote(rule < WARN_COUNT ? kWarnings[rule].name : "error")},
         {"ruleIndex", number(rule)},
         {"level", quote(e.error ? "error" : "warning")},
         {"message", object({{"text", quote(e.message)}})},
         {"locations", array({sarifLocation(e.place, "", "")})},
         {"relatedLocations", related.empty() ? "" : array(related)},
         {"fixes", fixes.empty() ? "" : array(fixes)}}));
  }
  std::vector<std::string> files;
  for (const Artifact &a : artifacts)
    files.push_back(
        object({{"location", artifactLocation(a.name)},
                {"length", number(a.size)},
                {"roles", files.empty() ? "[\"analysisTarget\"]" : ""}}));
  std::string driver = object({{"name", quote("orvelc")},
                               {"version", quote(ORVEL_VERSION_STRING)},
                               {"informationUri", quote(ORVEL_PROJECT_URL)},
                               {"rules", array(rules)}});
  std::string invocation = object(
      {{"executionSuccessful", "true"},
       {"toolExecutionNotifications", notifications(stops)},
       {"toolConfigurationNotifications", notifications(unknownOptions)}});
  std::string run = object({{"tool", object({{"driver", driver}})},
                            {"invocations", array({invocation})},
                            {"columnKind", quote("unicodeCodePoints")},
                            {"artifacts", files.empty() ? "" : array(files)},
                            {"results", array(results)}});
  return object({{"$schema", quote("https://docs.oasis-open.org/sarif/sarif/"
                                   "v2.1.0/errata01/os/schemas/"
                                   "sarif-schema-2.1.0.json")},
                 {"version", quote("2.1.0")},
                 {"runs", array({run})}});
}
