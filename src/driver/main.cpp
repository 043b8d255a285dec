/* main.cpp: orvelc, the command-line host of the compiler core. Without
** options it is the two-argument program of old (everything on standard
** output, the output file always written, no warnings); with options it
** reports errors and warnings on standard error with their places and
** writes no image after a failure. */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/banner.h"
#include "driver/diagnostics.h"
#include "driver/files.h"
#include "driver/options.h"
#include "orvel/orvel.h"

/* A file the compile loaded. */
struct Loaded {
  std::string path; /* as opened */
  FileId id;
  bool known = false; /* id holds */
  bool standardInput = false;
};

static struct Host {
  Options opt;
  bool mainPending = true;    /* the next load is the main script's */
  std::string mainDir;        /* with its separator; empty for the cwd */
  std::vector<Loaded> loaded; /* in load order, once each */
  std::map<std::string, std::string> opened; /* #include name -> path */
  Diagnostics diagnostics;
  bool keepTexts = false;     /* for the source lines of diagnostics */
  bool warningFailed = false; /* -Werror made a warning an error */
} host;

/* The whole of the file `f`, or null. */
static void *readSized(std::FILE *f, uint32_t *size) {
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  /* A directory opens on some systems but has no length or bytes. */
  if (length < 0 || length > 0x7fffffffL || std::fseek(f, 0, SEEK_SET) != 0)
    return nullptr;
  size_t n = static_cast<size_t>(length);
  void *data = std::malloc(n ? n : 1);
  /* The extra read must find the end: a directory fails it even when its
  ** length reads as 0. */
  if (data == nullptr || std::fread(data, 1, n, f) != n ||
      std::fgetc(f) != EOF || std::ferror(f)) {
    std::free(data);
    return nullptr;
  }
  *size = static_cast<uint32_t>(n);
  return data;
}

/* Standard input up to its end, or null. */
static void *readStream(std::FILE *f, uint32_t *size) {
  size_t length = 0, capacity = 65536;
  char *data = static_cast<char *>(std::malloc(capacity));
  while (data != nullptr) {
    length += std::fread(data + length, 1, capacity - length, f);
    if (length < capacity) break;
    void *grown =
        capacity < 0x40000000u ? std::realloc(data, capacity * 2) : nullptr;
    if (grown == nullptr) std::free(data);
    data = static_cast<char *>(grown);
    capacity *= 2;
  }
  if (data == nullptr || std::ferror(f)) {
    std::free(data);
    return nullptr;
  }
  *size = static_cast<uint32_t>(length);
  return data;
}

static void *readFile(Loaded &file, uint32_t *size) {
  std::FILE *f = OpenByName(file.path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  file.known = StreamId(f, &file.id);
  void *data = readSized(f, size);
  std::fclose(f);
  return data;
}

#ifdef _WIN32
static const char kSeparators[] = "/\\:";
#else
static const char kSeparators[] = "/";
#endif

static std::string joinPath(const std::string &dir, const char *name) {
  bool separated = dir.empty() || std::strchr(kSeparators, dir.back());
  return dir + (separated ? "" : "/") + name;
}

/* An #include name as written (relative to the current directory); when
** that fails and -I was given, beside the main script, then in each DIR. */
static void *loadInclude(const char *name, Loaded &file, uint32_t *size) {
  file.path = name;
  void *data = readFile(file, size);
  if (data != nullptr || host.opt.includeDirs.empty() || IsAbsolute(name))
    return data;
  std::vector<std::string> dirs;
  if (!host.mainDir.empty()) dirs.push_back(host.mainDir);
  dirs.insert(dirs.end(), host.opt.includeDirs.begin(),
              host.opt.includeDirs.end());
  for (const std::string &dir : dirs) {
    file.path = joinPath(dir, name);
    if ((data = readFile(file, size)) != nullptr) return data;
  }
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
    file.path = host.opt.input;
    file.standardInput = file.path == "-";
    if (file.standardInput) {
      SetBinaryInput();
      file.known = StreamId(stdin, &file.id);
      data = readStream(stdin, size);
    } else {
      data = readFile(file, size);
    }
    shown = file.standardInput ? name : file.path.c_str();
  } else {
    data = loadInclude(name, file, size);
    if (data != nullptr) host.opened[name] = file.path;
    shown = file.path.c_str();
  }
  if (data == nullptr) return nullptr;
  if (host.keepTexts) {
    const unsigned char *bytes = static_cast<unsigned char *>(data);
    bool mark = IsUTF8(bytes, static_cast<int32_t>(*size));
    host.diagnostics.Keep(name, bytes + (mark ? 3 : 0), *size - (mark ? 3 : 0));
  }
  if (!host.opt.quiet)
    std::printf("Loading \"%s\" - %u bytes\n", shown,
                static_cast<unsigned>(*size));
  remember(file);
  return data;
}

static void OnCloseFile(void *, void *data) { std::free(data); }

static void OnError(void *, int32_t line, const char *message) {
  std::printf("Error at %d: %s\n", static_cast<int>(line), message);
}

/* An included file shows as the path it was opened by. */
static std::string shownPath(const char *name) {
  auto path = host.opened.find(name);
  return path != host.opened.end() ? path->second : name;
}

static void OnErrorAt(void *, const OrvelLocation *where, int32_t,
                      const char *message) {
  host.diagnostics.Print(where, "error", message, nullptr);
}

static void OnWarning(void *, const OrvelLocation *where, const char *name,
                      const char *message) {
  const Options &o = host.opt;
  int kind = WarningByName(name);
  if (o.noWarnings || kind == WARN_COUNT || !o.warnings[kind]) return;
  if (o.warningsFail) host.warningFailed = true;
  std::string option = (o.warningsFail ? "-Werror=" : "-W") + std::string(name);
  host.diagnostics.Print(where, o.warningsFail ? "error" : "warning", message,
                         option.c_str());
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

static void DropOutput(void *, const char *, uint32_t) {}

static void printBanner() {
  std::printf("%s\n  %s\n  based on %s\n", ORVEL_BANNER, ORVEL_PROJECT_URL,
              ORVEL_ENGINE_URL);
}

/* Whether `name` is a file that the compile loaded; then the image must
** not go there. */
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

static bool writeDepfile() {
  const Options &o = host.opt;
  std::string rule = makeEscape(!o.target.empty()   ? o.target
                                : !o.output.empty() ? o.output
                                                    : o.input) +
                     ":";
  for (const Loaded &file : host.loaded)
    if (!file.standardInput) rule += " " + makeEscape(file.path);
  rule += "\n";
  if (SaveFile(o.depfile.c_str(),
               reinterpret_cast<const unsigned char *>(rule.data()),
               static_cast<uint32_t>(rule.size())))
    return true;
  cannotWrite("orvelc: cannot write \"%s\": %s\n", o.depfile.c_str());
  return false;
}

/* After the compile in option form: the depfile, then the image, or no
** output file at all after a failure. */
static int finish(const unsigned char *image, uint32_t size) {
  const Options &o = host.opt;
  const char *output = o.output.c_str();
  if (!o.check && refused(output)) return 1;
  int status = image != nullptr ? 0 : 1;
  if (!o.depfile.empty() && !writeDepfile()) status = 1;
  if (!o.check && image != nullptr && !SaveFile(output, image, size)) {
    cannotWrite("orvelc: cannot write \"%s\": %s\n", output);
    return 1;
  }
  FileId id;
  if (!o.check && image == nullptr && Inspect(output, &id) == PATH_REGULAR &&
      !RemoveFile(output)) {
    cannotWrite("orvelc: cannot remove \"%s\": %s\n", output);
    status = 1;
  }
  if (!o.quiet) std::printf("Compiled size %u\n", static_cast<unsigned>(size));
  return status;
}

static int optionForm(int argc, char **argv) {
  Options &o = host.opt;
  int status = ParseOptions(argc, argv, o);
  if (status >= 0) return status;
  if (!o.quiet) printBanner();
  if (o.input != "-")
    host.mainDir = o.input.substr(0, o.input.find_last_of(kSeparators) + 1);
  callbacks.LoadFile = OnLoadFile;
  callbacks.CloseFile = OnCloseFile;
  callbacks.ErrorAt = OnErrorAt;
  callbacks.Warning = OnWarning;
  if (o.quiet) callbacks.Output = DropOutput;
  host.diagnostics.caret = o.caret;
  host.diagnostics.color = colorWanted(o.color);
  host.diagnostics.shown = shownPath;
  host.keepTexts = o.caret;
  const std::string name = !o.name.empty()  ? o.name
                           : o.input == "-" ? "<stdin>"
                                            : o.input;
  uint32_t size = 0;
  unsigned char *image = CompileFile(name.c_str(), &size);
  if (host.warningFailed) {
    std::free(image);
    image = nullptr;
    size = 0;
  }
  status = finish(image, size);
  std::free(image);
  return status;
}

static int plainForm(int argc, char **argv) {
  printBanner();
  if (argc < 3) {
    std::printf("Usage:\n\t%s input.script output\n",
                argc > 0 ? argv[0] : "orvelc");
    return 1;
  }
  host.opt.input = argv[1];
  callbacks.LoadFile = OnLoadFile;
  callbacks.CloseFile = OnCloseFile;
  callbacks.Error = OnError;
  uint32_t size = 0;
  unsigned char *image = CompileFile(argv[1], &size);
  int status = image != nullptr ? 0 : 1;
  /* The output file is written also after a failure: empty. */
  bool written = false;
  if (!refused(argv[2])) {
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
  return closeStdout(HasOptions(argc, argv) ? optionForm(argc, argv)
                                            : plainForm(argc, argv));
}
