/* main.cpp: orvel-dis, which checks a compiled script image and prints it
** as a listing; --stack adds the stack height before each instruction,
** --verify only verifies; --help and --version. Exit status: 0 listed or verified, 1 unreadable,
** malformed or (--verify, --stack) unverified image, 2 wrong usage. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/disassembly.h"
#include "image/verify.h"
#include "orvel/version.h"

// Appends the whole file to bytes. On false, bytes may already hold a part of it.
static bool ReadFile(const char *path, std::vector<unsigned char> &bytes) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  unsigned char chunk[65536];
  size_t got;
  // fread gives 0 both at the end of the file and on an error, so ferror has to tell them apart
  // before the file is closed.
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

static bool Print(const std::string &text) {
  // Output is buffered, so a full disk may show only at the flush; without it the program could
  // report success for a listing that was cut short.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
      std::fflush(stdout) == 0)
    return true;
  std::fprintf(stderr, "orvel-dis: cannot write the listing\n");
  return false;
}

static const char kUsage[] = "usage: orvel-dis [--verify | --stack] image\n";

static const char kHelp[] =
    "Check the compiled script image, then list it on standard output.\n"
    "\n"
    "  --verify   print only \"verified\" when it also passes the verifier\n"
    "  --stack    list it with the stack height before each instruction\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n"
    "\n"
    "Exit status: 0 listed or verified, 1 unreadable, malformed or\n"
    "unverified image, 2 wrong usage.\n";

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("orvel-dis %s\n", ORVEL_VERSION_STRING);
    return 0;
  }
  // With a single argument the mode stays empty and the argument is taken as the path, even if it
  // is "--stack".
  std::string mode = argc == 3 ? argv[1] : "";
  if (!(argc == 2 || (argc == 3 && (mode == "--verify" || mode == "--stack")))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char *path = argv[argc - 1];
  std::vector<unsigned char> bytes;
  if (!ReadFile(path, bytes)) {
    int reason = errno;
    std::fprintf(stderr, "orvel-dis: cannot read \"%s\": %s\n", path,
                 std::strerror(reason));
    return 1;
  }
  Image image;
  std::string error;
  // The later steps work on the decoded image, so a file that cannot be decoded ends here.
  if (!ReadImage(bytes.data(), bytes.size(), image, error)) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", path, error.c_str());
    return 1;
  }
  // The plain listing does not run the verifier, so code that would fail it is still listed with
  // status 0.
  if (mode.empty()) return Print(DisassembleImage(image)) ? 0 : 1;
  Verification verified;
  bool ok = VerifyCode(image, verified);
  // Printed before ok is tested, so that code the verifier rejects can still be studied with its
  // heights; the reason and status 1 follow.
  if (mode == "--stack" && !Print(DisassembleImage(image, &verified.heights)))
    return 1;
  if (!ok) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", path, verified.why.c_str());
    return 1;
  }
  // Warnings go to standard error and leave the exit status at 0.
  for (const std::string &warning : verified.warnings)
    std::fprintf(stderr, "orvel-dis: %s: warning: %s\n", path,
                 warning.c_str());
  return mode == "--verify" && !Print("verified\n") ? 1 : 0;
}
