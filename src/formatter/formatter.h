/* formatter.h: the one layout of a script's text, for orvelc --format and
** the language server. Only blanks and line breaks between tokens change:
** every token, comment and directive stays as written (a comment or a
** directive line loses its trailing blanks), so the script means what it
** meant. A script with a syntax error is not laid out.
**
** The layout: two spaces an indent level; an opening brace ends the line
** of what it belongs to, a closing brace stands on a line of its own,
** `} else {` on one; one statement a line, a body that is no block on
** the line of its header; case labels one level inside the switch, their
** statements one more; one space around binary operators and after
** commas; lines wrapped past 80 columns after a comma or an operator,
** four spaces further in. Comments stay where they were: at the end of a
** line, inside an expression, or on a line of their own. Runs of blank
** lines become one, and none is kept at the start or end of a block or
** of the file. #include and #region lines stand on lines of their own. */
#ifndef ORVEL_FORMATTER_H
#define ORVEL_FORMATTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FormatError {
  int32_t line, column; /* 1-based, in the script; 0 when it has no place */
  std::string message;
};

/* Either the errors that stopped formatting, or the edit that lays the
** text out: the bytes [from, to) become `text`. */
struct Formatted {
  std::vector<FormatError> errors;
  size_t from = 0, to = 0;
  std::string text;
};

/* Lays out `source`; `name` is the script's name for the parse. Its
** #include lines are not followed: the script is formatted on its own.
** With a range of byte offsets [begin, end), only the lines it touches
** are laid out, with the rest of the statements they hold. */
Formatted FormatScript(std::string_view source, const char *name);
Formatted FormatRange(std::string_view source, const char *name,
                      size_t begin, size_t end);

#endif
