/* main.cpp: orvelc, the command-line host of the compiler core. Without
** options it is the two-argument program of old (everything on standard
** output, the output file always written, no warnings); with options it
** reports errors and warnings on standard error with their places and
** writes no image after a failure. */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/banner.h"
#include "cli/diagnostics.h"
#include "cli/files.h"
#include "cli/format.h"
#include "cli/options.h"
#include "cli/report.h"
#include "orvel/orvel.h"
#include "support/includepath.h"

/* A file the compile loaded. */
struct Loaded {
  std::string path; /* as opened */
  FileId id;
  bool known = false; /* id holds */
  bool standardInput = false;
};

static struct Host {
  Options opt;
  std::string input;          /* of the compile under way */
  bool mainPending = true;    /* the next load is the main script's */
  std::string mainDir;        /* with its separator; empty for the cwd */
  std::vector<Loaded> loaded; /* in load order, once each */
  std::string found;          /* what ResolveInclude last returned */
  std::string whyNot;         /* why the last load failed, for its error */
  Diagnostics diagnostics;
  Report report{diagnostics}; /* -fdiagnostics-format=json or sarif */
  bool warningFailed = false; /* -Werror made a warning an error */
  int shownErrors = 0;        /* of this compile, warnings made errors too */
  bool stopped = false;       /* -fmax-errors or -Wfatal-errors: show no more */
  bool lastShown = false;     /* the last error or warning was shown: its
                              ** notes are too */
  bool anyShown = false;      /* of every compile of this run */
  OrvelCompiler *compiler = nullptr;
} host;

/* Every block loaded has two bytes more, for the scanner to read it in
** place (ORVEL_LOADS_WRITABLE). */
enum : size_t { kSpare = 2 };

/* Every way memory runs out in orvelc ends here, the core's included (it
** calls the new handler): one message, and no output file written. */
[[noreturn]] static void outOfMemory() {
  std::fputs("orvelc: out of memory\n", stderr);
  std::_Exit(1);
}

/* Standard input up to its end, or null with errno set. */
static void *readStream(std::FILE *f, uint32_t *size) {
  size_t length = 0, capacity = 65536;
  const size_t most = size_t{ORVEL_MAX_INPUT} + kSpare + 1;
  char *data = static_cast<char *>(std::malloc(capacity));
  if (data == nullptr) outOfMemory();
  for (;;) {
    length += std::fread(data + length, 1, capacity - kSpare - length, f);
    if (length < capacity - kSpare) break;
    if (length > ORVEL_MAX_INPUT) {
      std::free(data);
      errno = EFBIG;
      return nullptr;
    }
    capacity = std::min(capacity * 2, most);
    data = static_cast<char *>(std::realloc(data, capacity));
    if (data == nullptr) outOfMemory();
  }
  if (std::ferror(f)) {
    int reason = errno;
    std::free(data);
    errno = reason;
    return nullptr;
  }
  *size = static_cast<uint32_t>(length);
  return data;
}

/* The file's bytes, or null with the reason in host.whyNot. */
static void *readFile(Loaded &file, uint32_t *size) {
  const char *why = nullptr;
  void *data = ReadRegular(file.path.c_str(), ORVEL_MAX_INPUT, kSpare, size,
                           &file.id, &file.known, &why);
  if (data == nullptr && errno == ENOMEM) outOfMemory();
  if (data == nullptr) host.whyNot = why;
  return data;
}

static bool present(const std::string &path) {
  FileId id;
  return Inspect(path.c_str(), &id) != PATH_MISSING;
}

/* The option form's include search; the two-argument form opens every
** name as written. */
static const char *OnResolveInclude(void *, const char *name,
                                    const char *includer) {
  std::string here = includer ? DirectoryOf(includer) : host.mainDir;
  host.found = FindInclude(name, here, host.mainDir, host.opt.includeDirs,
                           present);
  if (!host.found.empty()) return host.found.c_str();
  host.whyNot = std::strerror(ENOENT);
  return nullptr;
}

static void remember(const Loaded &file) {
  for (const Loaded &seen : host.loaded)
    if (file.known && seen.known ? seen.id == file.id : seen.path == file.path)
      return;
  host.loaded.push_back(file);
}

static void *OnLoadFile(void *, const char *name, uint32_t *size) {
  Loaded file;
  void *data;
  const char *shown;
  if (host.mainPending) {
    host.mainPending = false;
    file.path = host.input;
    file.standardInput = file.path == "-";
    if (file.standardInput) {
      SetBinary(stdin);
      file.known = StreamId(stdin, &file.id);
      data = readStream(stdin, size);
      if (data == nullptr) host.whyNot = std::strerror(errno ? errno : EIO);
    } else {
      data = readFile(file, size);
    }
    shown = file.standardInput ? name : file.path.c_str();
  } else {
    file.path = name;
    data = readFile(file, size);
    shown = name;
  }
  if (data == nullptr) return nullptr;
  if (host.diagnostics.caret) {
    const unsigned char *bytes = static_cast<unsigned char *>(data);
    bool mark = IsUTF8(bytes, static_cast<int32_t>(*size));
    host.diagnostics.Keep(name, data, bytes + (mark ? 3 : 0),
                          *size - (mark ? 3 : 0));
  }
  if (host.opt.diagnosticsFormat != Format::Text)
    host.report.Loaded(name, *size);
  if (host.opt.verbose)
    std::printf("Loading \"%s\" - %u bytes\n", shown,
                static_cast<unsigned>(*size));
  remember(file);
  return data;
}

/* A block kept for caret lines lives until the compile's end: an error of
** a later pass may quote an include that the scanner is done with. */
static void OnCloseFile(void *, void *data) {
  if (!host.diagnostics.caret) std::free(data);
}

static void OnError(void *, int32_t line, const char *message) {
  std::printf("Error at %d: %s\n", static_cast<int>(line), message);
}

/* The error that follows a failed load is about it. */
static std::string withReason(const char *message) {
  std::string text = message;
  if (host.whyNot.empty()) return text;
  if (!text.empty() && text.back() == '.') text.pop_back();
  text += ": " + host.whyNot;
  host.whyNot.clear();
  return text;
}

/* Past the limit, gcc's last line; nothing more of this compile shows. */
static void countError() {
  const Options &o = host.opt;
  host.shownErrors++;
  if (o.fatalErrors || (o.maxErrors > 0 && host.shownErrors >= o.maxErrors))
    host.stopped = true;
}

static std::string stopText() {
  const Options &o = host.opt;
  return o.fatalErrors ? "compilation terminated due to -Wfatal-errors."
                       : "compilation terminated due to -fmax-errors=" +
                             std::to_string(o.maxErrors) + ".";
}

static std::string unrecognized(const std::string &arg) {
  return "unrecognized command-line option '" + arg +
         "' may have been intended to silence earlier diagnostics";
}

/* An error or a warning, as text or into the document. */
static void show(const OrvelLocation *where, bool error, int warning,
                 const char *message) {
  host.anyShown = true;
  if (host.opt.diagnosticsFormat != Format::Text) {
    host.report.Add(where, error, warning, message);
    return;
  }
  std::string option;
  if (warning < WARN_COUNT) option = WarningOption(warning, error);
  host.diagnostics.Print(where, error ? "error" : "warning", message,
                         option.empty() ? nullptr : option.c_str());
}

/* A file that could not be opened gets the reason. */
static void OnErrorAt(void *, const OrvelLocation *where, int32_t,
                      const char *text) {
  std::string message = withReason(text);
  host.lastShown = !host.stopped;
  if (host.stopped) return;
  show(where, true, WARN_COUNT, message.c_str());
  countError();
}

static void OnWarning(void *, const OrvelLocation *where, const char *name,
                      const char *message) {
  const Options &o = host.opt;
  int kind = WarningByName(name);
  host.lastShown = false;
  if (o.noWarnings || kind == WARN_COUNT || !o.warnings[kind]) return;
  bool error = WarningIsError(o, kind);
  if (error) host.warningFailed = true;
  if (host.stopped) return;
  host.lastShown = true;
  show(where, error, kind, message);
  if (error) countError();
}

/* A note goes with what it follows: a warning not shown has none. The
** limit's line comes after the notes of the last error shown. */
static void OnNote(void *, const OrvelLocation *where, const char *kind,
                   const char *message) {
  if (!host.lastShown) return;
  if (host.opt.diagnosticsFormat != Format::Text)
    host.report.Note(where, kind, message);
  else if (!std::strcmp(kind, "note"))
    host.diagnostics.Print(where, "note", message, nullptr);
  else if (!std::strcmp(kind, "replace"))
    host.diagnostics.Suggest(where, message);
  else
    host.diagnostics.FixIt(where, message);
}

/* --color=auto: standard error is a terminal that shows colours, and
** NO_COLOR is not set. */
static bool colorWanted(Color color) {
  if (color != Color::Auto) return color == Color::Always;
  const char *no = std::getenv("NO_COLOR");
  if (no != nullptr && no[0] != '\0') return false;
#ifndef _WIN32
  const char *term = std::getenv("TERM");
  if (term == nullptr || !std::strcmp(term, "dumb")) return false;
#endif
  return IsTerminal(stderr);
}

static void printBanner() {
  std::printf("%s\n  %s\n  based on %s\n", ORVEL_BANNER, ORVEL_PROJECT_URL,
              ORVEL_ENGINE_URL);
}

/* Whether `name` is a file that the compile loaded; then neither the image
** nor the depfile may go there. */
static bool refused(const char *name) {
  FileId id;
  if (Inspect(name, &id) == PATH_MISSING) return false;
  for (const Loaded &file : host.loaded)
    if (file.known && file.id == id) {
      std::fprintf(stderr,
                   "orvelc: output \"%s\" is an input of this compile\n", name);
      return true;
    }
  return false;
}

/* Whether `line`, up to its line end, is one rule: one target (blanks in
** it escaped), a colon, names; it goes on past a line end after a
** backslash. */
static bool isOneRule(const std::string &line) {
  size_t colon = 0;
  while ((colon = line.find(':', colon)) != std::string::npos &&
         line[colon + 1] != ' ' && line[colon + 1] != '\n')
    colon++;
  if (colon == 0 || colon == std::string::npos) return false;
  for (size_t i = 0; i < colon; i++)
    if ((line[i] == ' ' || line[i] == '\t' || line[i] == '\n') &&
        (i == 0 || line[i - 1] != '\\'))
      return false;
  return true;
}

/* Whether `text` is what writeDepfile writes: rules, with -MP an empty
** line before each further one. */
static bool isRule(const std::string &text) {
  if (text.empty() || text.back() != '\n' ||
      text.find('\0') != std::string::npos)
    return false;
  bool any = false;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    while (end != std::string::npos && end > start && text[end - 1] == '\\')
      end = text.find('\n', end + 1);
    if (end == std::string::npos) return false;
    std::string line = text.substr(start, end + 1 - start);
    if (line == "\n" && any) continue;
    if (!isOneRule(line)) return false;
    any = true;
  }
  return any;
}

/* Whether orvelc may replace or remove `name`: it is missing, not a
** regular file (a device is written in place), empty, or what orvelc
** writes there: an image, or a dependency rule. Anything else may be a
** source that a failed compile never reached; it is left alone. */
static bool replaceable(const char *name, bool rule) {
  FileId id;
  if (Inspect(name, &id) != PATH_REGULAR) return true;
  /* Larger than any rule orvelc writes for the deepest includes. */
  const size_t ruleMost = size_t(1) << 24;
  std::string start = ReadStart(name, rule ? ruleMost : 8);
  static const char image[] = "\xDE\xAD\xC0\xDE\x02\x01\x00\x00";
  bool ok = start.empty() ||
            (rule ? start.size() < ruleMost && isRule(start)
                  : start == std::string(image, 8));
  if (!ok)
    std::fprintf(stderr,
                 "orvelc: output \"%s\" exists and is not %s: left as it is\n",
                 name, rule ? "a dependency rule" : "an image");
  return ok;
}

static void cannotWrite(const char *format, const char *name) {
  int reason = errno;
  std::fprintf(stderr, format, name, std::strerror(reason));
}

/* A path for a Makefile rule: make reads a blank or tab as a separator,
** "$" as a variable and "#" as a comment, unless escaped. */
static std::string makeEscape(const std::string &path) {
  std::string out;
  size_t backslashes = 0;
  for (char c : path) {
    if (c == ' ' || c == '\t')
      out.append(backslashes + 1, '\\');
    else if (c == '$')
      out += '$';
    else if (c == '#')
      out += '\\';
    out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

/* -MD: beside the image, its name with ".d" for its suffix; beside the
** script when no image file is named. */
static std::string depfileName() {
  const Options &o = host.opt;
  if (!o.depfile.empty()) return o.depfile;
  if (!o.depfileBeside) return std::string();
  std::string base = !o.check && !o.output.empty() && o.output != "-"
                         ? o.output
                         : host.input == "-" ? std::string("stdin")
                                             : host.input;
  size_t slash = base.find_last_of("/\\");
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    base.erase(dot);
  return base + ".d";
}

static bool writeDepfile(const std::string &depfile) {
  const Options &o = host.opt;
  const std::string &target = !o.target.empty() ? o.target
                              : !o.output.empty() && o.output != "-"
                                  ? o.output
                                  : host.input;
  std::string rule = makeEscape(target) + ":";
  for (const Loaded &file : host.loaded)
    if (!file.standardInput) rule += " " + makeEscape(file.path);
  rule += "\n";
  /* -MP: a file that is gone then makes nothing fail; the main script
  ** (the first loaded) keeps its rule. */
  if (o.phonyTargets)
    for (size_t i = 1; i < host.loaded.size(); i++)
      if (!host.loaded[i].standardInput)
        rule += "\n" + makeEscape(host.loaded[i].path) + ":\n";
  if (SaveFile(depfile.c_str(),
               reinterpret_cast<const unsigned char *>(rule.data()),
               static_cast<uint32_t>(rule.size())))
    return true;
  cannotWrite("orvelc: cannot write \"%s\": %s\n", depfile.c_str());
  return false;
}

/* After the compile in option form: the depfile, then the image, or no
** output file at all after a failure. */
static int finish(const unsigned char *image, uint32_t size,
                  const unsigned char *map, uint32_t mapSize) {
  const Options &o = host.opt;
  const char *output = o.output.c_str();
  bool toFile = !o.check && o.output != "-";
  const std::string depfile = depfileName();
  if ((toFile && refused(output)) ||
      (!depfile.empty() && refused(depfile.c_str())) ||
      (toFile && !replaceable(output, false)) ||
      (!depfile.empty() && !replaceable(depfile.c_str(), true)) ||
      (!o.debugMap.empty() && refused(o.debugMap.c_str())))
    return 1;
  int status = image != nullptr ? 0 : 1;
  if (!depfile.empty() && !writeDepfile(depfile)) status = 1;
  if (!o.check && !toFile && image != nullptr) {
    SetBinary(stdout);
    std::fwrite(image, 1, size, stdout); /* closeStdout tells a failure */
  }
  if (toFile && image != nullptr && !SaveFile(output, image, size)) {
    cannotWrite("orvelc: cannot write \"%s\": %s\n", output);
    return 1;
  }
  const char *mapFile = o.debugMap.c_str();
  if (map != nullptr && !SaveFile(mapFile, map, mapSize)) {
    cannotWrite("orvelc: cannot write \"%s\": %s\n", mapFile);
    return 1;
  }
  /* No image, no map: a stale one would describe another image. */
  FileId id;
  for (const char *stale : {toFile ? output : "", map ? "" : mapFile})
    if (image == nullptr && *stale && Inspect(stale, &id) == PATH_REGULAR &&
        !RemoveFile(stale)) {
      cannotWrite("orvelc: cannot remove \"%s\": %s\n", stale);
      status = 1;
    }
  if (o.verbose)
    std::printf("Compiled size %u\n", static_cast<unsigned>(size));
  return status;
}

/* The compile's document, one line on standard error; gcc's rule for
** an unknown -Wno- holds for each, as each is a compile of its own. */
static void writeReport() {
  Report &r = host.report;
  if (host.stopped) r.Notice(true, stopText());
  if (!r.Empty())
    for (const std::string &arg : host.opt.unknownNo)
      r.Notice(false, unrecognized(arg));
  bool json = host.opt.diagnosticsFormat == Format::Json;
  std::string text = (json ? r.Json() : r.Sarif()) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

/* One INPUT, from a fresh start. */
static int compileOne(const std::string &input) {
  const Options &o = host.opt;
  host.input = input;
  host.mainPending = true;
  host.loaded.clear();
  host.mainDir = input == "-" ? "" : DirectoryOf(input);
  const std::string name = !o.name.empty() ? o.name
                           : input == "-"  ? "<stdin>"
                                           : input;
  uint32_t size = 0;
  host.diagnostics.Reset();
  host.report.Reset();
  host.warningFailed = false;
  host.shownErrors = 0;
  host.stopped = host.lastShown = false;
  unsigned char *image = OrvelCompileFile(host.compiler, name.c_str(), &size);
  host.diagnostics.Reset();
  if (o.diagnosticsFormat == Format::Text) {
    if (host.stopped) std::fprintf(stderr, "%s\n", stopText().c_str());
  } else {
    writeReport();
  }
  if (host.warningFailed) {
    std::free(image);
    image = nullptr;
    size = 0;
  }
  uint32_t mapSize = 0;
  unsigned char *map = OrvelTakeDebugMap(host.compiler, &mapSize);
  if (image == nullptr) {
    std::free(map);
    map = nullptr;
  }
  int status = finish(image, size, map, mapSize);
  std::free(image);
  std::free(map);
  return status;
}

static int optionForm(int argc, char **argv) {
  Options &o = host.opt;
  int status = ParseOptions(argc, argv, o);
  if (status >= 0) return status;
  /* The documents show no source line, but take columns and tokens from
  ** the texts. */
  host.diagnostics.caret = o.caret || o.diagnosticsFormat != Format::Text;
  host.diagnostics.color = colorWanted(o.color);
  if (o.format) return FormatInputs(o, host.diagnostics);
  if (o.verbose) printBanner();
  OrvelCallbacks cb = {};
  cb.LoadFile = OnLoadFile;
  cb.CloseFile = OnCloseFile;
  cb.ErrorAt = OnErrorAt;
  cb.ResolveInclude = OnResolveInclude;
  /* A host without Warning makes the core skip the warnings pass and the
  ** scanner's checks: under -w nothing would be shown nor fail. */
  bool anyWarning = std::find(o.warnings.begin(), o.warnings.end(), true) !=
                    o.warnings.end();
  cb.Warning = !o.noWarnings && anyWarning ? OnWarning : nullptr;
  OrvelSetCallbacks(host.compiler, &cb, nullptr);
  OrvelSetNotes(host.compiler, OnNote);
  /* Without -l nobody reads the listing: it is not even made. */
  OrvelSetOptions(host.compiler, ORVEL_LOADS_WRITABLE |
                                     (o.listing ? 0 : ORVEL_NO_LISTING) |
                                     (o.debugMap.empty() ? 0 : ORVEL_DEBUG_MAP));
  status = 0;
  for (const std::string &input : o.inputs)
    status = std::max(status, compileOne(input));
  /* gcc's rule: an unknown -Wno- is named only when it might have been
  ** meant to silence something shown. */
  if (host.anyShown && o.diagnosticsFormat == Format::Text)
    for (const std::string &arg : o.unknownNo)
      std::fprintf(stderr, "orvelc: note: %s\n", unrecognized(arg).c_str());
  return status;
}

static int plainForm(int argc, char **argv) {
  printBanner();
  if (argc < 3) {
    std::printf("Usage:\n\t%s input.script output\n",
                argc > 0 ? argv[0] : "orvelc");
    return 1;
  }
  host.input = argv[1];
  host.opt.verbose = true;
  /* Its errors have no caret lines: it keeps no text for them. */
  host.diagnostics.caret = false;
  OrvelCallbacks cb = {};
  cb.LoadFile = OnLoadFile;
  cb.CloseFile = OnCloseFile;
  cb.Error = OnError;
  OrvelSetCallbacks(host.compiler, &cb, nullptr);
  OrvelSetOptions(host.compiler, ORVEL_LOADS_WRITABLE);
  uint32_t size = 0;
  unsigned char *image = OrvelCompileFile(host.compiler, argv[1], &size);
  int status = image != nullptr ? 0 : 1;
  /* The output file is written also after a failure: empty. */
  bool written = false;
  if (!refused(argv[2]) && replaceable(argv[2], false)) {
    written = SaveFile(argv[2], image, size);
    if (!written) cannotWrite("Cannot write \"%s\": %s\n", argv[2]);
  }
  std::free(image);
  if (!written) return 1;
  std::printf("Compiled size %u\n", static_cast<unsigned>(size));
  return status;
}

/* A listing that did not reach its reader is a failure, even with the
** image written. */
static int closeStdout(int status) {
  errno = 0;
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  int reason = errno;
  if (std::fclose(stdout) != 0 && !failed) failed = true, reason = errno;
  if (!failed) return status;
  std::fprintf(stderr, "orvelc: cannot write standard output: %s\n",
               std::strerror(reason != 0 ? reason : EIO));
  return 1;
}

int main(int argc, char **argv) {
  ReserveStandardStreams();
  std::set_new_handler(outOfMemory);
  host.compiler = OrvelNewCompiler();
  if (host.compiler == nullptr) outOfMemory();
  int status = HasOptions(argc, argv) ? optionForm(argc, argv)
                                      : plainForm(argc, argv);
  OrvelFreeCompiler(host.compiler);
  return closeStdout(status);
}
