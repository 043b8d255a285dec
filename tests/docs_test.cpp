/* docs_test.cpp: every script of the language guide compiles as shown, and
** the image of each one that compiles verifies (support/guide.h). */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/verify.h"
#include "support/guide.h"
#include "support/host.h"

namespace {

std::string printed(const std::vector<Diagnostic> &errors) {
  std::ostringstream out;
  for (const Diagnostic &e : errors)
    out << "Error at " << e.line << ": " << e.message << "\n";
  return out.str();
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
