/* main.cpp: orvelc, the command-line host of the compiler core. */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/banner.h"
#include "orvel/orvel.h"

static void *OnLoadFile(void *, const char *name, uint32_t *size) {
  std::FILE *f = std::fopen(name, "rb");
  if (f == nullptr) return nullptr;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  /* A directory opens on some systems but has no length or bytes. */
  if (length < 0 || length > 0x7fffffffL || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  void *data = std::malloc(length ? static_cast<size_t>(length) : 1);
  /* The extra read must find the end: a directory fails it even when its
  ** length reads as 0. */
  if (data == nullptr ||
      std::fread(data, 1, static_cast<size_t>(length), f) !=
          static_cast<size_t>(length) ||
      std::fgetc(f) != EOF || std::ferror(f)) {
    std::free(data);
    std::fclose(f);
    return nullptr;
  }
  std::fclose(f);
  std::printf("Loading \"%s\" - %u bytes\n", name,
              static_cast<unsigned>(length));
  *size = static_cast<uint32_t>(length);
  return data;
}

static void OnCloseFile(void *, void *data) { std::free(data); }

static void OnError(void *, int32_t line, const char *message) {
  std::printf("Error at %d: %s\n", static_cast<int>(line), message);
}

static int writeImage(const char *path, const unsigned char *image,
                      uint32_t size) {
  std::FILE *f = std::fopen(path, "wb");
  bool ok = f != nullptr && (size == 0 || std::fwrite(image, 1, size, f) == size);
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    int reason = errno;
    std::fprintf(stderr, "Cannot write \"%s\": %s\n", path,
                 std::strerror(reason));
    return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  std::printf("%s\n  %s\n  based on %s\n", ORVEL_BANNER, ORVEL_PROJECT_URL,
              ORVEL_ENGINE_URL);
  if (argc < 3) {
    std::printf("Usage:\n\t%s input.script output\n",
                argc > 0 ? argv[0] : "orvelc");
    return 1;
  }
  callbacks.LoadFile = OnLoadFile;
  callbacks.CloseFile = OnCloseFile;
  callbacks.Error = OnError;
  uint32_t size = 0;
  unsigned char *image = CompileFile(argv[1], &size);
  int written = writeImage(argv[2], image, size);
  std::free(image);
  if (!written) return 1;
  std::printf("Compiled size %u\n", static_cast<unsigned>(size));
  return 0;
}
