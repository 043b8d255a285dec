/* symtab.cpp: scoped symbol tables. A table holds each name at most once,
** in an index from name id to record, and a link to its enclosing table. */
#include "semantic/symtab.h"

#include "support/memory.h"

SymbolTable *initSymbolTable(Compiler *C) {
  SymbolTable *t =
      static_cast<SymbolTable *>(Malloc(&C->arena, sizeof(SymbolTable)));
  *t = {nullptr, nullptr, 0, 0};
  return t;
}

SymbolTable *scopeSymbolTable(Compiler *C, SymbolTable *parent) {
  SymbolTable *t = initSymbolTable(C);
  t->parent = parent;
  return t;
}

static uint32_t slotOf(uint32_t name) { return name * 2654435761u; }

/* The slot that holds the name, or the empty slot where it would go. */
static SymbolSlot *findSlot(const SymbolTable *t, uint32_t name) {
  uint32_t mask = t->capacity - 1;
  for (uint32_t i = slotOf(name) & mask;; i = (i + 1) & mask)
    if (t->slots[i].name == name || t->slots[i].name == 0) return &t->slots[i];
}

static SYMBOL *findSymbol(const SymbolTable *t, uint32_t name) {
  if (t->slots == nullptr) return nullptr;
  return findSlot(t, name)->symbol;
}

/* At most half full; the outgrown block goes back to the arena. */
static void grow(Compiler *C, SymbolTable *t) {
  SymbolSlot *old = t->slots;
  uint32_t n = t->capacity;
  uint64_t bytes = (n ? uint64_t(n) * 2 : 8) * sizeof(SymbolSlot);
  if (bytes > UINT32_MAX) OutOfMemory(bytes);
  t->capacity = n ? 2 * n : 8;
  t->slots = static_cast<SymbolSlot *>(Malloc(&C->arena, static_cast<uint32_t>(bytes)));
  for (uint32_t i = 0; i < t->capacity; i++) t->slots[i] = {0, nullptr};
  for (uint32_t i = 0; i < n; i++)
    if (old[i].name) *findSlot(t, old[i].name) = old[i];
  FreeSized(&C->arena, old, static_cast<uint32_t>(n * sizeof(SymbolSlot)));
}

/* An existing record is returned as it is: kind and external stay. */
static SYMBOL *addSymbol(Compiler *C, SymbolTable *t, uint32_t name,
                         int32_t kind, int32_t external) {
  if (SYMBOL *s = findSymbol(t, name)) return s;
  SYMBOL *s = static_cast<SYMBOL *>(Malloc(&C->arena, sizeof(SYMBOL)));
  *s = {C->names.text[name], kind, external, NOPOS, false};
  if (2 * (t->count + 1) > t->capacity) grow(C, t);
  *findSlot(t, name) = {name, s};
  t->count++;
  return s;
}

SYMBOL *putSymbol(Compiler *C, SymbolTable *t, uint32_t name, int32_t kind) {
  return addSymbol(C, t, name, kind, 0);
}

SYMBOL *putExternalSymbol(Compiler *C, SymbolTable *t, uint32_t name,
                          int32_t kind) {
  return addSymbol(C, t, name, kind, 1);
}

SYMBOL *getSymbol(const SymbolTable *t, uint32_t name) {
  for (; t; t = t->parent)
    if (SYMBOL *s = findSymbol(t, name)) return s;
  return nullptr;
}

int defSymbol(const SymbolTable *t, uint32_t name) {
  return findSymbol(t, name) != nullptr;
}
