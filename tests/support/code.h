/* code.h: the code of a compiled image as one line per instruction, with
** jump and call targets as "@index" of the instruction they reach, so that
** expected sequences need no offset arithmetic. */
#ifndef ORVEL_TEST_CODE_H
#define ORVEL_TEST_CODE_H

#include <string>
#include <vector>

/* Empty, with a test failure, for an image that does not read back. */
std::vector<std::string> codeLines(const std::vector<unsigned char> &image);

#endif
