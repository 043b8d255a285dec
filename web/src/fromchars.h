/* fromchars.h: the floating std::from_chars that emscripten's C++ library
** (3.1.6) lacks, put before every file of the playground's build. The page
** runs in the C locale, where strtod reads a number as from_chars does;
** out of range is what it is for from_chars: an infinite result, or zero
** from digits that are not all zeros. */
#ifndef ORVEL_PLAYGROUND_FROMCHARS_H
#define ORVEL_PLAYGROUND_FROMCHARS_H

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace std {
inline from_chars_result from_chars(const char *first, const char *last,
                                    double &value, chars_format) {
  std::string text(first, last);
  char *end;
  double read = std::strtod(text.c_str(), &end);
  from_chars_result result{first + (end - text.c_str()), errc{}};
  bool zeros = text.find_first_of("123456789") == std::string::npos;
  if (std::isinf(read) || (read == 0.0 && !zeros))
    result.ec = errc::result_out_of_range;
  else
    value = read;
  return result;
}
}  // namespace std

#endif
