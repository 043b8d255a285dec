/* index.cpp: what the index costs a compile. Compiles SCRIPT RUNS times
** without an index and RUNS times with one, alternately, and prints the
** median of each.
**
**     bench_index SCRIPT [RUNS]      (RUNS defaults to 50) */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orvel/index.h"
#include "orvel/orvel.h"

// Swallows the listing, so that the time to write it out stays out of the figures.
static void quiet(void *, const char *, uint32_t) {}

// Milliseconds on a monotonic clock for one compile, with handing over the index and freeing the
// image counted in.
static double compile(const std::string &text, OrvelIndex *index) {
  auto start = std::chrono::steady_clock::now();
  // A compile uses the request up, so it is made again before each one; null asks for no index.
  OrvelIndexNextCompile(index);
  std::free(CompileBuffer(reinterpret_cast<const unsigned char *>(text.data()),
                          "bench.script", static_cast<int32_t>(text.size()),
                          nullptr));
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start).count();
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // With an even count this is the upper of the two middle values: for 50 runs, v[25], the 26th
  // smallest.
  return v[v.size() / 2];
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCRIPT [RUNS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  int runs = argc > 2 ? std::atoi(argv[2]) : 50;
  callbacks.Output = quiet;
  OrvelIndex *index = OrvelNewIndex();
  std::vector<double> without, with;
  // Alternating spreads a drift in machine speed over both series.
  for (int i = 0; i < runs; i++) {
    without.push_back(compile(text, nullptr));
    with.push_back(compile(text, index));
  }
  // Each indexed compile empties the index first, so these counts describe the last run, not a sum
  // over all.
  int32_t uses = 0, tokens = 0;
  OrvelIndexUses(index, &uses);
  OrvelIndexTokens(index, &tokens);
  double a = median(without), b = median(with);
  // Medians of 10 ms and 11 ms give (11 / 10 - 1) * 100, shown as +10.0 %.
  std::printf("%zu bytes, %d runs: without an index %.2f ms, with one %.2f ms "
              "(+%.1f %%; %d uses, %d tokens)\n",
              text.size(), runs, a, b, (b / a - 1) * 100, uses, tokens);
  OrvelFreeIndex(index);
  return 0;
}
