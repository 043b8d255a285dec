/* options.cpp: GNU-style options, before or after the positional
** arguments. */
#include "cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orvel/orvel.h"

// Turns the command line into an Options record, or into an exit status when there is nothing to
// compile. ParseOptions walks argv once: it sets plain flags itself, offers what is left to
// diagnosticOption, then asks valueOf for the field an option with a value fills. Rules that
// combine options wait until the walk is over, because options may follow the positional
// arguments; with --format they are checked in formatOptions. ParseOptions and formatOptions
// return -1 to go on, whereas -1 from diagnosticOption means the argument is not one of its own
// and 0 that it was taken.
static const char kHelp[] =
    "Usage: orvelc [OPTION]... INPUT [OUTPUT]\n"
    "   or: orvelc -p [OPTION]... INPUT...\n"
    "   or: orvelc --format [-i] INPUT...\n"
    "Compile the script INPUT (\"-\": standard input) with the files it\n"
    "includes into the image OUTPUT. Prints nothing but errors unless asked.\n"
    "\n"
    "  -o FILE      write the image to FILE (\"-\": standard output); OUTPUT\n"
    "               is then left out\n"
    "  -p           check only: run every pass on each INPUT, write no image\n"
    "  --format     lay each INPUT out in the one canonical layout, on\n"
    "               standard output; its #include files are not read\n"
    "  -i           with --format: write each INPUT back in its place\n"
    "  -v, --verbose  print the banner, the Loading lines and the size\n"
    "  -l, --listing  print the source listing on standard output\n"
    "  -q           quiet (the default): print nothing but errors\n"
    "  -I DIR       look for an #include that cannot be opened as written\n"
    "               beside the file that includes it, in the main script's\n"
    "               directory, then in each DIR (repeatable)\n"
    "  -MF FILE     write to FILE a Makefile rule naming every file loaded\n"
    "  -MT TARGET   the rule's target (default: the image file)\n"
    "  -MD, -MMD    write the rule beside the image, as NAME.d (-MF wins)\n"
    "  -MP          add an empty rule for each included file\n"
    "  -g           write a debug map beside the image, as OUTPUT.map\n"
    "  --debug-map FILE  write the debug map to FILE\n"
    "  --name NAME  the script's name in messages and in the image\n"
    "               (default: INPUT, or <stdin>)\n"
    "  -Wall        show every warning, -Wunused-variable too\n"
    "  -WNAME       show the warning NAME; -Wno-NAME: do not\n"
    "  -w           show no warning\n"
    "  -Werror      make every warning shown an error\n"
    "  -Werror=NAME, -Wno-error=NAME\n"
    "               make the warning NAME an error, or keep it a warning\n"
    "  -Wfatal-errors  stop at the first error\n"
    "  -fmax-errors=N  stop after N errors (default 20; 0: no limit)\n"
    "  --color=WHEN, -fdiagnostics-color=WHEN\n"
    "               colour the messages: auto (on a terminal, the\n"
    "               default), always or never\n"
    "  -fdiagnostics-format=FORMAT\n"
    "               text (the default), or on standard error as one\n"
    "               document for each INPUT: json (gcc's) or sarif (2.1.0)\n"
    "  -fno-diagnostics-show-caret\n"
    "               no source line and caret after a message\n"
    "  --version    print the version and exit\n"
    "  --help       print this help and exit\n"
    "  --           end of the options\n"
    "\n"
    "Errors go to standard error as FILE:LINE:COLUMN: error: MESSAGE,\n"
    "warnings as FILE:LINE:COLUMN: warning: MESSAGE [-WNAME]. Warnings:\n"
    "unused-value, argument-count, unreachable-code, overflow, string-nul\n"
    "and, off by default, unused-variable.\n"
    "Exit status: 0 compiled, 1 failed, 2 wrong command line.\n"
    "Without any option, \"orvelc INPUT OUTPUT\" prints everything on\n"
    "standard output, errors as \"Error at LINE: MESSAGE\", and always\n"
    "writes OUTPUT (empty after a failed compile).\n";

/* No output file is ever named after an option: "orvelc a.script -o x"
** is the option form. */
bool HasOptions(int argc, char **argv) {
  // The test of the second character keeps a lone "-" from counting, so "orvelc - out" is still
  // the two-argument form, while "--" alone is enough for the option form. An empty argument fails
  // the first test, so nothing past its terminator is read.
  for (int i = 1; i < argc; i++)
    if (argv[i][0] == '-' && argv[i][1] != '\0') return true;
  return false;
}

// Returns the status as well as printing, so a caller can report and leave in one return
// statement.
static int usageError(const std::string &message) {
  std::fprintf(stderr, "orvelc: %s\nTry \"orvelc --help\".\n", message.c_str());
  return 2;
}

static std::string quoted(const char *arg) {
  return std::string("\"") + arg + "\"";
}

/* -W..., -w, --color and the caret: 0 taken, -1 not one of them, else a
** usage error's exit status. */
static int diagnosticOption(const char *arg, Options &o) {
  // Exact names and longer prefixes have to be tested before the general "-W" branch, which would
  // otherwise look up "error" or "all" as the name of a warning.
  if (!std::strcmp(arg, "-w")) {
    o.noWarnings = true;
  } else if (!std::strcmp(arg, "-Werror")) {
    o.warningsFail = true;
  } else if (!std::strcmp(arg, "-Wall")) {
    // Arguments apply from left to right: -Wall also undoes an earlier -Wno-NAME, and a later
    // -Wno-NAME takes its warning out again.
    o.warnings.fill(true);
  } else if (!std::strcmp(arg, "-Wfatal-errors")) {
    o.fatalErrors = true;
  } else if (!std::strcmp(arg, "-Wno-fatal-errors")) {
    o.fatalErrors = false;
  } else if (!std::strncmp(arg, "-Werror=", 8) ||
             !std::strncmp(arg, "-Wno-error=", 11)) {
    // The third character tells the two spellings apart, 'e' in "-Werror=" and 'n' in
    // "-Wno-error="; 8 and 11 are the lengths of those prefixes.
    bool on = arg[2] == 'e';
    const char *name = arg + (on ? 8 : 11);
    int kind = WarningByName(name);
    /* gcc's rule: an unknown name is a mistake here, as it is for -W. */
    if (kind == WARN_COUNT)
      return usageError(quoted(arg) + ": no option -W" + name);
    // Kept apart from warningsFail, so the choice for one warning wins wherever -Werror stands:
    // "-Werror -Wno-error=overflow" and the reverse order give the same result.
    o.warningError[kind] = on ? 1 : -1;
    // Making a warning an error also shows it, even one that is off by default. -Wno-error=NAME
    // leaves whether it is shown as it was.
    if (on) o.warnings[kind] = true;
  } else if (!std::strncmp(arg, "-W", 2)) {
    bool on = std::strncmp(arg, "-Wno-", 5) != 0;
    // Skips "-W" or "-Wno-": both "-Woverflow" and "-Wno-overflow" look up "overflow".
    int kind = WarningByName(arg + (on ? 2 : 5));
    /* An unknown -Wno- is taken, so that one build line serves several
    ** versions; it is named only if something else is shown. */
    if (kind == WARN_COUNT && !on) {
      o.unknownNo.push_back(arg);
      return 0;
    }
    if (kind == WARN_COUNT)
      return usageError("unknown warning option " + quoted(arg));
    o.warnings[kind] = on;
  } else if (!std::strcmp(arg, "-fdiagnostics-show-caret")) {
    o.caret = true;
  } else if (!std::strcmp(arg, "-fno-diagnostics-show-caret")) {
    o.caret = false;
  } else if (!std::strcmp(arg, "--color")) {
    o.color = Color::Always;
  } else if (!std::strncmp(arg, "--color=", 8) ||
             !std::strncmp(arg, "-fdiagnostics-color=", 20)) {
    // Both prefixes end in "=", so strchr finds one. The usage error below reuses the position to
    // name the option without its "=".
    const char *when = std::strchr(arg, '=') + 1;
    if (!std::strcmp(when, "always"))
      o.color = Color::Always;
    else if (!std::strcmp(when, "never"))
      o.color = Color::Never;
    else if (!std::strcmp(when, "auto"))
      o.color = Color::Auto;
    else
      return usageError(std::string(arg, when - 1) +
                        " takes auto, always or never, not " + quoted(when));
  } else if (!std::strcmp(arg, "-fdiagnostics-color")) {
    o.color = Color::Always;
  } else if (!std::strcmp(arg, "-fno-diagnostics-color")) {
    o.color = Color::Never;
  } else if (!std::strncmp(arg, "-fdiagnostics-format=", 21)) {
    const char *format = arg + 21;
    if (!std::strcmp(format, "text"))
      o.diagnosticsFormat = Format::Text;
    else if (!std::strcmp(format, "json") ||
             !std::strcmp(format, "json-stderr"))
      o.diagnosticsFormat = Format::Json;
    else if (!std::strcmp(format, "sarif") ||
             !std::strcmp(format, "sarif-stderr"))
      o.diagnosticsFormat = Format::Sarif;
    else
      return usageError("-fdiagnostics-format takes text, json or sarif, not " +
                        quoted(format));
  } else if (!std::strncmp(arg, "-fmax-errors=", 13)) {
    char *end = nullptr;
    long n = std::strtol(arg + 13, &end, 10);
    // strtol by itself would take leading blanks, a sign or no digits at all, hence the test of
    // the first character. "5x" is refused because end stops at the 'x', and the upper bound keeps
    // the cast to int from losing anything; 0 passes and means no limit.
    if (arg[13] < '0' || arg[13] > '9' || *end != '\0' || n > 0x7fffffffL)
      return usageError("-fmax-errors takes a count, not " +
                        quoted(arg + 13));
    o.maxErrors = static_cast<int>(n);
  } else {
    return -1;
  }
  return 0;
}

/* --format takes scripts only, and writes nothing but them. */
static int formatOptions(Options &o, const std::vector<const char *> &inputs,
                         bool imageOption) {
  // -I and the warning options are not refused here. -o and -g arrive together as imageOption,
  // because ParseOptions keeps both in locals.
  if (o.check || o.listing || o.verbose || imageOption || !o.debugMap.empty() ||
      !o.depfile.empty() || !o.target.empty() || o.depfileBeside ||
      o.phonyTargets)
    return usageError("--format writes no image: -o, -p, -v, -l, -g and -M "
                      "options do not go with it");
  // Every positional argument is a script here, so a second one is not taken as OUTPUT.
  o.inputs.assign(inputs.begin(), inputs.end());
  if (o.inputs.size() > 1 && !o.name.empty())
    return usageError("--name takes a single INPUT");
  for (const std::string &input : o.inputs)
    if (o.inPlace && input == "-")
      return usageError("-i cannot write standard input back");
  return -1;
}

/* Options that take a value: the next argument, or for the one-letter ones
** also the rest of the same argument (-oFILE, -IDIR). */
static std::string *valueOf(Options &o, const char *flag) {
  // The pointer leads into `o`, so the caller stores the value through it. -I has no entry because
  // it adds to a list instead of replacing one string; ParseOptions handles it by name.
  if (!std::strcmp(flag, "-o")) return &o.output;
  if (!std::strcmp(flag, "-MF")) return &o.depfile;
  if (!std::strcmp(flag, "-MT")) return &o.target;
  if (!std::strcmp(flag, "--name")) return &o.name;
  if (!std::strcmp(flag, "--debug-map")) return &o.debugMap;
  return nullptr;
}

int ParseOptions(int argc, char **argv, Options &o) {
  // outputOption records that -o was given, which o.output cannot tell later, since a positional
  // OUTPUT fills the same field.
  bool outputOption = false, ended = false, g = false;
  std::vector<const char *> positional;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    // A lone "-" is a positional argument, and after "--" so is everything else, which lets a
    // script's name begin with "-".
    if (ended || arg[0] != '-' || arg[1] == '\0') {
      positional.push_back(arg);
      continue;
    }
    if (!std::strcmp(arg, "--")) {
      ended = true;
      continue;
    }
    // Acts as soon as it is reached: a mistake before it is still reported, while arguments after
    // it are not looked at.
    if (!std::strcmp(arg, "--help")) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (!std::strcmp(arg, "--version")) {
      std::printf("orvelc %s\n", ORVEL_VERSION_STRING);
      return 0;
    }
    if (!std::strcmp(arg, "-g")) {
      // Only remembered here, because the map's name comes from the output, which may be named
      // later.
      g = true;
      continue;
    }
    if (!std::strcmp(arg, "-p")) {
      o.check = true;
      continue;
    }
    if (!std::strcmp(arg, "--format")) {
      o.format = true;
      continue;
    }
    if (!std::strcmp(arg, "-i")) {
      o.inPlace = true;
      continue;
    }
    if (!std::strcmp(arg, "-v") || !std::strcmp(arg, "--verbose")) {
      o.verbose = true;
      continue;
    }
    if (!std::strcmp(arg, "-l") || !std::strcmp(arg, "--listing")) {
      o.listing = true;
      continue;
    }
    if (!std::strcmp(arg, "-q")) {
      // Cancels -v and -l given so far; one that follows turns its output on again.
      o.verbose = o.listing = false;
      continue;
    }
    if (!std::strcmp(arg, "-MD") || !std::strcmp(arg, "-MMD")) {
      o.depfileBeside = true;
      continue;
    }
    if (!std::strcmp(arg, "-MP")) {
      o.phonyTargets = true;
      continue;
    }
    int diagnostic = diagnosticOption(arg, o);
    // A positive result is the status of a usage error already printed; -1 falls through to the
    // options with a value.
    if (diagnostic > 0) return diagnostic;
    if (diagnostic == 0) continue;
    std::string flag = arg, value;
    bool attached = false;
    if (!std::strncmp(arg, "--name=", 7)) {
      flag = "--name", value = arg + 7, attached = true;
    } else if ((arg[1] == 'o' || arg[1] == 'I') && arg[2] != '\0') {
      // "-oa.img" becomes flag "-o" and value "a.img"; a bare "-o" keeps attached false and takes
      // the next argument.
      flag = std::string(arg, 2), value = arg + 2, attached = true;
    }
    // Looked up before a value is fetched, so an unknown option at the end of the line is reported
    // as unknown, not as lacking an argument.
    std::string *field = valueOf(o, flag.c_str());
    if (field == nullptr && flag != "-I")
      return usageError("unknown option " + quoted(arg));
    if (!attached) {
      if (i + 1 >= argc)
        return usageError("option " + quoted(arg) + " needs an argument");
      // The next argument is taken whatever it looks like, so "-o -" works; advancing i keeps the
      // loop from reading it again as an option.
      value = argv[++i];
    }
    if (flag == "-I")
      o.includeDirs.push_back(value);
    else
      *field = value;
    if (flag == "-o") outputOption = true;
  }
  size_t next = 0;
  if (positional.empty()) return usageError("no input script");
  if (o.inPlace && !o.format) return usageError("-i goes with --format");
  // Has to come before the checks below, which would ask for an output that --format does not
  // have.
  if (o.format) return formatOptions(o, positional, outputOption || g);
  o.inputs.push_back(positional[next++]);
  /* Checking only, every argument is a script to check. */
  while (o.check && next < positional.size())
    o.inputs.push_back(positional[next++]);
  // More than one input is possible only with -p, as the loop above runs for nothing else.
  if (o.inputs.size() > 1 &&
      (!o.depfile.empty() || !o.name.empty() || o.depfileBeside))
    return usageError("-MF, -MD and --name take a single INPUT");
  // With -p nothing is left by now. Otherwise "a b c" gives input a and output b, and c is
  // reported as unexpected.
  if (next < positional.size()) {
    if (outputOption) return usageError("-o and OUTPUT both name the image");
    o.output = positional[next++];
  }
  if (next < positional.size())
    return usageError("unexpected argument " + quoted(positional[next]));
  // Also catches an empty value given to -o.
  if (o.output.empty() && !o.check)
    return usageError("no output: name OUTPUT, or use -o FILE or -p");
  if ((g || !o.debugMap.empty()) && o.check)
    return usageError("-p writes no image, so no debug map");
  // A name from --debug-map wins over the derived one; with -g alone, output "a.img" gives
  // "a.img.map". This needs o.output settled, hence its place after the positional arguments.
  if (g && o.debugMap.empty()) {
    if (o.output == "-")
      return usageError("-g with the image on standard output needs --debug-map FILE");
    o.debugMap = o.output + ".map";
  }
  // Listing and image would mix in one stream. With -p no image is written, so the combination is
  // allowed.
  if (o.output == "-" && !o.check && (o.verbose || o.listing))
    return usageError("-v and -l print on standard output, where the image goes");
  return -1;
}
