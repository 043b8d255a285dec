/* main.cpp: orvel-dis, which checks a compiled script image and prints it
** as a listing. Exit status: 0 listed, 1 unreadable or malformed image,
** 2 wrong usage. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/disassembly.h"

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

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvel-dis image\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  if (!ReadFile(argv[1], bytes)) {
    int reason = errno;
    std::fprintf(stderr, "orvel-dis: cannot read \"%s\": %s\n", argv[1],
                 std::strerror(reason));
    return 1;
  }
  Image image;
  std::string error;
  if (!ReadImage(bytes.data(), bytes.size(), image, error)) {
    std::fprintf(stderr, "orvel-dis: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string listing = DisassembleImage(image);
  if (std::fwrite(listing.data(), 1, listing.size(), stdout) !=
          listing.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "orvel-dis: cannot write the listing\n");
    return 1;
  }
  return 0;
}
