#include "check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "analysis.h"
#include "orvel/index.h"
#include "orvel/orvel.h"
#include "support/warning.h"
#include "support/includepath.h"

namespace {

/* The compile under way: the core calls back with ExtData pointing here. */
struct Context {
  const CheckInput &in;
  CheckResult &out;
  std::string dir;
  std::string found, written; /* the last include placed, and its name */
  std::vector<std::unique_ptr<std::string>> blocks;
  std::vector<int> open; /* the includes being read, innermost last */
  std::set<std::string> refused; /* names found where none may be read */
  int last = -1; /* the diagnostic that notes now belong to; -1: none */
};

/* A file as an open document would be taken: refused over SourceLimit,
** before reading and also when it grows while read. Opened without
** blocking and checked once open, so that a FIFO put in its place or a
** file whose read never ends (as some under /proc) cannot stall the
** server: a read that would wait fails the include. */
}  // namespace

bool ReadSource(const std::string &path, std::string &bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uintmax_t>(st.st_size) <= SourceLimit;
  char chunk[65536];
  while (ok && bytes.size() <= SourceLimit) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return ok && bytes.size() <= SourceLimit;
}

namespace {

/* Whether `path`, its links followed, is inside one of `dirs`. */
bool inside(const std::string &path, const std::vector<std::string> &dirs) {
  std::error_code failed;
  std::filesystem::path real = std::filesystem::weakly_canonical(path, failed);
  if (failed) return false;
  for (const std::string &d : dirs) {
    std::filesystem::path dir = std::filesystem::weakly_canonical(d, failed);
    if (failed || dir.empty()) continue;
    auto r = real.begin();
    bool within = true;
    for (auto part = dir.begin(); part != dir.end() && within; ++part, ++r)
      /* A trailing separator makes an empty last part. */
      within = part->empty() || (r != real.end() && *r == *part);
    if (within) return true;
  }
  return false;
}

/* The core names every file by its path: the document's, or the one
** onResolveInclude gave. */
int fileByName(const Context &c, const char *name) { return c.out.find(name); }

/* A name with no absolute form (the empty one) stays as it is: no file
** has it. */
std::string fullPath(const std::string &name) {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::absolute(name, failed);
  return NormalPath(failed ? name : path.string());
}

/* As orvelc places it; an open document counts as its file. */
const char *onResolveInclude(void *ext, const char *name,
                             const char *includer) {
  Context &c = *static_cast<Context *>(ext);
  auto exists = [&c](const std::string &candidate) {
    std::string path = fullPath(candidate);
    struct stat st;
    return (c.in.openText && c.in.openText(path)) ||
           (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  };
  std::string found =
      FindInclude(name, includer ? DirectoryOf(includer) : c.dir, c.dir,
                  c.in.includeDirs, exists);
  if (found.empty()) return nullptr;
  found = fullPath(found);
  /* A script from anywhere must not make the editor read any file its
  ** user may read: the editor's texts and the trusted folders only. */
  if (!c.in.anywhere && !(c.in.openText && c.in.openText(found)) &&
      !inside(found, c.in.trusted)) {
    c.refused.insert(name);
    return nullptr;
  }
  c.found = found;
  c.written = name;
  return c.found.c_str();
}

/* An open document's text stands for its file. */
void *onLoadFile(void *ext, const char *name, uint32_t *size) {
  Context &c = *static_cast<Context *>(ext);
  std::string path = name;
  std::string bytes;
  const std::string *open = c.in.openText ? c.in.openText(path) : nullptr;
  if (open) {
    if (open->size() > SourceLimit) return nullptr;
    bytes = *open;
  } else if (!ReadSource(path, bytes)) {
    return nullptr;
  }
  int file = fileByName(c, name);
  if (file < 0) {
    file = c.out.add({path, c.written, Text(bytes),
                      c.open.empty() ? 0 : c.open.back(), {}});
  }
  c.open.push_back(file);
  c.blocks.push_back(std::make_unique<std::string>(std::move(bytes)));
  *size = static_cast<uint32_t>(c.blocks.back()->size());
  return c.blocks.back()->data();
}

/* Every block comes back when its file ends: the include stack. */
void onCloseFile(void *ext, void *) {
  Context &c = *static_cast<Context *>(ext);
  if (!c.open.empty()) c.open.pop_back();
}

/* The diagnostic for a place, or null past the limit (counted in `more`). */
Diagnostic *place(Context &c, const OrvelLocation *where, int32_t line,
                  const char *msg) {
  c.last = -1;
  if (c.out.diagnostics.size() >= DiagnosticLimit) {
    c.out.more++;
    return nullptr;
  }
  Diagnostic d;
  d.file = where && where->file ? fileByName(c, where->file) : -1;
  d.line = line;
  d.message = msg;
  if (d.file >= 0 && where->line > 0) {
    /* The end comes from the tokens, once the compile is over. */
    d.start = d.end = CorePos(c.out.files[d.file].text, where->line, where->column);
  } else {
    d.file = 0;
    d.start = d.end = {line > 0 ? line - 1 : 0, 0};
  }
  c.out.diagnostics.push_back(std::move(d));
  c.last = static_cast<int>(c.out.diagnostics.size()) - 1;
  return &c.out.diagnostics.back();
}

void onErrorAt(void *ext, const OrvelLocation *where, int32_t line,
               const char *msg) {
  Context &c = *static_cast<Context *>(ext);
  static const std::string missing = "Error opening include file ";
  std::string text = msg;
  if (text.compare(0, missing.size(), missing) == 0 &&
      c.refused.count(text.substr(missing.size())))
    text += ": outside the workspace and the include directories "
            "(allowed by the setting includeOutsideWorkspace)";
  place(c, where, line, text.c_str());
}

/* Every warning: those orvelc shows only with -Wall as hints, which
** editors fade rather than flag. An included file's warning takes the
** line of its outermost #include, as an error does. */
void onWarning(void *ext, const OrvelLocation *where, const char *name,
               const char *msg) {
  int kind = WarningByName(name);
  static_cast<Context *>(ext)->last = -1;
  if (kind == WARN_COUNT) return;
  const OrvelLocation *outer = where;
  while (outer->includedFrom) outer = outer->includedFrom;
  Diagnostic *d = place(*static_cast<Context *>(ext), where, outer->line, msg);
  if (d == nullptr) return;
  d->severity = kWarnings[kind].byDefault ? 2 : 4;
  d->code = name;
}

/* A note becomes related information; a fix-it or a spelling, a fix of
** the diagnostic's own file. */
void onNote(void *ext, const OrvelLocation *where, const char *kind,
            const char *msg) {
  Context &c = *static_cast<Context *>(ext);
  if (c.last < 0 || where->file == nullptr || where->line <= 0) return;
  Diagnostic &d = c.out.diagnostics[c.last];
  int file = fileByName(c, where->file);
  if (file < 0) return;
  Pos at = CorePos(c.out.files[file].text, where->line, where->column);
  bool replace = !std::strcmp(kind, "replace");
  /* The message says it as orvelc does. */
  if (replace && file == d.file) d.message += std::string("; did you mean '") + msg + "'?";
  if (!std::strcmp(kind, "note"))
    d.related.push_back({file, at, at, msg});
  else if (file == d.file)
    d.fixes.push_back({std::string(replace ? "Change to '" : "Insert '") + msg + "'",
                       msg, at, at, replace});
}

void onOutput(void *, const char *, uint32_t) {}

/* What the index says of the compile just done. */
void analyse(Context &c, const OrvelIndex *index) {
  /* The index keeps one text per file name: look each up once. */
  std::unordered_map<const char *, int> known;
  auto fileOf = [&c, &known](const char *name) {
    auto it = known.find(name);
    if (it == known.end()) it = known.emplace(name, fileByName(c, name)).first;
    return it->second;
  };
  Analyse(index, c.out, fileOf);
  for (Diagnostic &d : c.out.diagnostics) {
    if (d.start == d.end) d.end = ErrorEnd(c.out.files[d.file], d.start);
    for (Related &r : d.related) r.end = ErrorEnd(c.out.files[r.file], r.start);
    for (Fix &f : d.fixes)
      if (f.replace) f.end = ErrorEnd(c.out.files[d.file], f.start);
  }
}

void addNames(OrvelCompiler *compiler, const std::vector<std::string> &list,
              int32_t value) {
  for (const std::string &n : list)
    OrvelAddHostName(compiler, n.c_str(), value);
}

/* The server's own compiler: the host globals stay untouched. */
OrvelCompiler *serverCompiler() {
  static OrvelCompiler *compiler = OrvelNewCompiler();
  if (compiler == nullptr) std::abort();
  return compiler;
}

}  // namespace

int CheckResult::find(const std::string &path) const {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? -1 : it->second;
}

int CheckResult::add(SourceFile f) {
  int n = static_cast<int>(files.size());
  byPath_.emplace(f.path, n);
  files.push_back(std::move(f));
  return n;
}

std::shared_ptr<CheckResult> Check(const CheckInput &in) {
  auto out = std::make_shared<CheckResult>();
  out->add({in.path, in.path, Text(in.text), -1, {}});
  Context c{in, *out, DirName(in.path), {}, {}, {}, {}, {}};
  OrvelCompiler *compiler = serverCompiler();
  OrvelCallbacks cb = {onLoadFile, onCloseFile, nullptr,         nullptr,
                       onErrorAt,  onOutput,    onResolveInclude, onWarning};
  OrvelSetCallbacks(compiler, &cb, &c);
  OrvelSetNotes(compiler, onNote);
  /* One per compile: what a huge script needed goes with it. */
  OrvelIndex *index = OrvelNewIndex();
  OrvelIndexNextCompileOn(compiler, index);
  addNames(compiler, in.hostVariables, 1);
  addNames(compiler, in.hostFunctions, 0);
  /* The files grow during the compile: scan the caller's text. */
  const std::string &text = in.text;
  size_t skip = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  /* A block of 0 bytes still needs an address. */
  std::free(OrvelCompileBuffer(
      compiler, reinterpret_cast<const unsigned char *>(text.c_str()) + skip,
      in.path.c_str(), static_cast<int32_t>(text.size() - skip), nullptr));
  OrvelSetCallbacks(compiler, nullptr, nullptr);
  analyse(c, index);
  OrvelFreeIndex(index);
  return out;
}
