/* The arena: blocks, the count of blocks no release has had, and, in the
** sanitised build, which bytes the sanitizer lets the program touch. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/asan.h"
#include "support/host.h"
#include "support/memory.h"
#include "support/nameindex.h"

#ifdef ORVEL_ASAN
#include <sanitizer/asan_interface.h>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(ORVEL_ASAN) || defined(__GLIBC__)
/* Bytes the program holds from the system allocator. */
size_t heapBytes() {
#ifdef ORVEL_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

/* A block of a chunk of its own goes back to the system at FreeSized, from
** the middle, the newest and the oldest place in the list of chunks; the
** blocks around it keep their bytes. */
TEST(Arena, FreeSizedGivesBackABlockWithAChunkOfItsOwn) {
  ReleaseAll(&C->arena);
  const uint32_t big = 1u << 20;
  char *a = static_cast<char *>(Malloc(&C->arena, big));
  char *b = static_cast<char *>(Malloc(&C->arena, big));
  char *small = static_cast<char *>(Malloc(&C->arena, 100));
  char *c = static_cast<char *>(Malloc(&C->arena, big));
  std::memset(a, 1, big);
  std::memset(b, 2, big);
  std::memset(small, 4, 100);
  std::memset(c, 3, big);
  uint64_t live = LiveBlocks(&C->arena);
  size_t held = heapBytes();
  FreeSized(&C->arena, b, big);
  EXPECT_EQ(LiveBlocks(&C->arena), live - 1);
  EXPECT_LE(heapBytes(), held - big);
  held = heapBytes();
  FreeSized(&C->arena, small, 100); /* stays in its chunk */
  EXPECT_EQ(heapBytes(), held);
  EXPECT_EQ(a[big - 1], 1);
  EXPECT_EQ(c[0], 3);
  FreeSized(&C->arena, c, big);
  FreeSized(&C->arena, a, big);
  EXPECT_EQ(LiveBlocks(&C->arena), live - 4);
  EXPECT_LE(heapBytes(), held - 2 * size_t(big));
  ReleaseAll(&C->arena);
  EXPECT_EQ(LiveBlocks(&C->arena), 0u);
}

/* 5000 names take 16384 slots of 16 bytes, 256 KiB: every smaller array
** went back as the index grew, the ones of chunks of their own to the
** system. */
TEST(Arena, GrownNameIndexKeepsOnlyItsLastArray) {
  ReleaseAll(&C->arena);
  std::vector<std::string> names;
  for (int i = 0; i < 5000; i++) names.push_back("n" + std::to_string(i));
  /* The arena's chunk, a full one past the small first, is no part of the
  ** index: it has room for every array of 64 KiB or less. */
  for (int i = 0; i < 3; i++) Free(&C->arena, Malloc(&C->arena, 60000));
  size_t held = heapBytes();
  NameIndex<int32_t> index;
  initNameIndex(&index);
  for (int i = 0; i < 5000; i++)
    addName(&C->arena, &index, names[i].c_str(), NameHash(names[i].c_str()), i);
  ASSERT_EQ(index.capacity, 16384u);
  ASSERT_EQ(sizeof(NameIndex<int32_t>::Slot), 16u);
  EXPECT_EQ(LiveBlocks(&C->arena), 1u);
  EXPECT_LT(heapBytes(), held + 2 * 16384 * 16);
  EXPECT_EQ(*findName(&index, "n4999", NameHash("n4999")), 4999);
  freeNameIndex(&C->arena, &index);
  EXPECT_EQ(LiveBlocks(&C->arena), 0u);
  ReleaseAll(&C->arena);
}

/* A compile that outgrew the small first chunk leaves its full chunk for
** the next one: the same work again takes nothing more from the system. */
TEST(Arena, TheLastChunkServesTheNextCompile) {
  for (int round = 0; round < 3; round++) {
    ReleaseAll(&C->arena);
    size_t held = heapBytes();
    for (int i = 0; i < 4000; i++) Malloc(&C->arena, 60); /* 240 KB */
    for (int i = 0; i < 1000; i++) MallocApart(&C->arena, 24);
    if (round > 0) {
      EXPECT_EQ(heapBytes(), held) << round;
    }
  }
  ReleaseAll(&C->arena);
}

/* A compile gives back what its length made it take: after two million
** statements, whose tree, stacks and image take far more, the heap holds
** no more than the arena's kept chunks beyond what a one-line compile
** leaves. */
TEST(Arena, ALongCompileKeepsNothingOfItsLength) {
  TestHost host;
  host.takeOutput(false);
  host.compile("var x = 1;");
  ASSERT_TRUE(host.ok);
  const size_t before = heapBytes();
  {
    std::string source = "var x;\n";
    for (int i = 0; i < 2000000; i++) source += "x = 1;\n";
    host.compile(source);
    ASSERT_TRUE(host.ok);
    std::vector<unsigned char>().swap(host.image);
  }
  host.compile("var x = 1;");
  EXPECT_LT(heapBytes(), before + (size_t(12) << 20));
}
#endif

TEST(Arena, BlocksAreAlignedApartAndCounted) {
  ReleaseAll(&C->arena);
  std::vector<char *> blocks;
  /* 0 and odd sizes, one past a chunk's worth, and one of a chunk of its
  ** own (more than 64 KiB). */
  for (uint32_t size : {0u, 1u, 7u, 8u, 13u, 100u, 70000u, 3u})
    blocks.push_back(static_cast<char *>(Malloc(&C->arena, size)));
  for (int i = 0; i < 40000; i++)
    blocks.push_back(static_cast<char *>(Malloc(&C->arena, 60)));
  EXPECT_EQ(LiveBlocks(&C->arena), blocks.size());
  for (size_t i = 0; i < blocks.size(); i++) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 8, 0u);
    for (size_t j = 0; j < i && i < 8; j++) EXPECT_NE(blocks[i], blocks[j]);
  }
  std::memset(blocks[6], 'x', 70000);
  std::memset(blocks.back(), 'y', 60);
  EXPECT_EQ(blocks[6][69999], 'x');
  Free(&C->arena, blocks[1]);
  Free(&C->arena, nullptr);
  EXPECT_EQ(LiveBlocks(&C->arena), blocks.size() - 1);
  ReleaseAll(&C->arena);
  EXPECT_EQ(LiveBlocks(&C->arena), 0u);
  /* The kept chunk serves again from its start. */
  EXPECT_NE(Malloc(&C->arena, 8), nullptr);
  EXPECT_EQ(LiveBlocks(&C->arena), 1u);
  ReleaseAll(&C->arena);
}

#ifdef ORVEL_ASAN

bool poisoned(const void *p) { return __asan_address_is_poisoned(p) != 0; }

/* The bytes of a block are open; the rest of its last word, the red zone
** in front of the next block and the chunk's unused room are not. */
TEST(Arena, OnlyBlocksInUseCanBeTouched) {
  ReleaseAll(&C->arena);
  for (uint32_t size : {1u, 5u, 8u, 100u, 70000u}) {
    char *a = static_cast<char *>(Malloc(&C->arena, size));
    char *b = static_cast<char *>(Malloc(&C->arena, 16));
    EXPECT_FALSE(poisoned(a));
    EXPECT_FALSE(poisoned(a + size - 1)) << size;
    EXPECT_TRUE(poisoned(a + size)) << size;
    EXPECT_TRUE(poisoned(a - 1)) << size;
    EXPECT_TRUE(poisoned(b - 1)) << size;
    EXPECT_TRUE(poisoned(b + 16)) << size;
    Free(&C->arena, a);
    EXPECT_TRUE(poisoned(a)) << size;
    EXPECT_FALSE(poisoned(b));
  }
  char *kept = static_cast<char *>(Malloc(&C->arena, 32));
  ReleaseAll(&C->arena);
  EXPECT_TRUE(poisoned(kept));
}

using ArenaDeathTest = testing::Test;

TEST_F(ArenaDeathTest, UseAfterReleaseAndDoubleFreeStop) {
  EXPECT_DEATH(
      {
        char *p = static_cast<char *>(Malloc(&C->arena, 16));
        ReleaseAll(&C->arena);
        p[3] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        void *p = Malloc(&C->arena, 16);
        Free(&C->arena, p);
        Free(&C->arena, p);
      },
      "block released twice");
}

#endif

}  // namespace
