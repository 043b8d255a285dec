/* main.cpp: orvel-dis, which checks a compiled script image and prints it
** as a listing; --stack adds the stack height before each instruction,
** --verify only verifies, --dot draws the control-flow graphs, -S puts the
** source lines from the debug map beside the code, --map turns offsets
** into places; --help and --version. Exit status: 0 listed or verified, 1
** unreadable, malformed or (--verify, --stack, --dot) unverified image, 2
** wrong usage. */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/cfg.h"
#include "image/image.h"
#include "image/disassembly.h"
#include "image/verify.h"
#include "orvel/debugmap.h"
#include "orvel/version.h"

// Appends to `bytes` without clearing it, and on a read error leaves there what came before the
// error. A caller that tries a second path has to clear it first, as linesOf() does.
static bool ReadFile(const char *path, std::vector<unsigned char> &bytes) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  // fread() returns 0 at the end of the file and on an error alike; only ferror() tells them
  // apart, and it has to be asked before the stream is closed.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Flushes as well as writes, because output still in the buffer can fail later, at exit, when the
// status could no longer report it.
static bool Print(const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
      std::fflush(stdout) == 0)
    return true;
  std::fprintf(stderr, "orvel-dis: cannot write the listing\n");
  return false;
}

static const char kUsage[] =
    "usage: orvel-dis [--verify | --stack | --dot | -S] image\n"
    "       orvel-dis --map map offset...\n";

static const char kHelp[] =
    "Check the compiled script image, then list it on standard output.\n"
    "\n"
    "  --verify   print only \"verified\" when it also passes the verifier\n"
    "  --stack    list it with the stack height before each instruction\n"
    "  --dot      print its control-flow graphs for Graphviz's dot, a\n"
    "             fault of an unverified image in red\n"
    "  -S         list it with the source lines from its debug map,\n"
    "             image.map, before the instructions they produced\n"
    "  --map MAP  print FILE:LINE:COLUMN and the function for each offset\n"
    "             (decimal, or hex after 0x) of the image the map is of\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n"
    "\n"
    "Exit status: 0 listed or verified, 1 unreadable, malformed or\n"
    "unverified image, 2 wrong usage.\n";

static bool cannotRead(const char *path) {
  // Taken before anything else runs, since the output call may itself change errno. The constant
  // false result lets OpenMap() report and fail in one statement.
  int reason = errno;
  std::fprintf(stderr, "orvel-dis: cannot read \"%s\": %s\n", path,
               std::strerror(reason));
  return false;
}

/* The map at `path`, read into `bytes` and opened. */
static bool OpenMap(const char *path, std::vector<unsigned char> &bytes,
                    OrvelDebugMap &map) {
  // The caller owns `bytes`, and the map is opened on a pointer into it, so both have to stay in
  // scope together for as long as the map is used.
  if (!ReadFile(path, bytes)) return cannotRead(path);
  int why = OrvelDebugMapOpen(&map, bytes.data(), bytes.size());
  if (why == ORVEL_DEBUGMAP_OK) return true;
  if (why == ORVEL_DEBUGMAP_VERSION_UNKNOWN)
    std::fprintf(stderr, "orvel-dis: %s: debug map version %u; this orvel-dis reads version %u\n",
                 path, map.version, ORVEL_DEBUGMAP_VERSION);
  else
    std::fprintf(stderr, "orvel-dis: %s: not a debug map this reader knows\n", path);
  return false;
}

static std::string PlaceText(const OrvelDebugPlace &p) {
  return std::string(p.file) + ":" + std::to_string(p.line) + ":" +
         std::to_string(p.column);
}

/* As a crash report gives it: the place, its function, the includes. */
static int Addresses(int argc, char **argv) {
  // One bad offset is reported and skipped and the others are still looked up; the status is then
  // 1. main() has made sure that argv[2] and at least one offset exist.
  std::vector<unsigned char> bytes;
  OrvelDebugMap map;
  if (!OpenMap(argv[2], bytes, map)) return 1;
  int status = 0;
  std::string out;
  for (int i = 3; i < argc; i++) {
    char *end;
    // strtoul() sets errno when the number overflows but never clears it, so an old value would
    // make a good offset look bad.
    errno = 0;
    unsigned long offset = std::strtoul(argv[i], &end, 0);
    OrvelDebugPlace place, site;
    OrvelDebugFunction f;
    // Rejects an empty argument, trailing characters, overflow and a number beyond 32 bits before
    // the cast could cut it short. The lookup comes last, so it sees only offsets that passed.
    if (*argv[i] == '\0' || *end != '\0' || errno || offset > UINT32_MAX ||
        !OrvelDebugMapLookup(&map, static_cast<uint32_t>(offset), &place)) {
      std::fprintf(stderr, "orvel-dis: %s: not an offset in the code\n", argv[i]);
      status = 1;
      continue;
    }
    out += PlaceText(place);
    if (OrvelDebugMapFunctionAt(&map, static_cast<uint32_t>(offset), &f))
      out += std::string(" in ") + f.name;
    // Climbs from the file of the place to the line that included it, then from that line's file
    // to the next, until a source has no include site.
    for (uint32_t s = place.source; OrvelDebugMapIncludedFrom(&map, s, &site);
         s = site.source)
      out += ", included from " + PlaceText(site);
    out += "\n";
  }
  return Print(out) ? status : 1;
}

/* The source lines for -S: each time the place moves to another line, that
** line, read from the file the map names (as it stands, else beside the
** map). */
struct SourceLines {
  // Borrowed from main(), as is the buffer behind it; both must outlive this object.
  const OrvelDebugMap *map;
  std::string dir;
  std::map<std::string, std::vector<std::string>> files;
  uint32_t source = UINT32_MAX, line = 0;

  // Reads each file once. A file that cannot be read is kept as an empty list, so it is not tried
  // again at every instruction. The returned reference stays valid when other files are added, as
  // std::map does not move its elements.
  const std::vector<std::string> &linesOf(const std::string &name) {
    auto it = files.find(name);
    if (it != files.end()) return it->second;
    std::vector<unsigned char> bytes;
    if (!ReadFile(name.c_str(), bytes) && !dir.empty()) {
      bytes.clear();
      ReadFile((dir + "/" + name).c_str(), bytes);
    }
    std::string text(bytes.begin(), bytes.end());
    // The mark would otherwise be printed in front of the first line's text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      // std::getline() removes only the newline, so the carriage return of a CRLF file is dropped
      // here.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return files[name] = lines;
  }

  std::string operator()(uint32_t offset) {
    OrvelDebugPlace p;
    if (!OrvelDebugMapLookup(map, offset, &p) || p.line == 0 ||
        (p.source == source && p.line == line))
      return "";
    source = p.source, line = p.line;
    const std::vector<std::string> &lines = linesOf(p.file);
    // If the file is unreadable or shorter than the map says, only "FILE:LINE:" is printed, and
    // the listing goes on.
    std::string text = p.line <= lines.size() ? " " + lines[p.line - 1] : "";
    return std::string(p.file) + ":" + std::to_string(p.line) + ":" + text + "\n";
  }
};

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("orvel-dis %s\n", ORVEL_VERSION_STRING);
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--map") == 0) return Addresses(argc, argv);
  // The mode stays empty when there is one argument, which is then taken as the image path even if
  // it starts with a dash.
  std::string mode = argc == 3 ? argv[1] : "";
  if (!(argc == 2 || (argc == 3 && (mode == "--verify" || mode == "--stack" ||
                                    mode == "--dot" || mode == "-S")))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char *path = argv[argc - 1];
  std::vector<unsigned char> bytes;
  // The comma drops cannotRead()'s false, which as an int would be exit status 0, and returns 1.
  if (!ReadFile(path, bytes)) return cannotRead(path), 1;
  Image image;
  std::string error;
  if (!ReadImage(bytes.data(), bytes.size(), image, error)) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", path, error.c_str());
    return 1;
  }
  // The plain listing does not run the verifier, so an image that parses is listed with status 0
  // even if it would not verify.
  if (mode.empty()) return Print(DisassembleImage(image)) ? 0 : 1;
  if (mode == "-S") {
    std::string mapPath = std::string(path) + ".map";
    std::vector<unsigned char> mapBytes;
    OrvelDebugMap map;
    if (!OpenMap(mapPath.c_str(), mapBytes, map)) return 1;
    // Checked before any output: offsets looked up in another image's map would put unrelated
    // source lines beside the code.
    if (!OrvelDebugMapMatches(&map, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "orvel-dis: %s: the debug map of another image\n",
                   mapPath.c_str());
      return 1;
    }
    size_t slash = mapPath.find_last_of('/');
    SourceLines lines{&map, slash == std::string::npos ? "" : mapPath.substr(0, slash), {}};
    // std::ref() passes `lines` itself and not a copy, so the file cache and the last place live
    // in this one object, which stays in scope until the listing is done.
    SourceNote note = std::ref(lines);
    return Print(DisassembleImage(image, nullptr, &note)) ? 0 : 1;
  }
  Verification verified;
  // The result is kept and not acted on at once: --stack and --dot first print what the verifier
  // found, even for a failed image, and the reason and status 1 follow.
  bool ok = VerifyCode(image, verified);
  if (mode == "--stack" && !Print(DisassembleImage(image, &verified.heights)))
    return 1;
  if (mode == "--dot" && !Print(ControlFlowDot(image, verified))) return 1;
  if (!ok) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", path, verified.why.c_str());
    return 1;
  }
  // Warnings go to standard error and leave the exit status alone.
  for (const std::string &warning : verified.warnings)
    std::fprintf(stderr, "orvel-dis: %s: warning: %s\n", path,
                 warning.c_str());
  // Print() runs only for --verify; for the other modes the && stops before it and the status is
  // 0.
  return mode == "--verify" && !Print("verified\n") ? 1 : 0;
}
