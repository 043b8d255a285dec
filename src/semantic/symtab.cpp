/* symtab.cpp: scoped symbol tables. A table holds 317 chains, newest
** record first, and a link to its enclosing table. Lookups go through the
** index beside the chains; since a name is at most once in a table, the
** index finds exactly the record that a scan of its chain would. */
#include "semantic/symtab.h"

#include <cstring>

#include "driver/memory.h"

/* Bytes count as signed: names with bytes from 0x80 up land in the same
** buckets on every build. Unsigned arithmetic gives the wrap-around. */
int Hash(const char *name) {
  uint32_t h = 0;
  for (const char *p = name; *p; p++)
    h = h * 2 + static_cast<uint32_t>(static_cast<int32_t>(
                    static_cast<signed char>(*p)));
  return static_cast<int>(h % HashSize);
}

SymbolTable *initSymbolTable() {
  SymbolTable *t = static_cast<SymbolTable *>(Malloc(sizeof(SymbolTable)));
  for (int i = 0; i < HashSize; i++) t->buckets[i] = nullptr;
  t->parent = nullptr;
  t->slots = nullptr;
  t->capacity = 0;
  t->count = 0;
  return t;
}

SymbolTable *scopeSymbolTable(SymbolTable *parent) {
  SymbolTable *t = initSymbolTable();
  t->parent = parent;
  return t;
}

/* The index's own hash: every byte of the name counts, and the last step
** mixes the high bits into the low ones that pick the slot. */
static uint32_t indexHash(const char *name) {
  uint32_t h = 2166136261u;
  for (const char *p = name; *p; p++)
    h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h;
}

/* The slot that holds the name, or the empty slot where it would go. */
static SYMBOL **findSlot(SymbolTable *t, const char *name, uint32_t h) {
  uint32_t mask = t->capacity - 1;
  for (uint32_t i = h & mask;; i = (i + 1) & mask) {
    SYMBOL **slot = &t->slots[i];
    if (*slot == nullptr || std::strcmp((*slot)->name, name) == 0)
      return slot;
  }
}

static SYMBOL *findSymbol(SymbolTable *t, const char *name, uint32_t h) {
  return t->slots ? *findSlot(t, name, h) : nullptr;
}

/* Doubles the index, which stays at most half full. */
static void growIndex(SymbolTable *t) {
  SYMBOL **old = t->slots;
  uint32_t n = t->capacity;
  if (n >= (UINT32_C(1) << 28)) OutOfMemory(uint64_t(n) * 2 * sizeof *old);
  t->capacity = n ? 2 * n : 8;
  t->slots = static_cast<SYMBOL **>(Malloc(t->capacity * sizeof *old));
  for (uint32_t i = 0; i < t->capacity; i++) t->slots[i] = nullptr;
  for (uint32_t i = 0; i < n; i++)
    if (old[i]) *findSlot(t, old[i]->name, indexHash(old[i]->name)) = old[i];
  Free(old);
}

/* An existing record is returned as it is: kind and external stay. */
static SYMBOL *addSymbol(SymbolTable *t, char *name, int32_t kind,
                         int32_t external) {
  uint32_t h = indexHash(name);
  SYMBOL *s = findSymbol(t, name, h);
  if (s) return s;
  if (2 * (t->count + 1) > t->capacity) growIndex(t);
  s = static_cast<SYMBOL *>(Malloc(sizeof(SYMBOL)));
  s->name = name;
  s->kind = kind;
  s->external = external;
  int i = Hash(name);
  s->next = t->buckets[i];
  t->buckets[i] = s;
  *findSlot(t, name, h) = s;
  t->count++;
  return s;
}

SYMBOL *putSymbol(SymbolTable *t, char *name, int32_t kind) {
  return addSymbol(t, name, kind, 0);
}

SYMBOL *putSymbol2(SymbolTable *t, char *name, int32_t kind) {
  return addSymbol(t, name, kind, 1);
}

SYMBOL *getSymbol(SymbolTable *t, const char *name) {
  uint32_t h = indexHash(name);
  for (; t; t = t->parent) {
    SYMBOL *s = findSymbol(t, name, h);
    if (s) return s;
  }
  return nullptr;
}

int defSymbol(SymbolTable *t, const char *name) {
  return findSymbol(t, name, indexHash(name)) != nullptr;
}

/* Names are borrowed and the parent hangs elsewhere: neither is freed. */
void cleanupSymbolTable(SymbolTable *t) {
  if (t == nullptr) return;
  for (int i = 0; i < HashSize; i++) {
    SYMBOL *s = t->buckets[i];
    while (s) {
      SYMBOL *next = s->next;
      Free(s);
      s = next;
    }
  }
  Free(t->slots);
  Free(t);
}
