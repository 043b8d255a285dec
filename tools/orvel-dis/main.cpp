/* main.cpp: orvel-dis, which checks a compiled script image and prints it
** as a listing; --stack adds the stack height before each instruction,
** --verify only verifies. Exit status: 0 listed or verified, 1 unreadable,
** malformed or (--verify, --stack) unverified image, 2 wrong usage. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/disassembly.h"
#include "image/verify.h"

static bool ReadFile(const char *path, std::vector<unsigned char> &bytes) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

static bool Print(const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
      std::fflush(stdout) == 0)
    return true;
  std::fprintf(stderr, "orvel-dis: cannot write the listing\n");
  return false;
}

int main(int argc, char **argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (!(argc == 2 || (argc == 3 && (mode == "--verify" || mode == "--stack")))) {
    std::fprintf(stderr, "usage: orvel-dis [--verify | --stack] image\n");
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
  if (!ReadImage(bytes.data(), bytes.size(), image, error)) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", path, error.c_str());
    return 1;
  }
  if (mode.empty()) return Print(DisassembleImage(image)) ? 0 : 1;
  Verification verified;
  bool ok = VerifyCode(image, verified);
  if (mode == "--stack" && !Print(DisassembleImage(image, &verified.heights)))
    return 1;
  if (!ok) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", path, verified.why.c_str());
    return 1;
  }
  for (const std::string &warning : verified.warnings)
    std::fprintf(stderr, "orvel-dis: %s: warning: %s\n", path,
                 warning.c_str());
  return mode == "--verify" && !Print("verified\n") ? 1 : 0;
}
