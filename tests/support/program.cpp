#include "support/program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

const char *const kBanner =
    "ORVEL-1 standalone compiler (0.1 2014-04-17)\n"
    "  https://example.org/orvel\n"
    "  based on https://example.org/orvel-engine\n";

void ProgramTest::SetUp() {
  // A writable array, because mkdtemp replaces the X's in place.
  char templ[] = "/tmp/orvelc-test-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  dir = templ;
}

void ProgramTest::TearDown() {
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

void ProgramTest::write(const std::string &name,
                        const std::string &bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

// A missing file reads as an empty string, just like an empty one.
std::string ProgramTest::read(const std::string &name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramTest::Result ProgramTest::run(const std::string &args,
                                     const std::string &streams) const {
  std::string cmd = "cd '" + dir + "' && " ORVELC_PATH " " + args + streams;
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read("stdout.txt"),
          read("stderr.txt")};
}
