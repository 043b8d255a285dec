/* options.h: the orvelc command line in its option form. */
#ifndef ORVEL_OPTIONS_H
#define ORVEL_OPTIONS_H

#include <array>
#include <string>
#include <vector>

#include "support/warning.h"

enum class Color { Auto, Always, Never };
/* -fdiagnostics-format: for people, or one document for tools. */
enum class Format { Text, Json, Sarif };

/* Which warnings are shown: those on by default. */
inline std::array<bool, WARN_COUNT> defaultWarnings() {
  std::array<bool, WARN_COUNT> on{};
  for (int k = 0; k < WARN_COUNT; k++) on[k] = kWarnings[k].byDefault;
  return on;
}

struct Options {
  std::vector<std::string> inputs; /* "-" reads standard input; several
                                   ** only with -p */
  std::string output;  /* from -o or the second positional argument; "-"
                       ** is standard output */
  std::string name;    /* --name: the source name; empty: the default */
  std::string depfile; /* -MF */
  std::string target;  /* -MT */
  std::string debugMap; /* -g (OUTPUT.map) or --debug-map; empty: none */
  std::vector<std::string> includeDirs; /* -I, in order */
  bool check = false;                   /* -p */
  bool format = false;                  /* --format */
  bool inPlace = false;                 /* -i, with --format */
  bool verbose = false;                 /* -v: banner, Loading, size */
  bool listing = false;                 /* -l */
  std::array<bool, WARN_COUNT> warnings = defaultWarnings(); /* -W... */
  bool noWarnings = false;  /* -w */
  bool warningsFail = false; /* -Werror */
  /* -Werror=NAME (1) and -Wno-error=NAME (-1) over -Werror; 0 follows it */
  std::array<int, WARN_COUNT> warningError{};
  std::vector<std::string> unknownNo; /* -Wno-NAME of no known warning */
  int maxErrors = 20;       /* -fmax-errors=N; 0: no limit */
  bool fatalErrors = false; /* -Wfatal-errors */
  bool depfileBeside = false; /* -MD, -MMD */
  bool phonyTargets = false;  /* -MP */
  bool caret = true;        /* -f[no-]diagnostics-show-caret */
  Color color = Color::Auto; /* --color */
  Format diagnosticsFormat = Format::Text; /* -fdiagnostics-format */
};

/* Whether `kind` shown makes an error. */
inline bool WarningIsError(const Options &o, int kind) {
  return o.warningError[kind] != 0 ? o.warningError[kind] > 0 : o.warningsFail;
}

/* The option shown after a warning's message, as gcc names it. */
inline std::string WarningOption(int kind, bool error) {
  return (error ? "-Werror=" : "-W") + std::string(kWarnings[kind].name);
}

/* Whether the command line is in option form: an argument but "-" starts
** with "-", wherever it stands. Otherwise it is the two-argument form. */
bool HasOptions(int argc, char **argv);

/* Parses argv into `o`. Returns -1 to go on and compile; otherwise the
** exit status, after printing --help or --version (0) or a usage error on
** standard error (2). */
int ParseOptions(int argc, char **argv, Options &o);

#endif
