/* format.cpp: orvelc --format, on the formatter of the core. */
#include "cli/format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "cli/files.h"
#include "formatter/formatter.h"
#include "orvel/orvel.h"

/* As every allocation of orvelc fails: through its new handler. */
[[noreturn]] static void outOfMemory() {
  // The handler that main installs prints its message and exits, so abort is reached only when
  // none is set or one returns; it keeps the noreturn promise.
  std::new_handler h = std::get_new_handler();
  if (h) h();
  std::abort();
}

static void failure(Diagnostics &d, const std::string &name,
                    const std::string &message) {
  OrvelLocation where = {name.c_str(), 0, 0, nullptr};
  d.Print(&where, "error", message.c_str(), nullptr);
}

/* The script's bytes in a malloc'd block, which `d` keeps for its caret
** lines; null after an error shown. */
static char *readInput(const std::string &input, const std::string &name,
                       Diagnostics &d, uint32_t *size, FileId *id) {
  if (input == "-") {
    SetBinary(stdin);
    std::string bytes;
    char buffer[65536];
    // A short read does not end the loop, only a read of zero bytes does, at end of input or on an
    // error; ferror below tells the two apart.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
      bytes.append(buffer, n);
    if (std::ferror(stdin) || bytes.size() > ORVEL_MAX_INPUT) {
      failure(d, name, std::string("Error opening script: ") +
                           std::strerror(std::ferror(stdin) ? EIO : EFBIG));
      return nullptr;
    }
    // The extra byte keeps the request above zero: for empty input malloc(0) may return null,
    // which would be taken for exhausted memory.
    char *block = static_cast<char *>(std::malloc(bytes.size() + 1));
    if (block == nullptr) outOfMemory();
    std::memcpy(block, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return block;
  }
  const char *why = nullptr;
  bool known = false;
  void *block =
      ReadRegular(input.c_str(), ORVEL_MAX_INPUT, 0, size, id, &known, &why);
  // Lack of memory ends the whole run; any other reason fails this input alone.
  if (block == nullptr && errno == ENOMEM) outOfMemory();
  if (block == nullptr)
    failure(d, name, std::string("Error opening script: ") + why);
  return static_cast<char *>(block);
}

/* -i: the laid-out text goes back only into the file that was read. */
static bool writeBack(const std::string &input, const std::string &text,
                      const FileId &read) {
  FileId now;
  // A file replaced by another under the same name has a different identity, so the newcomer is
  // not overwritten.
  if (Inspect(input.c_str(), &now) != PATH_REGULAR || !(now == read)) {
    std::fprintf(stderr,
                 "orvelc: \"%s\" changed while it was formatted: left as it "
                 "is\n",
                 input.c_str());
    return false;
  }
  if (SaveInPlace(input.c_str(),
                  reinterpret_cast<const unsigned char *>(text.data()),
                  static_cast<uint32_t>(text.size())))
    return true;
  std::fprintf(stderr, "orvelc: cannot write \"%s\": %s\n", input.c_str(),
               std::strerror(errno));
  return false;
}

static bool formatOne(const Options &o, const std::string &input,
                      Diagnostics &d) {
  const std::string name = !o.name.empty() ? o.name
                           : input == "-"  ? "<stdin>"
                                           : input;
  uint32_t size = 0;
  FileId id;
  d.Reset();
  char *block = readInput(input, name, d, &size, &id);
  if (block == nullptr) return false;
  // From here the block belongs to `d`, so no path below frees it. `source` points into it, so `d`
  // must not be reset before the last comparison.
  d.Keep(name.c_str(), block, reinterpret_cast<unsigned char *>(block), size);
  std::string_view source(block, size);
  Formatted f = FormatScript(source, name.c_str());
  int shown = 0;
  for (const FormatError &e : f.errors) {
    // With maxErrors 2 and three errors, `shown` is 0, then 1, and at 2 the loop stops; 0 sets no
    // limit.
    if (o.maxErrors > 0 && shown++ == o.maxErrors) break;
    OrvelLocation where = {name.c_str(), e.line, e.column, nullptr};
    d.Print(&where, "error", e.message.c_str(), nullptr);
  }
  if (!f.errors.empty()) return false;
  if (!o.inPlace) {
    // A failed write is not noticed here; closeStdout in main finds it and turns the exit status
    // to 1.
    std::fwrite(f.text.data(), 1, f.text.size(), stdout);
    return true;
  }
  // Text that is already laid out counts as success without touching the file.
  return f.text == source || writeBack(input, f.text, id);
}

int FormatInputs(const Options &o, Diagnostics &d) {
  SetBinary(stdout);
  int status = 0;
  // A failed input does not stop those after it, and a later success does not clear the status.
  for (const std::string &input : o.inputs)
    if (!formatOne(o, input, d)) status = 1;
  d.Reset();
  return status;
}
