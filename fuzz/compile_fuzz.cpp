/* compile_fuzz.cpp: whole compiles of arbitrary input through CompileBuffer,
** as a host engine would run them.
**
** Input format:
**   - The first line (up to the first line feed) names the host's
**     predeclared names, separated by spaces. A word is a list letter, a
**     kind digit and the name: "v1count" puts the variable count into
**     ExternalVars, "f0print" the function print into ExternalFuncs; the
**     digit is passed as the entry's value as it stands, so "v0x" is a
**     function that sits in ExternalVars. Words of any other shape are
**     ignored.
**   - The rest is split at every "\n@@ ": the part before the first is the
**     main script, compiled under the name main.script; each later part is
**     a file whose name runs to its first line feed and whose bytes follow
**     it. "#include" reaches these files (and main.script itself) by name;
**     a name first given wins, any other name fails to load.
**
** After every compile: each block that LoadFile handed out came back to
** CloseFile exactly once, the global state is back at its start, an image
** comes back exactly when no error was shown, reads back as a well-formed
** image and verifies, and a second compile of the same input gives the same result.
** The second one takes its errors through ErrorAt, whose every location
** must lie inside the file it names (line 0 only with column 0), and its
** listing through Output. Anything else aborts. The listing of the first
** goes to /dev/null.
*/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/verify.h"
#include "driver/records.h"
#include "orvel/orvel.h"
#include "parser/tree.h"
#include "scanner/scanner.h"
#include "support/error.h"
#include "support/warning.h"

namespace {

struct Host {
  std::map<std::string, std::string> files;
  std::set<void *> open; /* blocks handed out and not yet back */
  std::vector<std::string> shown; /* "line: message" */
};

Host *host;

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "compile_fuzz: %s\n", what);
  std::abort();
}

void *loadFile(void *ext, const char *name, uint32_t *size) {
  Host *h = static_cast<Host *>(ext);
  auto it = h->files.find(name);
  if (it == h->files.end()) return nullptr;
  /* Exactly the file's bytes, so that a read past them is caught. */
  const std::string &text = it->second;
  void *block = std::malloc(text.size() ? text.size() : 1);
  std::memcpy(block, text.data(), text.size());
  *size = static_cast<uint32_t>(text.size());
  h->open.insert(block);
  return block;
}

void closeFile(void *ext, void *block) {
  Host *h = static_cast<Host *>(ext);
  check(h->open.erase(block) == 1, "CloseFile of a block not handed out");
  std::free(block);
}

void showError(void *ext, int32_t line, const char *message) {
  check(line > 0, "error without a line");
  check(std::strlen(message) <= 255, "error message over 255 bytes");
  static_cast<Host *>(ext)->shown.push_back(std::to_string(line) + ": " +
                                            message);
}

/* The text the scanner reads for a file: an include's without its
** byte-order mark. */
std::string scannedText(const std::string &file) {
  const std::string &text = host->files.at(file);
  bool mark = file != "main.script" &&
              IsUTF8(reinterpret_cast<const unsigned char *>(text.data()),
                     static_cast<int32_t>(text.size()));
  return mark ? text.substr(3) : text;
}

/* `where` names a loaded file and a line and column inside it (the column
** just past a line's end included). */
void checkPlace(const OrvelLocation &where) {
  check(where.file != nullptr && host->files.count(where.file) == 1,
        "location in a file not loaded");
  if (where.line == 0) {
    check(where.column == 0, "location with a column and no line");
    return;
  }
  check(where.line > 0 && where.column > 0, "location before the file");
  std::string text = scannedText(where.file);
  size_t start = 0;
  for (int32_t l = 1; l < where.line; l++) {
    start = text.find('\n', start);
    check(start != std::string::npos, "location past the last line");
    start++;
  }
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  check(static_cast<size_t>(where.column) <= end - start + 1,
        "location past the end of its line");
}

/* Shown as Error would show it, syntax errors with the plain text: what
** was expected, or what was met. */
void showErrorAt(void *ext, const OrvelLocation *where, int32_t line,
                 const char *message) {
  checkPlace(*where);
  bool syntax = std::strncmp(message, "syntax error", 12) == 0 ||
                std::strncmp(message, "expected ", 9) == 0;
  showError(ext, line, syntax ? "syntax error" : message);
}


/* A warning names a kind, is at a place, and each include site on its
** chain is at a place too. */
void showWarning(void *, const OrvelLocation *where, const char *name,
                 const char *message) {
  check(WarningByName(name) < WARN_COUNT, "warning of no known kind");
  check(std::strlen(message) <= 255, "warning message over 255 bytes");
  for (const OrvelLocation *at = where; at; at = at->includedFrom) {
    checkPlace(*at);
    check(at == where || at->line > 0, "include site without a line");
  }
}

void output(void *, const char *text, uint32_t length) {
  check(text != nullptr && length > 0, "empty Output");
}

void stringLiteral(void *, int32_t line, int32_t zero, const char *text) {
  check(line > 0 && zero == 0 && std::strlen(text) <= 4096,
        "string literal callback");
}

void predeclare(OrvelName *&list, const std::string &name, int32_t value) {
  OrvelName *entry = static_cast<OrvelName *>(std::malloc(sizeof *entry));
  entry->name = static_cast<char *>(std::malloc(name.size() + 1));
  std::memcpy(entry->name, name.c_str(), name.size() + 1);
  entry->value = value;
  entry->next = list;
  list = entry;
}

void predeclareAll(const std::string &line) {
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    std::string word = line.substr(at, end - at);
    at = end + 1;
    if (word.size() < 2 || word[1] < '0' || word[1] > '9') continue;
    int32_t value = word[1] - '0';
    if (word[0] == 'v') predeclare(ExternalVars, word.substr(2), value);
    if (word[0] == 'f') predeclare(ExternalFuncs, word.substr(2), value);
  }
}

struct Outcome {
  std::vector<std::string> shown;
  std::vector<unsigned char> image;
  bool operator==(const Outcome &o) const {
    return shown == o.shown && image == o.image;
  }
};

bool hadSyntaxError(const Outcome &o) {
  for (const std::string &m : o.shown)
    if (m.size() >= 12 && m.compare(m.size() - 12, 12, "syntax error") == 0)
      return true;
  return false;
}

Outcome compileOnce(const std::string &names, const std::string &script) {
  host->shown.clear();
  predeclareAll(names);
  uint32_t size = 12345;
  /* A script of 0 bytes still needs a pointer. */
  const unsigned char *source =
      reinterpret_cast<const unsigned char *>(script.empty() ? "" : script.data());
  unsigned char *image = CompileBuffer(
      source, "main.script", static_cast<int32_t>(script.size()), &size);

  check(host->open.empty(), "a loaded block never came back to CloseFile");
  check(ExternalVars == nullptr && ExternalFuncs == nullptr,
        "predeclared names left after the compile");
  const Compiler *C = DefaultCompiler();
  check(C->tree->root == 0 && C->tree->kind.empty() && C->errors == 0 &&
            C->lineno == 0 && C->scanner == nullptr,
        "compile record not reset");
  Outcome out;
  out.shown = host->shown;
  if (image == nullptr) {
    check(size == 0, "failed compile with a size");
    check(!out.shown.empty(), "failed compile without an error");
    return out;
  }
  check(out.shown.empty(), "image despite errors");
  Image read;
  std::string problem;
  if (!ReadImage(image, size, read, problem)) {
    std::fprintf(stderr, "compile_fuzz: bad image: %s\n", problem.c_str());
    std::abort();
  }
  check(read.source_name == "main.script", "source name");
  Verification verified;
  if (!VerifyCode(read, verified)) {
    std::fprintf(stderr, "compile_fuzz: image does not verify: %s\n",
                 verified.why.c_str());
    std::abort();
  }
  check(host->open.empty(), "a loaded block never came back to CloseFile");
  out.image.assign(image, image + size);
  std::free(image);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  check(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout");
  host = new Host;
  callbacks = {loadFile, closeFile, showError, stringLiteral, nullptr,
               nullptr, nullptr, nullptr};
  ExtData = host;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t eol = input.find('\n');
  std::string names = input.substr(0, eol);
  std::string rest = eol == std::string::npos ? "" : input.substr(eol + 1);

  static const std::string marker = "\n@@ ";
  size_t cut = rest.find(marker);
  std::string script = rest.substr(0, cut);
  host->files.clear();
  host->files.emplace("main.script", script);
  while (cut != std::string::npos) {
    size_t from = cut + marker.size();
    cut = rest.find(marker, from);
    std::string part = rest.substr(from, cut == std::string::npos
                                             ? std::string::npos
                                             : cut - from);
    size_t nl = part.find('\n');
    std::string body = nl == std::string::npos ? "" : part.substr(nl + 1);
    host->files.emplace(part.substr(0, nl), body);
  }

  Outcome first = compileOnce(names, script);
  /* Warnings change nothing of the compile. */
  callbacks.ErrorAt = showErrorAt;
  callbacks.Output = output;
  callbacks.Warning = showWarning;
  Outcome second = compileOnce(names, script);
  callbacks.ErrorAt = nullptr;
  callbacks.Output = nullptr;
  callbacks.Warning = nullptr;
  /* A host that hears where errors are hears every syntax error: the
  ** first compile's messages, and after its first syntax error maybe
  ** more. */
  if (hadSyntaxError(first))
    check(second.image == first.image &&
              second.shown.size() >= first.shown.size() &&
              std::equal(first.shown.begin(), first.shown.end(),
                         second.shown.begin()),
          "a second compile differs before its first syntax error");
  else
    check(second == first, "a second compile differs");
  return 0;
}
