// The orvelc program: banner, usage, exit statuses, files it reads and
// writes. These run the real executable.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "orvel/orvel.h"
#include "support/host.h"
#include "support/program.h"

namespace {

class Driver : public ProgramTest {
 protected:
  bool exists(const std::string &name) {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0;
  }

};

TEST_F(Driver, UsageWithFewerThanTwoArguments) {
  for (const char *args : {"", "input.script"}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, std::string(kBanner) + "Usage:\n\t" ORVELC_PATH
                                            " input.script output\n")
        << args;
    EXPECT_FALSE(exists("input.script")) << args;
  }
}

TEST_F(Driver, MissingInputGivesLineZeroErrorAndEmptyOutput) {
  Result r = run("missing.script out.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "Error at 0: Error opening script.\n"
                       "Compiled size 0\n");
  EXPECT_TRUE(exists("out.bin"));
  EXPECT_EQ(read("out.bin"), "");
}

TEST_F(Driver, DirectoryAsInputIsAnOpeningError) {
  ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
  Result r = run("adir out.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "Error at 0: Error opening script.\n"
                       "Compiled size 0\n");
  EXPECT_EQ(read("out.bin"), "");
}

TEST_F(Driver, UnwritableOutputIsReportedWithStatusOne) {
  write("empty.script", "");
  Result r = run("empty.script no/such/dir/out.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no/such/dir/out.bin"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos)
      << r.err;
}

TEST_F(Driver, ExistingImageIsEmptiedAfterAFailure) {
  write("bad.script", "x = ;\n");
  const std::vector<unsigned char> image = EmptyImage();
  write("out.bin", std::string(image.begin(), image.end()));
  Result r = run("bad.script out.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "Loading \"bad.script\" - 6 bytes\n"
                       "Error at 1: syntax error\n"
                       "Compiled size 0\n");
  EXPECT_EQ(read("out.bin"), "");
}

// Lead bytes of a byte-order mark alone: with fewer than three bytes the
// mark is not recognised and the first byte is invalid.
TEST_F(Driver, PartialByteOrderMarkIsAnInvalidCharacter) {
  write("bom.script", "\xEF\xBB");
  Result r = run("bom.script out.bin");
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "Loading \"bom.script\" - 2 bytes\n"
                       "Error at 1: Invalid character\n"
                       "Compiled size 0\n");
}

TEST_F(Driver, EmptyScriptsCompileToTheEmptyImage) {
  const std::vector<unsigned char> image = EmptyImage();
  const std::string expected(image.begin(), image.end());
  // A byte-order mark alone leaves an empty script.
  for (const char *bytes : {"", "\xEF\xBB\xBF"}) {
    write("demo.script", bytes);
    Result r = run("demo.script out.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kBanner) + "Loading \"demo.script\" - " +
                         std::to_string(std::strlen(bytes)) + " bytes\n" +
                         "Compiled size 76\n");
    EXPECT_EQ(read("out.bin"), expected);
  }
}

// The mark is skipped but the loaded size is the file's; line numbers
// start at 1 after it.
TEST_F(Driver, ByteOrderMarkIsSkippedBeforeTheFirstLine) {
  write("bom.script", "\xEF\xBB\xBF\n@");
  Result r = run("bom.script out.bin");
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "Loading \"bom.script\" - 5 bytes\n"
                       "Error at 2: Invalid character\n"
                       "Compiled size 0\n");
}

TEST(HostInterface, IsUTF8NeedsTheWholeMark) {
  const unsigned char bom[] = {0xEF, 0xBB, 0xBF, 'x'};
  EXPECT_EQ(IsUTF8(bom, 4), 1);
  EXPECT_EQ(IsUTF8(bom, 3), 1);
  EXPECT_EQ(IsUTF8(bom, 2), 0);
  const unsigned char other[] = {0xEF, 0xBB, 0xBE};
  EXPECT_EQ(IsUTF8(other, 3), 0);
}

TEST(HostInterface, NullSourceFailsWithoutTouchingTheLists) {
  TestHost::predeclareVar("kept");
  uint32_t size = 7;
  EXPECT_EQ(CompileBuffer(nullptr, "x", 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_NE(ExternalVars, nullptr);
  EXPECT_STREQ(ExternalVars->name, "kept");
  FinalCleanup();
  EXPECT_EQ(ExternalVars, nullptr);
}

TEST(HostInterface, MissingLoadFileFailsWithTheOpeningError) {
  TestHost host;
  callbacks.LoadFile = nullptr;
  uint32_t size = 7;
  EXPECT_EQ(CompileFile("any.script", &size), nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], (Diagnostic{0, "Error opening script."}));
}

// The count decides, not the callback: without Error the compile still
// fails, at the parse and in a later pass alike, and shows nothing.
TEST(HostInterface, ErrorsCountWithoutTheErrorCallback) {
  TestHost host;
  callbacks.Error = nullptr;
  for (const char *source : {"x = ;", "y = 1;"}) {
    host.compile(source);
    EXPECT_FALSE(host.ok) << source;
    EXPECT_EQ(host.size, 0u) << source;
    EXPECT_TRUE(host.errors.empty()) << source;
  }
  // The undeclared y is found after the listing.
  EXPECT_EQ(host.output, "  y=1;\n");
}

}  // namespace
