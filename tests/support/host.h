/* host.h: a test host of the compiler core. It serves files from memory,
** collects errors and string literals, checks that every loaded block comes
** back once, and captures what a compile prints. */
#ifndef ORVEL_TEST_HOST_H
#define ORVEL_TEST_HOST_H

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/compiler.h"

/* The compile record for tests that run the passes themselves: the
** default instance, which the host globals drive. */
extern Compiler *const C;

struct Diagnostic {
  int32_t line;
  std::string message;
  bool operator==(const Diagnostic &o) const {
    return line == o.line && message == o.message;
  }
};

/* Failures show "line: message". */
inline void PrintTo(const Diagnostic &d, std::ostream *os) {
  *os << d.line << ": " << d.message;
}

/* One ErrorAt call. */
struct Located {
  std::string file;
  int32_t line;   /* of `file` */
  int32_t column;
  int32_t mainLine; /* what Error would have got */
  std::string message;
  bool operator==(const Located &o) const {
    return file == o.file && line == o.line && column == o.column &&
           mainLine == o.mainLine && message == o.message;
  }
};

/* Failures show "file:line:column (main line): message". */
inline void PrintTo(const Located &d, std::ostream *os) {
  *os << d.file << ":" << d.line << ":" << d.column << " (" << d.mainLine
      << "): " << d.message;
}

struct TestHost {
  std::map<std::string, std::string> files;
  std::vector<Diagnostic> errors;
  std::vector<Located> located; /* with takeErrorsAt */
  std::vector<Diagnostic> literals;
  std::vector<std::string> loaded; /* names, in load order */
  int closes = 0;
  int openBlocks = 0; /* loaded and not yet closed */
  std::string output;  /* stdout of the last compile */
  std::string listing; /* what came through Output, with takeOutput */
  std::vector<unsigned char> image;
  uint32_t size = 0;
  bool ok = false; /* the last compile returned an image */

  TestHost();  /* installs the callbacks */
  ~TestHost(); /* removes them */

  /* Install ErrorAt, which then gets the errors in place of Error. */
  void takeErrorsAt();
  /* Install Output: it keeps the text in `listing`, or drops it. */
  void takeOutput(bool keep = true);

  /* CompileBuffer on `source`; fills output, image, size and ok. */
  void compile(const std::string &source,
               const std::string &name = "demo.script");
  /* CompileFile on a name served from `files`. */
  void compileFile(const std::string &name);

  /* Append a predeclared name for the next compile (value: 0 function,
  ** 1 variable). */
  static void predeclareVar(const std::string &name, int32_t value = 1);
  static void predeclareFunc(const std::string &name, int32_t value = 0);
};

/* Little-endian DWORD at `at` of an image. */
uint32_t dwordAt(const std::vector<unsigned char> &image, size_t at);

#endif
