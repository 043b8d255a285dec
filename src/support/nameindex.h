/* nameindex.h: an open-addressed index from names to values, on its own
** or kept beside a list so that a lookup does not scan it. The index borrows
** its names, which must outlive it; its slots come from its owner's arena. It
*is at
** most half full and doubles as it fills. */
#ifndef ORVEL_NAMEINDEX_H
#define ORVEL_NAMEINDEX_H

#include <cstdint>
#include <cstring>

#include "support/memory.h"

/* Every byte of the name counts; the last steps mix the high bits into the
** low ones that pick the slot. */
inline uint32_t NameHash(const char *name) {
  uint32_t h = 2166136261u;
  for (const char *p = name; *p; p++)
    h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h;
}

template <typename V> struct NameIndex {
  struct Slot {
    const char *name; /* null in an empty slot */
    uint32_t hash;
    V value;
  };
  Slot *slots; /* capacity slots, a power of two; null while empty */
  uint32_t capacity;
  uint32_t count;
};

template <typename V> void initNameIndex(NameIndex<V> *x) {
  x->slots = nullptr;
  x->capacity = 0;
  x->count = 0;
}

template <typename V>
void freeNameIndex(Arena *a, NameIndex<V> *x) {
  FreeSized(
      a, x->slots,
      static_cast<uint32_t>(x->capacity * sizeof(typename NameIndex<V>::Slot)));
  initNameIndex(x);
}

/* The slot that holds the name, or the empty slot where it would go. */
template <typename V>
typename NameIndex<V>::Slot *nameSlot(const NameIndex<V> *x,
                                      const char *name, uint32_t hash) {
  uint32_t mask = x->capacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    typename NameIndex<V>::Slot *s = &x->slots[i];
    if (s->name == nullptr ||
        (s->hash == hash && std::strcmp(s->name, name) == 0))
      return s;
  }
}

/* The value stored for the name, or null. */
template <typename V>
V *findName(const NameIndex<V> *x, const char *name, uint32_t hash) {
  if (x->slots == nullptr) return nullptr;
  typename NameIndex<V>::Slot *s = nameSlot(x, name, hash);
  return s->name ? &s->value : nullptr;
}

/* The slots are one block, whose size must fit Malloc's argument. */
template <typename V>
void growNameIndex(Arena *a, NameIndex<V> *x) {
  typedef typename NameIndex<V>::Slot Slot;
  Slot *old = x->slots;
  uint32_t n = x->capacity;
  uint64_t bytes = (n ? uint64_t(n) * 2 : 8) * sizeof(Slot);
  if (bytes > UINT32_MAX) OutOfMemory(bytes);
  x->capacity = n ? 2 * n : 8;
  x->slots = static_cast<Slot *>(Malloc(a, static_cast<uint32_t>(bytes)));
  for (uint32_t i = 0; i < x->capacity; i++) x->slots[i].name = nullptr;
  for (uint32_t i = 0; i < n; i++)
    if (old[i].name) *nameSlot(x, old[i].name, old[i].hash) = old[i];
  FreeSized(a, old, static_cast<uint32_t>(n * sizeof(Slot)));
}

/* Enters a name that the index does not hold yet. */
template <typename V>
void addName(Arena *a, NameIndex<V> *x, const char *name, uint32_t hash,
             V value) {
  if (2 * (x->count + 1) > x->capacity) growNameIndex(a, x);
  *nameSlot(x, name, hash) = {name, hash, value};
  x->count++;
}

#endif
