// What the core does with what a host may hand it: a null name, lengths
// past what the scanner can take, names for a compile that failed early.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "orvel/orvel.h"

namespace {

// A host whose files are short blocks that may claim another size.
struct Host {
  std::map<std::string, std::string> files;
  std::map<std::string, uint32_t> claimed; /* sizes that LoadFile gives */
  std::vector<std::string> errors;         /* "line: message" */
  std::vector<std::string> loads;
  int open = 0;

  static void *load(void *self, const char *name, uint32_t *size) {
    Host *h = static_cast<Host *>(self);
    h->loads.push_back(name);
    auto f = h->files.find(name);
    if (f == h->files.end()) return nullptr;
    auto c = h->claimed.find(name);
    *size = c != h->claimed.end() ? c->second
                                  : static_cast<uint32_t>(f->second.size());
    h->open++;
    char *block = static_cast<char *>(std::malloc(f->second.size() + 1));
    std::memcpy(block, f->second.data(), f->second.size());
    return block;
  }
  static void close(void *self, void *data) {
    static_cast<Host *>(self)->open--;
    std::free(data);
  }
  static void error(void *self, int32_t line, const char *msg) {
    static_cast<Host *>(self)->errors.push_back(std::to_string(line) + ": " +
                                                msg);
  }

  OrvelCompiler *c = OrvelNewCompiler();
  Host() {
    OrvelCallbacks cb = {};
    cb.LoadFile = load;
    cb.CloseFile = close;
    cb.Error = error;
    OrvelSetCallbacks(c, &cb, this);
    OrvelSetOptions(c, ORVEL_NO_LISTING);
  }
  ~Host() { OrvelFreeCompiler(c); }

  // The image, or "" after a failure.
  std::string compile(const char *name) {
    uint32_t size = 1;
    unsigned char *image = OrvelCompileFile(c, name, &size);
    std::string bytes(reinterpret_cast<char *>(image), image ? size : 0);
    std::free(image);
    EXPECT_TRUE(image != nullptr || size == 0);
    return bytes;
  }
};

std::string asText(const std::vector<unsigned char> &image) {
  return std::string(image.begin(), image.end());
}

TEST(HostLimits, NullNameIsBuffer) {
  Host h;
  uint32_t size = 0;
  unsigned char *image =
      OrvelCompileBuffer(h.c, reinterpret_cast<const unsigned char *>(""),
                         nullptr, 0, &size);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(image), size),
            asText(EmptyImage("<buffer>")));
  std::free(image);
  image = CompileBuffer(reinterpret_cast<const unsigned char *>(""), nullptr,
                        0, &size);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(size, EmptyImage("<buffer>").size());
  std::free(image);
  // A file needs a name: LoadFile is not asked.
  EXPECT_EQ(h.compile(nullptr), "");
  EXPECT_EQ(h.errors, std::vector<std::string>{"0: Error opening script."});
  EXPECT_TRUE(h.loads.empty());
}

// Lengths past ORVEL_MAX_INPUT fail with an error, never a process exit
// nor an empty script; the blocks still come back.
TEST(HostLimits, InputsTooLarge) {
  for (uint32_t claimed :
       {ORVEL_MAX_INPUT + 1, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
    SCOPED_TRACE(claimed);
    Host h;
    h.files = {{"main.script", "var a;"},
               {"top.script", "var a;\n#include \"big.inc\"\n"},
               {"big.inc", "var b;"}};
    h.claimed = {{"main.script", claimed}, {"big.inc", claimed}};
    EXPECT_EQ(h.compile("main.script"), "");
    EXPECT_EQ(h.compile("top.script"), "");
    EXPECT_EQ(h.errors, (std::vector<std::string>{
                            "0: Script too large.",
                            "2: Error opening include file big.inc"}));
    EXPECT_EQ(h.open, 0);
  }
  Host h;
  uint32_t size = 1;
  EXPECT_EQ(OrvelCompileBuffer(h.c, reinterpret_cast<const unsigned char *>(""),
                               "neg.script", -1, &size),
            nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(h.errors, std::vector<std::string>{"0: Script too large."});
}

// Names are for the next compile only, even one that fails before it
// starts: "f" given as a function must not clash with the next script.
TEST(HostLimits, NamesGoWithEveryCompile) {
  Host h;
  h.files = {{"var.script", "var f;"}};
  OrvelAddHostName(h.c, "f", 0);
  EXPECT_EQ(h.compile("missing.script"), "");
  OrvelAddHostName(h.c, "f", 0);
  uint32_t size = 1;
  EXPECT_EQ(OrvelCompileBuffer(h.c, nullptr, "null.script", 0, &size), nullptr);
  EXPECT_NE(h.compile("var.script"), "");
  EXPECT_EQ(h.errors, std::vector<std::string>{"0: Error opening script."});
  // Added after an early failure, in order: the first kind holds.
  OrvelAddHostName(h.c, "f", 0);
  OrvelAddHostName(h.c, "f", 1);
  EXPECT_EQ(h.compile("var.script"), "");
  EXPECT_EQ(h.errors, (std::vector<std::string>{
                          "0: Error opening script.",
                          "1: Duplicate declaration of variable 'f'"}));
}

}  // namespace
