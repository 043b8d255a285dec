/*
 * Connects the compiler's global callback table to an in-memory host. Static callbacks get the
 * TestHost back from the ext pointer and record into its containers what the compiler asks for and
 * reports. Because the constructor fills the globals and the destructor clears them, one host at a
 * time can be active. A compile dumps its inputs if asked, clears the previous results, runs with
 * stdout captured, then copies the returned block into the image vector.
 */
#include "host.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "driver/records.h"
#include "orvel/orvel.h"

static void *hostLoad(void *ext, const char *name, uint32_t *size) {
  TestHost *h = static_cast<TestHost *>(ext);
  // Recorded before the lookup, so `loaded` also lists names that `files` does not hold.
  h->loaded.push_back(name);
  auto it = h->files.find(name);
  if (it == h->files.end()) return nullptr;
  const std::string &text = it->second;
  // The extra byte keeps the request above zero for an empty file: malloc(0) may return null, and
  // null here means not found.
  void *block = std::malloc(text.size() + 1);
  std::memcpy(block, text.data(), text.size());
  *size = static_cast<uint32_t>(text.size());
  h->openBlocks++;
  return block;
}

static void hostClose(void *ext, void *block) {
  TestHost *h = static_cast<TestHost *>(ext);
  h->closes++;
  h->openBlocks--;
  std::free(block);
}

static void hostError(void *ext, int32_t line, const char *message) {
  static_cast<TestHost *>(ext)->errors.push_back({line, message});
}

static void hostErrorAt(void *ext, const OrvelLocation *where, int32_t line,
                        const char *message) {
  static_cast<TestHost *>(ext)->located.push_back(
      {where->file, where->line, where->column, line, message});
}

static void hostOutput(void *ext, const char *text, uint32_t length) {
  static_cast<TestHost *>(ext)->listing.append(text, length);
}

static void hostDrop(void *, const char *, uint32_t) {}

static void hostLiteral(void *ext, int32_t line, int32_t zero,
                        const char *text) {
  EXPECT_EQ(zero, 0) << text;
  static_cast<TestHost *>(ext)->literals.push_back({line, text});
}

// Set during static initialization, whose order between source files is unspecified, so use it in
// test bodies and not in another file's static initializers.
Compiler *const C = DefaultCompiler();

TestHost::TestHost() {
  callbacks = {hostLoad, hostClose, hostError, hostLiteral,
               nullptr,  nullptr,   nullptr,   nullptr};
  ExtData = this;
  DefaultCompiler(); /* tests that run passes themselves use it as C */
}

void TestHost::takeErrorsAt() { callbacks.ErrorAt = hostErrorAt; }

void TestHost::takeOutput(bool keep) {
  callbacks.Output = keep ? hostOutput : hostDrop;
}

TestHost::~TestHost() {
  callbacks = {nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr};
  ExtData = nullptr;
}

/* With ORVEL_SCRIPT_DUMP naming a directory, every distinct compile's
** files are written below it, one directory each, so that another build of
** the compiler can be run over the same inputs. Only plain names that the
** command-line program can open the same way are written. */
static bool plainName(const std::string &name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
         name != "." && name != ".." && name.find('\0') == std::string::npos;
}

static void dumpCompile(const TestHost &h, const std::string &main,
                        const std::string *source) {
  const char *root = std::getenv("ORVEL_SCRIPT_DUMP");
  const size_t limit = 1 << 20; /* the deep-chain scripts stay out */
  // The size test comes before the compare because size() - 7 is unsigned and would wrap for a
  // shorter name.
  if (root == nullptr || !plainName(main) || main.size() < 7 ||
      main.compare(main.size() - 7, 7, ".script") != 0 ||
      (source && source->size() > limit))
    return;
  // The NUL separators keep different splits apart: file "a" holding "bc" and file "ab" holding
  // "c" would otherwise give the same key.
  std::string key = main + '\0' + (source ? *source : std::string());
  for (const auto &f : h.files) key += '\0' + f.first + '\0' + f.second;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(key));
  std::string dir = std::string(root) + "/" + hex;
  // The result is ignored since the root usually exists already; only the directory named by the
  // hash decides whether this input is new.
  mkdir(root, 0755);
  if (mkdir(dir.c_str(), 0755) != 0) return; /* seen before */
  for (const auto &f : h.files)
    if (plainName(f.first) && f.second.size() <= limit)
      std::ofstream(dir + "/" + f.first, std::ios::binary) << f.second;
  if (source) std::ofstream(dir + "/" + main, std::ios::binary) << *source;
}

static void takeImage(TestHost &h, unsigned char *data) {
  h.ok = data != nullptr;
  // With null data both ends of the range are null, which leaves the image empty whatever `size`
  // holds.
  h.image.assign(data, data ? data + h.size : data);
  std::free(data);
}

// Clears only the per-compile records: `loaded`, `closes` and `openBlocks` keep adding up over all
// compiles of one host.
void TestHost::compile(const std::string &source, const std::string &name) {
  dumpCompile(*this, name, &source);
  errors.clear();
  located.clear();
  listing.clear();
  literals.clear();
  size = 12345;
  testing::internal::CaptureStdout();
  unsigned char *data = CompileBuffer(
      reinterpret_cast<const unsigned char *>(source.data()), name.c_str(),
      static_cast<int32_t>(source.size()), &size);
  output = testing::internal::GetCapturedStdout();
  takeImage(*this, data);
}

void TestHost::compileFile(const std::string &name) {
  // No separate source is passed, as the main file is one of `files` and is written with them.
  dumpCompile(*this, name, nullptr);
  errors.clear();
  located.clear();
  listing.clear();
  literals.clear();
  size = 12345;
  testing::internal::CaptureStdout();
  unsigned char *data = CompileFile(name.c_str(), &size);
  output = testing::internal::GetCapturedStdout();
  takeImage(*this, data);
}

// Appends at the tail, so the list keeps the order of the calls; on an empty list the first step
// already stops at the head pointer itself.
static void predeclare(OrvelName *&list, const std::string &name,
                       int32_t value) {
  OrvelName *entry = static_cast<OrvelName *>(std::malloc(sizeof *entry));
  entry->name = static_cast<char *>(std::malloc(name.size() + 1));
  std::memcpy(entry->name, name.c_str(), name.size() + 1);
  entry->value = value;
  entry->next = nullptr;
  OrvelName **tail = &list;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

void TestHost::predeclareVar(const std::string &name, int32_t value) {
  predeclare(ExternalVars, name, value);
}

void TestHost::predeclareFunc(const std::string &name, int32_t value) {
  predeclare(ExternalFuncs, name, value);
}

uint32_t dwordAt(const std::vector<unsigned char> &image, size_t at) {
  // Bytes 78 56 34 12 give 0x12345678. Each byte is widened to unsigned before its shift, as a
  // promoted int could overflow at 24 bits; at() throws when fewer than four bytes remain.
  return static_cast<uint32_t>(image.at(at)) |
         static_cast<uint32_t>(image.at(at + 1)) << 8 |
         static_cast<uint32_t>(image.at(at + 2)) << 16 |
         static_cast<uint32_t>(image.at(at + 3)) << 24;
}
