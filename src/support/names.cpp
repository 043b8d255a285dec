/* names.cpp: interned texts. */
#include "support/names.h"

#include <cstring>

#include "support/compiler.h"
#include "support/memory.h"

// Swapping with a fresh vector hands the storage back, which clear() would keep as capacity.
template <typename V> static void drop(std::vector<V> &v) { std::vector<V>().swap(v); }

// Drops the tables but not the copies, which belong to the arena. The emptied slots make the next
// InternName set the tables up again.
void ReleaseNames(Names *x) {
  drop(x->text);
  drop(x->length);
  drop(x->hash);
  drop(x->slots);
}

static uint32_t hashBytes(const char *p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++)
    h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h;
}

/* At most half full. */
static void grow(Names &x) {
  // Doubling from 1024 keeps the size a power of two, which the mask needs.
  std::vector<uint32_t> slots(x.slots.size() * 2, 0);
  uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  // Texts are distinct by now, so the stored hashes place each id without comparing texts.
  for (uint32_t id = 1; id < x.text.size(); id++) {
    uint32_t i = x.hash[id] & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = id;
  }
  x.slots.swap(slots);
}

uint32_t Intern(Compiler *C, const char *text, size_t length) {
  // "a\0b" with length 3 is interned as "a".
  if (const void *nul = std::memchr(text, 0, length))
    length = static_cast<size_t>(static_cast<const char *>(nul) - text);
  return InternName(C, text, length);
}

uint32_t InternName(Compiler *C, const char *text, size_t length) {
  Names &x = C->names;
  // Id 0 is taken here because a 0 in slots means empty.
  if (x.slots.empty()) {
    x.text.assign(1, "");
    x.length.assign(1, 0);
    x.hash.assign(1, 0);
    x.slots.assign(1024, 0);
  }
  uint32_t h = hashBytes(text, length);
  uint32_t mask = static_cast<uint32_t>(x.slots.size() - 1);
  uint32_t i = h & mask;
  for (uint32_t id; (id = x.slots[i]) != 0; i = (i + 1) & mask)
    if (x.hash[id] == h && x.length[id] == length &&
        std::memcmp(x.text[id], text, length) == 0)
      return id;
  if (length + 1 > UINT32_MAX) OutOfMemory(length + 1);
  char *copy =
      static_cast<char *>(Malloc(&C->arena, static_cast<uint32_t>(length + 1)));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  uint32_t id = static_cast<uint32_t>(x.text.size());
  x.text.push_back(copy);
  x.length.push_back(static_cast<uint32_t>(length));
  x.hash.push_back(h);
  // The probe stopped at this empty slot; i holds only until grow changes the mask.
  x.slots[i] = id;
  // With 1024 slots this first grows at 513 texts, id 0 included, so a probe always meets an empty
  // slot.
  if (2 * x.text.size() > x.slots.size()) grow(x);
  return id;
}
