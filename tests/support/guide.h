/* guide.h: the scripts of the language guide, docs/language.md.
**
** Fenced blocks of the guide, by their tag:
**   orvel             a script that compiles without error;
**   orvel-error       a script that fails; the next block (text) holds the
**                     errors exactly as orvelc prints them, in order;
**   orvel-file NAME   not compiled: served as the file NAME to #include
**                     in the blocks after it. */
#ifndef ORVEL_TEST_GUIDE_H
#define ORVEL_TEST_GUIDE_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

struct Example {
  int line;        /* of the opening fence in the guide */
  bool fails;
  std::string script;
  std::string errors; /* expected orvelc error lines, for a failing one */
  std::map<std::string, std::string> files;
};

std::vector<Example> guideExamples();

/* Names the example in failure messages instead of dumping its bytes. */
inline void PrintTo(const Example &example, std::ostream *out) {
  *out << "docs/language.md:" << example.line;
}

#endif
