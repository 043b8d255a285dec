/* verify_fuzz.cpp: the verifier's C function on arbitrary bytes, copied to
** a block of exactly their size so that any read past them is caught. It
** must end, and agree with the reader: an image that does not read does
** not verify, and a refusal says where it went wrong. The first byte picks
** the size of the buffer for the reason, so that cutting it is covered. */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "orvel/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  uint32_t why_size = data[0] % 80;
  std::vector<unsigned char> bytes(data + 1, data + size);
  char why[80];
  std::memset(why, 'x', sizeof why);
  int verdict = OrvelVerifyImage(bytes.data(),
                                 static_cast<uint32_t>(bytes.size()), why,
                                 why_size, nullptr, nullptr);
  Image image;
  std::string error;
  bool reads = ReadImage(bytes.data(), bytes.size(), image, error);
  if (verdict != 0 && verdict != 1) std::abort();
  if (verdict == 0 && !reads) std::abort();
  if (verdict == 1 && why_size > 0) {
    size_t n = std::strlen(why);
    if (n >= why_size || std::strncmp(why, "offset ", n < 7 ? n : 7) != 0)
      std::abort();
  }
  return 0;
}
