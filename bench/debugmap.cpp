/* debugmap.cpp: what opening a debug map and looking offsets up in it
** cost a runtime. Opens MAP RUNS times, then looks up every instruction
** start's worth of offsets (one in four of the code's, in a scrambled
** order) RUNS times, and prints the median of each.
**
**     bench_debugmap MAP [RUNS]      (RUNS defaults to 11) */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "orvel/debugmap.h"

using Clock = std::chrono::steady_clock;

static double since(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MAP [RUNS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 11);
  OrvelDebugMap m;
  int why = OrvelDebugMapOpen(&m, bytes.data(), bytes.size());
  if (why != ORVEL_DEBUGMAP_OK) {
    std::fprintf(stderr, "%s: refused (%d)\n", argv[1], why);
    return 1;
  }
  std::vector<double> open, look;
  for (int i = 0; i < runs; i++) {
    Clock::time_point start = Clock::now();
    OrvelDebugMapOpen(&m, bytes.data(), bytes.size());
    open.push_back(since(start));
  }
  /* A fixed scramble, so that no look-up finds the last one's block warm. */
  std::vector<uint32_t> offsets;
  for (uint32_t at = m.code_start; at < m.code_end; at += 4) offsets.push_back(at);
  uint64_t seed = 88172645463325252u;
  for (size_t i = offsets.size(); i > 1; i--) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    std::swap(offsets[i - 1], offsets[seed % i]);
  }
  uint64_t sum = 0; /* so that the look-ups are not optimised away */
  for (int i = 0; i < runs; i++) {
    Clock::time_point start = Clock::now();
    for (uint32_t at : offsets) {
      OrvelDebugPlace p;
      if (OrvelDebugMapLookup(&m, at, &p)) sum += p.line + p.column;
    }
    look.push_back(since(start) / static_cast<double>(offsets.size()));
  }
  std::printf("%zu bytes, %u ranges, %d runs: open %.2f ms, look-up %.1f ns "
              "(%zu offsets; %llu)\n",
              bytes.size(), m.range_count, runs, median(open) / 1e6, median(look),
              offsets.size(), static_cast<unsigned long long>(sum % 1000));
  return 0;
}
