/* The arena: blocks, the count of blocks no release has had, and, in the
** sanitised build, which bytes the sanitizer lets the program touch. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/asan.h"
#include "support/memory.h"

#ifdef ORVEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(Arena, BlocksAreAlignedApartAndCounted) {
  ReleaseAll();
  std::vector<char *> blocks;
  /* 0 and odd sizes, one past a chunk's worth, and one of a chunk of its
  ** own (more than 64 KiB). */
  for (uint32_t size : {0u, 1u, 7u, 8u, 13u, 100u, 70000u, 3u})
    blocks.push_back(static_cast<char *>(Malloc(size)));
  for (int i = 0; i < 40000; i++)
    blocks.push_back(static_cast<char *>(Malloc(60)));
  EXPECT_EQ(LiveBlocks(), blocks.size());
  for (size_t i = 0; i < blocks.size(); i++) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 8, 0u);
    for (size_t j = 0; j < i && i < 8; j++) EXPECT_NE(blocks[i], blocks[j]);
  }
  std::memset(blocks[6], 'x', 70000);
  std::memset(blocks.back(), 'y', 60);
  EXPECT_EQ(blocks[6][69999], 'x');
  Free(blocks[1]);
  Free(nullptr);
  EXPECT_EQ(LiveBlocks(), blocks.size() - 1);
  ReleaseAll();
  EXPECT_EQ(LiveBlocks(), 0u);
  /* The kept chunk serves again from its start. */
  EXPECT_NE(Malloc(8), nullptr);
  EXPECT_EQ(LiveBlocks(), 1u);
  ReleaseAll();
}

#ifdef ORVEL_ASAN

bool poisoned(const void *p) { return __asan_address_is_poisoned(p) != 0; }

/* The bytes of a block are open; the rest of its last word, the red zone
** in front of the next block and the chunk's unused room are not. */
TEST(Arena, OnlyBlocksInUseCanBeTouched) {
  ReleaseAll();
  for (uint32_t size : {1u, 5u, 8u, 100u, 70000u}) {
    char *a = static_cast<char *>(Malloc(size));
    char *b = static_cast<char *>(Malloc(16));
    EXPECT_FALSE(poisoned(a));
    EXPECT_FALSE(poisoned(a + size - 1)) << size;
    EXPECT_TRUE(poisoned(a + size)) << size;
    EXPECT_TRUE(poisoned(a - 1)) << size;
    EXPECT_TRUE(poisoned(b - 1)) << size;
    EXPECT_TRUE(poisoned(b + 16)) << size;
    Free(a);
    EXPECT_TRUE(poisoned(a)) << size;
    EXPECT_FALSE(poisoned(b));
  }
  char *kept = static_cast<char *>(Malloc(32));
  ReleaseAll();
  EXPECT_TRUE(poisoned(kept));
}

using ArenaDeathTest = testing::Test;

TEST_F(ArenaDeathTest, UseAfterReleaseAndDoubleFreeStop) {
  EXPECT_DEATH(
      {
        char *p = static_cast<char *>(Malloc(16));
        ReleaseAll();
        p[3] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        void *p = Malloc(16);
        Free(p);
        Free(p);
      },
      "block released twice");
}

#endif

}  // namespace
