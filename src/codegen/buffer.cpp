/* buffer.cpp: the growing image, its append and patch primitives, the
** symbol and fix-up lists, the two resolvers, the header and the tables. */
#include "codegen/buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/format.h"
#include "format/instructions.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/nameindex.h"

unsigned char *buffer = nullptr;
int32_t buffer_size = 0;
int32_t curr_ip = 0;
int32_t curr_line = -1;
int32_t loop_nest = 0;
int32_t loop_level = 0;

SymbolEntry *Symbols = nullptr;
FuncPosEntry *FuncPos = nullptr;
FuncReqEntry *FuncReq = nullptr;
EventPosEntry *EventPos = nullptr;
DllEntry *DllTable = nullptr;
LoopPosEntry *LoopPos = nullptr;
LoopReqEntry *LoopReq = nullptr;

/* Indexes beside the lists, so that no lookup scans one. Names point at
** the texts the list entries own. */
static SymbolEntry **symbolsTail = &Symbols;
static NameIndex<int32_t> symbolIndex;      /* name -> position */
static NameIndex<FuncPosEntry *> funcIndex; /* name -> newest entry */
/* Loop identities count up from 1 and each ends in exactly one LoopPos
** entry, so the entry for an identity sits at that index. */
static std::vector<LoopPosEntry *> loopIndex;

/* buffer_size grows by whole steps as the image needs them; the block
** behind it grows geometrically, so that a large image is not copied once
** per step by allocators that cannot extend in place. */
static size_t capacity = 0;

/* Offsets are signed 32-bit, and a short script can ask for more: one long
** initialiser shared by thousands of names is emitted once per name. Past
** that size the image stops growing and the compile fails. */
static bool tooLarge = false;

/* The image goes to the caller, who frees it: plain allocation, failing
** as Malloc does. */
static unsigned char *imageBlock(void *old, size_t bytes) {
  void *p = std::realloc(old, bytes);
  if (p == nullptr) OutOfMemory(bytes);
  return static_cast<unsigned char *>(p);
}

void StartBuffer() {
  buffer = imageBlock(nullptr, BUFFER_START);
  capacity = BUFFER_START;
  buffer_size = BUFFER_START;
  curr_ip = 0;
  tooLarge = false;
}

/* Make room for `need` more bytes at curr_ip; false when buffer_size
** would have to pass INT32_MAX. */
static bool reserve(size_t need) {
  if (tooLarge) return false;
  int64_t size = buffer_size;
  if (curr_ip + static_cast<int64_t>(need) <= size) return true;
  while (curr_ip + static_cast<int64_t>(need) > size) size += BUFFER_STEP;
  if (size > INT32_MAX) {
    tooLarge = true;
    reportError(curr_line, "Compiled image too large");
    return false;
  }
  if (static_cast<size_t>(size) > capacity) {
    size_t grown = std::max(static_cast<size_t>(size), 2 * capacity);
    buffer = imageBlock(buffer, grown);
    capacity = grown;
  }
  buffer_size = static_cast<int32_t>(size);
  return true;
}

static void putBytesAt(int32_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) buffer[at + i] = (v >> (8 * i)) & 0xFF;
}

void PutDWORD(uint32_t value) {
  if (!reserve(4)) return;
  putBytesAt(curr_ip, value);
  curr_ip += 4;
}

void PutFLOAT(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (!reserve(8)) return;
  for (int i = 0; i < 8; i++) buffer[curr_ip + i] = (bits >> (8 * i)) & 0xFF;
  curr_ip += 8;
}

void PutString(const char *text) {
  size_t n = std::strlen(text) + 1;
  if (!reserve(n)) return;
  std::memcpy(buffer + curr_ip, text, n);
  curr_ip += static_cast<int32_t>(n);
}

void PutInst(int32_t line, int32_t opcode) {
  if (line != curr_line && line > 0) {
    curr_line = line;
    PutDWORD(LINE);
    PutDWORD(static_cast<uint32_t>(line));
  }
  PutDWORD(static_cast<uint32_t>(opcode));
}

/* Once the image has stopped growing it is only waiting to be dropped, and
** operands noted since then lie at its end, past the room reserved. */
void PutDWORDAt(int32_t offset, uint32_t value) {
  if (!tooLarge) putBytesAt(offset, value);
}

static char *copyText(const char *text) {
  size_t n = std::strlen(text) + 1;
  char *c = static_cast<char *>(Malloc(static_cast<uint32_t>(n)));
  std::memcpy(c, text, n);
  return c;
}

template <typename T> static T *newEntry() {
  return static_cast<T *>(Malloc(sizeof(T)));
}

int32_t AddSymbol(const char *name) {
  uint32_t h = NameHash(name);
  if (int32_t *found = findName(&symbolIndex, name, h)) return *found;
  SymbolEntry *s = newEntry<SymbolEntry>();
  s->name = copyText(name);
  s->next = nullptr;
  *symbolsTail = s;
  symbolsTail = &s->next;
  int32_t index = static_cast<int32_t>(symbolIndex.count);
  addName(&symbolIndex, s->name, h, index);
  return index;
}

void AddFuncPos(int32_t entry, const char *name, int32_t is_method) {
  FuncPosEntry *f = newEntry<FuncPosEntry>();
  *f = {entry, copyText(name), is_method, FuncPos};
  FuncPos = f;
  uint32_t h = NameHash(f->name);
  if (FuncPosEntry **found = findName(&funcIndex, f->name, h))
    *found = f; /* the newest of a name is found first */
  else
    addName(&funcIndex, f->name, h, f);
}

void AddFuncReq(int32_t patch_at, const char *name) {
  FuncReqEntry *r = newEntry<FuncReqEntry>();
  *r = {patch_at, copyText(name), FuncReq};
  FuncReq = r;
}

void AddEventPos(int32_t entry, const char *name) {
  EventPosEntry *e = newEntry<EventPosEntry>();
  *e = {entry, copyText(name), EventPos};
  EventPos = e;
}

void AddDllEntry(const char *library, const char *name, int32_t call_type,
                 int32_t return_type, int32_t param_count,
                 int32_t *param_types) {
  DllEntry *d = newEntry<DllEntry>();
  *d = {copyText(library), copyText(name), call_type, return_type,
        param_count, param_types, DllTable};
  DllTable = d;
}

void AddLoopPos(int32_t nest, int32_t level, int32_t continue_target,
                int32_t break_target) {
  LoopPosEntry *l = newEntry<LoopPosEntry>();
  *l = {nest, level, continue_target, break_target, LoopPos};
  LoopPos = l;
  if (static_cast<size_t>(nest) >= loopIndex.size())
    loopIndex.resize(static_cast<size_t>(nest) + 1);
  loopIndex[static_cast<size_t>(nest)] = l;
}

void AddLoopReq(int32_t is_break, int32_t nest, int32_t level,
                int32_t patch_at) {
  LoopReqEntry *r = newEntry<LoopReqEntry>();
  *r = {nest, level, is_break, patch_at, LoopReq};
  LoopReq = r;
}

/* A request that names no entry keeps its operand 0. */
void ResolveFuncCalls() {
  for (FuncReqEntry *r = FuncReq; r; r = r->next) {
    FuncPosEntry **found = findName(&funcIndex, r->name, NameHash(r->name));
    if (found) PutDWORDAt(r->patch_at, static_cast<uint32_t>((*found)->entry));
  }
}

void ResolveLoops() {
  for (LoopReqEntry *r = LoopReq; r; r = r->next) {
    if (r->nest < 0 || static_cast<size_t>(r->nest) >= loopIndex.size())
      continue;
    LoopPosEntry *l = loopIndex[static_cast<size_t>(r->nest)];
    if (l == nullptr || l->level != r->level) continue;
    PutDWORDAt(r->patch_at, static_cast<uint32_t>(
                                r->is_break ? l->break_target
                                            : l->continue_target));
  }
}

/* The entries and their texts stay in the arena until FinalCleanup drops
** it; walking the lists only to forget them would be wasted. */
void OpcodeCleanup() {
  FuncReq = nullptr;
  FuncPos = nullptr;
  EventPos = nullptr;
  DllTable = nullptr;
  LoopReq = nullptr;
  LoopPos = nullptr;
  Symbols = nullptr;
  symbolsTail = &Symbols;
  freeNameIndex(&symbolIndex);
  freeNameIndex(&funcIndex);
  std::vector<LoopPosEntry *>().swap(loopIndex);
}

/* Header word at `field` (8, 12, ...) := where the next section begins. */
static void startSection(int32_t field) {
  PutDWORDAt(field, static_cast<uint32_t>(curr_ip));
}

static void putFuncTable(int32_t is_method) {
  uint32_t count = 0;
  for (FuncPosEntry *f = FuncPos; f; f = f->next)
    if ((f->is_method != 0) == (is_method != 0)) count++;
  PutDWORD(count);
  for (FuncPosEntry *f = FuncPos; f; f = f->next)
    if ((f->is_method != 0) == (is_method != 0)) {
      PutDWORD(static_cast<uint32_t>(f->entry));
      PutString(f->name);
    }
}

static void putSymbolTable() {
  PutDWORD(symbolIndex.count);
  uint32_t i = 0;
  for (SymbolEntry *s = Symbols; s; s = s->next) {
    PutDWORD(i++);
    PutString(s->name);
  }
}

static void putEventTable() {
  uint32_t count = 0;
  for (EventPosEntry *e = EventPos; e; e = e->next) count++;
  PutDWORD(count);
  for (EventPosEntry *e = EventPos; e; e = e->next) {
    PutDWORD(static_cast<uint32_t>(e->entry));
    PutString(e->name);
  }
}

static void putExternalTable() {
  uint32_t count = 0;
  for (DllEntry *d = DllTable; d; d = d->next) count++;
  PutDWORD(count);
  for (DllEntry *d = DllTable; d; d = d->next) {
    PutString(d->library);
    PutString(d->name);
    PutDWORD(static_cast<uint32_t>(d->call_type));
    PutDWORD(static_cast<uint32_t>(d->return_type));
    PutDWORD(static_cast<uint32_t>(d->param_count));
    for (int32_t i = 0; i < d->param_count; i++)
      PutDWORD(static_cast<uint32_t>(d->param_types[i]));
  }
}

/* A fresh image: the header with its section words still 0, the source
** name, and the code section's start. */
void PutHeader(const char *name) {
  StartBuffer();
  PutDWORD(IMAGE_MAGIC);
  PutDWORD(IMAGE_VERSION);
  for (uint32_t at = HEADER_code_start; at < HEADER_SIZE; at += 4) PutDWORD(0);
  PutString(name);
  startSection(HEADER_code_start);
}

/* The five tables after the code, each announced in the header. */
void PutTables() {
  startSection(HEADER_function_table);
  putFuncTable(0);
  startSection(HEADER_symbol_table);
  putSymbolTable();
  startSection(HEADER_event_table);
  putEventTable();
  startSection(HEADER_external_table);
  putExternalTable();
  startSection(HEADER_method_table);
  putFuncTable(1);
}

unsigned char *TakeImage(uint32_t *size) {
  OpcodeCleanup();
  if (size) *size = static_cast<uint32_t>(curr_ip);
  unsigned char *image = buffer;
  buffer = nullptr; /* the caller's now */
  capacity = 0;
  return image;
}
