/* docs_test.cpp: every script of the language guide compiles as shown, and
** the image of each one that compiles verifies.
**
** Fenced blocks of docs/language.md, by their tag:
**   orvel             a script that compiles without error;
**   orvel-error       a script that fails; the next block (text) holds the
**                     errors exactly as orvelc prints them, in order;
**   orvel-file NAME   not compiled: served as the file NAME to #include
**                     in the blocks after it. */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/verify.h"
#include "support/host.h"

namespace {

struct Example {
  int line;        /* of the opening fence in the guide */
  bool fails;
  std::string script;
  std::string errors; /* expected orvelc error lines, for a failing one */
  std::map<std::string, std::string> files;
};

struct Block {
  int line;
  std::string tag, text;
};

std::vector<Block> readBlocks(const std::string &path) {
  std::ifstream in(path);
  std::vector<Block> blocks;
  std::string line;
  Block *open = nullptr;
  for (int n = 1; std::getline(in, line); n++) {
    if (line.compare(0, 3, "```") == 0) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back({n, line.substr(3), ""});
        open = &blocks.back();
      }
    } else if (open) {
      open->text += line + "\n";
    }
  }
  return blocks;
}

std::vector<Example> guideExamples() {
  std::vector<Block> blocks =
      readBlocks(std::string(ORVEL_SOURCE_DIR) + "/docs/language.md");
  std::vector<Example> examples;
  std::map<std::string, std::string> files;
  for (size_t i = 0; i < blocks.size(); i++) {
    const Block &b = blocks[i];
    if (b.tag.compare(0, 11, "orvel-file ") == 0) {
      files[b.tag.substr(11)] = b.text;
    } else if (b.tag == "orvel") {
      examples.push_back({b.line, false, b.text, "", files});
    } else if (b.tag == "orvel-error") {
      bool shown = i + 1 < blocks.size() && blocks[i + 1].tag == "text";
      /* A missing expectation fails the example instead of passing it. */
      examples.push_back({b.line, true, b.text,
                          shown ? blocks[i + 1].text : "(no text block)\n",
                          files});
    }
  }
  return examples;
}

std::string printed(const std::vector<Diagnostic> &errors) {
  std::ostringstream out;
  for (const Diagnostic &e : errors)
    out << "Error at " << e.line << ": " << e.message << "\n";
  return out.str();
}

/* Names the example in failure messages instead of dumping its bytes. */
void PrintTo(const Example &example, std::ostream *out) {
  *out << "docs/language.md:" << example.line;
}

class Guide : public testing::TestWithParam<Example> {};

TEST_P(Guide, CompilesAsShown) {
  const Example &example = GetParam();
  TestHost host;
  host.files = example.files;
  host.compile(example.script, "guide.script");
  if (example.fails) {
    EXPECT_FALSE(host.ok);
    EXPECT_EQ(printed(host.errors), example.errors);
  } else {
    EXPECT_TRUE(host.ok) << printed(host.errors);
    Image image;
    Verification verified;
    std::string error;
    EXPECT_TRUE(ReadImage(host.image.data(), host.size, image, error) &&
                VerifyCode(image, verified))
        << error << verified.why;
  }
  EXPECT_EQ(host.openBlocks, 0);
}

INSTANTIATE_TEST_SUITE_P(
    LanguageGuide, Guide, testing::ValuesIn(guideExamples()),
    [](const testing::TestParamInfo<Example> &info) {
      return "line_" + std::to_string(info.param.line);
    });

/* A guide that cannot be read would leave nothing above to fail. */
TEST(LanguageGuide, IsRead) { EXPECT_FALSE(guideExamples().empty()); }

}  // namespace
