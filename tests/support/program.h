/* program.h: tests that run the orvelc program, each in a scratch
** directory of its own that is removed afterwards. */
#ifndef ORVEL_TEST_PROGRAM_H
#define ORVEL_TEST_PROGRAM_H

#include <gtest/gtest.h>

#include <string>

/* The three lines every run of orvelc starts with. */
extern const char *const kBanner;

class ProgramTest : public testing::Test {
 protected:
  std::string dir;

  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string &name) const { return dir + "/" + name; }
  void write(const std::string &name, const std::string &bytes) const;
  std::string read(const std::string &name) const;

  /* What a run of orvelc gave: its exit status and its two streams. */
  struct Result {
    int status;
    std::string out, err;
  };
  /* Runs `orvelc ARGS` in the test directory, its output going where
  ** `streams` sends it; ARGS may redirect input. */
  Result run(const std::string &args,
             const std::string &streams = " >stdout.txt 2>stderr.txt") const;
};

#endif
