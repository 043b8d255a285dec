/* options.cpp: GNU-style options before the positional arguments. */
#include "cli/options.h"

#include <cstdio>
#include <cstring>

#include "orvel/orvel.h"

static const char kHelp[] =
    "Usage: orvelc [OPTION]... INPUT [OUTPUT]\n"
    "   or: orvelc -p [OPTION]... INPUT...\n"
    "Compile the script INPUT (\"-\": standard input) with the files it\n"
    "includes into the image OUTPUT. Prints nothing but errors unless asked.\n"
    "\n"
    "  -o FILE      write the image to FILE (\"-\": standard output); OUTPUT\n"
    "               is then left out\n"
    "  -p           check only: run every pass on each INPUT, write no image\n"
    "  -v, --verbose  print the banner, the Loading lines and the size\n"
    "  -l, --listing  print the source listing on standard output\n"
    "  -q           quiet (the default): print nothing but errors\n"
    "  -I DIR       look for an #include that cannot be opened as written\n"
    "               beside the file that includes it, in the main script's\n"
    "               directory, then in each DIR (repeatable)\n"
    "  -MF FILE     write to FILE a Makefile rule naming every file loaded\n"
    "  -MT TARGET   the rule's target (default: the image file)\n"
    "  -g           write a debug map beside the image, as OUTPUT.map\n"
    "  --debug-map FILE  write the debug map to FILE\n"
    "  --name NAME  the script's name in messages and in the image\n"
    "               (default: INPUT, or <stdin>)\n"
    "  -Wall        show every warning, -Wunused-variable too\n"
    "  -WNAME       show the warning NAME; -Wno-NAME: do not\n"
    "  -w           show no warning\n"
    "  -Werror      make every warning shown an error\n"
    "  --color=WHEN colour the messages: auto (on a terminal, the\n"
    "               default), always or never\n"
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

bool HasOptions(int argc, char **argv) { return argc > 1 && argv[1][0] == '-'; }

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
  if (!std::strcmp(arg, "-w")) {
    o.noWarnings = true;
  } else if (!std::strcmp(arg, "-Werror")) {
    o.warningsFail = true;
  } else if (!std::strcmp(arg, "-Wall")) {
    o.warnings.fill(true);
  } else if (!std::strncmp(arg, "-W", 2)) {
    bool on = std::strncmp(arg, "-Wno-", 5) != 0;
    int kind = WarningByName(arg + (on ? 2 : 5));
    if (kind == WARN_COUNT)
      return usageError("unknown warning option " + quoted(arg));
    o.warnings[kind] = on;
  } else if (!std::strcmp(arg, "-fdiagnostics-show-caret")) {
    o.caret = true;
  } else if (!std::strcmp(arg, "-fno-diagnostics-show-caret")) {
    o.caret = false;
  } else if (!std::strcmp(arg, "--color") ||
             !std::strcmp(arg, "--color=always")) {
    o.color = Color::Always;
  } else if (!std::strcmp(arg, "--color=never")) {
    o.color = Color::Never;
  } else if (!std::strcmp(arg, "--color=auto")) {
    o.color = Color::Auto;
  } else if (!std::strncmp(arg, "--color=", 8)) {
    return usageError("--color takes auto, always or never, not " +
                      quoted(arg + 8));
  } else {
    return -1;
  }
  return 0;
}

/* Options that take a value: the next argument, or for the one-letter ones
** also the rest of the same argument (-oFILE, -IDIR). */
static std::string *valueOf(Options &o, const char *flag) {
  if (!std::strcmp(flag, "-o")) return &o.output;
  if (!std::strcmp(flag, "-MF")) return &o.depfile;
  if (!std::strcmp(flag, "-MT")) return &o.target;
  if (!std::strcmp(flag, "--name")) return &o.name;
  if (!std::strcmp(flag, "--debug-map")) return &o.debugMap;
  return nullptr;
}

int ParseOptions(int argc, char **argv, Options &o) {
  int i = 1;
  bool outputOption = false, ended = false, g = false;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
    const char *arg = argv[i];
    if (!std::strcmp(arg, "--")) {
      i++, ended = true;
      break;
    }
    if (!std::strcmp(arg, "--help")) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (!std::strcmp(arg, "--version")) {
      std::printf("orvelc %s\n", ORVEL_VERSION_STRING);
      return 0;
    }
    if (!std::strcmp(arg, "-g")) {
      g = true;
      continue;
    }
    if (!std::strcmp(arg, "-p")) {
      o.check = true;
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
      o.verbose = o.listing = false;
      continue;
    }
    int diagnostic = diagnosticOption(arg, o);
    if (diagnostic > 0) return diagnostic;
    if (diagnostic == 0) continue;
    std::string flag = arg, value;
    bool attached = false;
    if (!std::strncmp(arg, "--name=", 7)) {
      flag = "--name", value = arg + 7, attached = true;
    } else if ((arg[1] == 'o' || arg[1] == 'I') && arg[2] != '\0') {
      flag = std::string(arg, 2), value = arg + 2, attached = true;
    }
    std::string *field = valueOf(o, flag.c_str());
    if (field == nullptr && flag != "-I")
      return usageError("unknown option " + quoted(arg));
    if (!attached) {
      if (i + 1 >= argc)
        return usageError("option " + quoted(arg) + " needs an argument");
      value = argv[++i];
    }
    if (flag == "-I")
      o.includeDirs.push_back(value);
    else
      *field = value;
    if (flag == "-o") outputOption = true;
  }
  if (i >= argc) return usageError("no input script");
  /* An option after INPUT is a slip, not a file name, unless after --. */
  for (int j = i + 1; j < argc && !ended; j++)
    if (argv[j][0] == '-' && argv[j][1] != '\0')
      return usageError("options go before INPUT: " + quoted(argv[j]));
  o.inputs.push_back(argv[i++]);
  /* Checking only, every argument is a script to check. */
  while (o.check && i < argc) o.inputs.push_back(argv[i++]);
  if (o.inputs.size() > 1 && (!o.depfile.empty() || !o.name.empty()))
    return usageError("-MF and --name take a single INPUT");
  if (i < argc) {
    if (outputOption) return usageError("-o and OUTPUT both name the image");
    o.output = argv[i++];
  }
  if (i < argc) return usageError("unexpected argument " + quoted(argv[i]));
  if (o.output.empty() && !o.check)
    return usageError("no output: name OUTPUT, or use -o FILE or -p");
  if ((g || !o.debugMap.empty()) && o.check)
    return usageError("-p writes no image, so no debug map");
  if (g && o.debugMap.empty()) {
    if (o.output == "-")
      return usageError("-g with the image on standard output needs --debug-map FILE");
    o.debugMap = o.output + ".map";
  }
  if (o.output == "-" && !o.check && (o.verbose || o.listing))
    return usageError("-v and -l print on standard output, where the image goes");
  return -1;
}
