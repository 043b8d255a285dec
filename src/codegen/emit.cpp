/* emit.cpp: the growing image, its append and patch primitives, the
** symbol and fix-up lists, the two resolvers, the header and the tables. */
#include "codegen/emit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/format.h"
#include "format/instructions.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/nameindex.h"

/* The image goes to the caller, who frees it: plain allocation, failing
** as Malloc does. */
static unsigned char *imageBlock(void *old, size_t bytes) {
  // realloc on a null pointer allocates, so this serves both the first block and every later
  // growth. The old contents move along, so any pointer into the previous block is stale
  // afterwards.
  void *p = std::realloc(old, bytes);
  if (p == nullptr) OutOfMemory(bytes);
  return static_cast<unsigned char *>(p);
}

void StartBuffer(Compiler *C) {
  CodeBuffer *b = C->code;
  b->buffer = imageBlock(nullptr, BUFFER_START);
  b->capacity = BUFFER_START;
  b->image_reserved = BUFFER_START;
  b->curr_ip = 0;
  b->tooLarge = false;
}

/* Make room for `need` more bytes at curr_ip; false when image_reserved
** would have to pass INT32_MAX. */
static bool reserve(Compiler *C, size_t need) {
  // With 32768 bytes reserved, curr_ip 32766 and need 4, the end would be 32770, so size steps up
  // to 49152. That exceeds the capacity of 32768, and the block doubles to 65536. The next step,
  // to 65536, then needs no reallocation.
  CodeBuffer *b = C->code;
  // The flag sticks: later appends stop here, so the error is reported once and curr_ip no longer
  // moves.
  if (b->tooLarge) return false;
  // The sum and the steps are done in 64 bits, so they can pass INT32_MAX and be tested rather
  // than wrap.
  int64_t size = b->image_reserved;
  if (b->curr_ip + static_cast<int64_t>(need) <= size) return true;
  while (b->curr_ip + static_cast<int64_t>(need) > size) size += BUFFER_STEP;
  // Sizes are multiples of 0x4000, so the largest one accepted is 2147467264.
  if (size > INT32_MAX) {
    b->tooLarge = true;
    reportError(C, b->curr_line, "Compiled image too large");
    return false;
  }
  if (static_cast<size_t>(size) > b->capacity) {
    size_t grown = std::max(static_cast<size_t>(size), 2 * b->capacity);
    b->buffer = imageBlock(b->buffer, grown);
    b->capacity = grown;
  }
  // Set only after the block has grown, which keeps image_reserved at or below capacity.
  b->image_reserved = static_cast<int32_t>(size);
  return true;
}

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. There
// is no range check, so the four bytes must already lie inside the block.
static void putBytesAt(CodeBuffer *b, int32_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b->buffer[at + i] = (v >> (8 * i)) & 0xFF;
}

void PutDWORDSlow(Compiler *C, uint32_t value) {
  CodeBuffer *b = C->code;
  if (!reserve(C, 4)) return;
  putBytesAt(b, b->curr_ip, value);
  b->curr_ip += 4;
}

void PutFLOAT(Compiler *C, double value) {
  CodeBuffer *b = C->code;
  uint64_t bits;
  // Copying the bits gives an integer to shift, so the eight bytes also go out low byte first: 1.0
  // becomes six zero bytes, then F0 and 3F.
  std::memcpy(&bits, &value, sizeof bits);
  if (!reserve(C, 8)) return;
  for (int i = 0; i < 8; i++)
    b->buffer[b->curr_ip + i] = (bits >> (8 * i)) & 0xFF;
  b->curr_ip += 8;
}

void PutString(Compiler *C, const char *text) {
  CodeBuffer *b = C->code;
  // The terminator is part of the image: "ab" takes 3 bytes and an empty string 1. What follows a
  // string is therefore not aligned.
  size_t n = std::strlen(text) + 1;
  if (!reserve(C, n)) return;
  std::memcpy(b->buffer + b->curr_ip, text, n);
  b->curr_ip += static_cast<int32_t>(n);
}

/* Once the image has stopped growing it is only waiting to be dropped, and
** operands noted since then lie at its end, past the room reserved. */
void PutDWORDAt(Compiler *C, int32_t offset, uint32_t value) {
  if (!C->code->tooLarge) putBytesAt(C->code, offset, value);
}

static char *copyText(Compiler *C, const char *text) {
  size_t n = std::strlen(text) + 1;
  char *c = static_cast<char *>(Malloc(&C->arena, static_cast<uint32_t>(n)));
  std::memcpy(c, text, n);
  return c;
}

// The entry comes straight from the arena with no constructor run, so each caller sets all its
// fields.
template <typename T> static T *newEntry(Compiler *C) {
  return static_cast<T *>(Malloc(&C->arena, sizeof(T)));
}

/* Names are interned: one per id, compared by id. */
int32_t AddSymbol(Compiler *C, uint32_t name) {
  CodeBuffer *b = C->code;
  std::vector<int32_t> &of = b->symbolOfName;
  if (name >= of.size()) of.resize(C->names.text.size(), 0);
  if (of[name] == 0) {
    b->Symbols.push_back(name);
    of[name] = static_cast<int32_t>(b->Symbols.size());
  }
  return of[name] - 1;
}

// A name declared twice keeps both entries in the list, and so in the tables, while calls resolve
// to the later one.
void AddFuncPos(Compiler *C, int32_t entry, const char *name,
                int32_t is_method) {
  CodeBuffer *b = C->code;
  FuncPosEntry *f = newEntry<FuncPosEntry>(C);
  *f = {entry, copyText(C, name), is_method, b->FuncPos};
  b->FuncPos = f;
  uint32_t h = NameHash(f->name);
  if (FuncPosEntry **found = findName(&b->funcIndex, f->name, h))
    *found = f; /* the newest of a name is found first */
  else
    addName(&C->arena, &b->funcIndex, f->name, h, f);
}

// patch_at is the offset of the call's operand, not of its opcode. Recording the name allows a
// call to come before its function.
void AddFuncReq(Compiler *C, int32_t patch_at, const char *name) {
  CodeBuffer *b = C->code;
  FuncReqEntry *r = newEntry<FuncReqEntry>(C);
  *r = {patch_at, copyText(C, name), b->FuncReq};
  b->FuncReq = r;
}

void AddEventPos(Compiler *C, int32_t entry, const char *name) {
  CodeBuffer *b = C->code;
  EventPosEntry *e = newEntry<EventPosEntry>(C);
  *e = {entry, copyText(C, name), b->EventPos};
  b->EventPos = e;
}

// The two texts are copied but param_types is kept as the pointer given, so the array must live
// until PutTables has read it.
void AddDllEntry(Compiler *C, const char *library, const char *name,
                 int32_t call_type, int32_t return_type, int32_t param_count,
                 int32_t *param_types) {
  CodeBuffer *b = C->code;
  DllEntry *d = newEntry<DllEntry>(C);
  *d = {copyText(C, library), copyText(C, name), call_type, return_type,
        param_count, param_types, b->DllTable};
  b->DllTable = d;
}

void AddLoopPos(Compiler *C, int32_t nest, int32_t level,
                int32_t continue_target, int32_t break_target) {
  CodeBuffer *b = C->code;
  LoopPosEntry *l = newEntry<LoopPosEntry>(C);
  *l = {nest, level, continue_target, break_target, b->LoopPos};
  b->LoopPos = l;
  // Inner loops end first, so slots fill out of order. With loop 2 inside loop 1, entry 2 arrives
  // first, the vector grows to 3 with null in slots 0 and 1, and slot 1 is filled when the outer
  // loop ends. nest must not be negative.
  if (static_cast<size_t>(nest) >= b->loopIndex.size())
    b->loopIndex.resize(static_cast<size_t>(nest) + 1);
  b->loopIndex[static_cast<size_t>(nest)] = l;
}

void AddLoopReq(Compiler *C, int32_t is_break, int32_t nest, int32_t level,
                int32_t patch_at) {
  CodeBuffer *b = C->code;
  LoopReqEntry *r = newEntry<LoopReqEntry>(C);
  *r = {nest, level, is_break, patch_at, b->LoopReq};
  b->LoopReq = r;
}

/* A request that names no entry keeps its operand 0. */
void ResolveFuncCalls(Compiler *C) {
  CodeBuffer *b = C->code;
  for (FuncReqEntry *r = b->FuncReq; r; r = r->next) {
    FuncPosEntry **found = findName(&b->funcIndex, r->name, NameHash(r->name));
    if (found)
      PutDWORDAt(C, r->patch_at, static_cast<uint32_t>((*found)->entry));
  }
}

void ResolveLoops(Compiler *C) {
  CodeBuffer *b = C->code;
  for (LoopReqEntry *r = b->LoopReq; r; r = r->next) {
    // A request made outside any loop has nest 0. It fails this test while the index is empty and
    // otherwise meets the null in slot 0; either way its operand stays as emitted.
    if (r->nest < 0 || static_cast<size_t>(r->nest) >= b->loopIndex.size())
      continue;
    LoopPosEntry *l = b->loopIndex[static_cast<size_t>(r->nest)];
    if (l == nullptr || l->level != r->level) continue;
    PutDWORDAt(C, r->patch_at,
               static_cast<uint32_t>(r->is_break ? l->break_target
                                                 : l->continue_target));
  }
}

/* The entries and their texts stay in the arena until FinalCleanup drops
** it; walking the lists only to forget them would be wasted. */
void OpcodeCleanup(Compiler *C) {
  CodeBuffer *b = C->code;
  b->FuncReq = nullptr;
  b->FuncPos = nullptr;
  b->EventPos = nullptr;
  b->DllTable = nullptr;
  b->LoopReq = nullptr;
  b->LoopPos = nullptr;
  std::vector<uint32_t>().swap(b->Symbols);
  freeNameIndex(&C->arena, &b->funcIndex);
  std::vector<LoopPosEntry *>().swap(b->loopIndex);
  std::vector<int32_t>().swap(b->symbolOfName);
}

/* Header word at `field` (8, 12, ...) := where the next section begins. */
static void startSection(Compiler *C, int32_t field) {
  PutDWORDAt(C, field, static_cast<uint32_t>(C->code->curr_ip));
}

// The count goes before the entries, hence two passes with the same test. Calls with 0 and 1 split
// FuncPos between them, so each entry lands in exactly one table, newest first.
static void putFuncTable(Compiler *C, int32_t is_method) {
  CodeBuffer *b = C->code;
  uint32_t count = 0;
  for (FuncPosEntry *f = b->FuncPos; f; f = f->next)
    if ((f->is_method != 0) == (is_method != 0)) count++;
  PutDWORD(C, count);
  for (FuncPosEntry *f = b->FuncPos; f; f = f->next)
    if ((f->is_method != 0) == (is_method != 0)) {
      PutDWORD(C, static_cast<uint32_t>(f->entry));
      PutString(C, f->name);
    }
}

static void putSymbolTable(Compiler *C) {
  CodeBuffer *b = C->code;
  PutDWORD(C, static_cast<uint32_t>(b->Symbols.size()));
  uint32_t i = 0;
  for (uint32_t name : b->Symbols) {
    PutDWORD(C, i++);
    PutString(C, C->names.text[name]);
  }
}

static void putEventTable(Compiler *C) {
  CodeBuffer *b = C->code;
  uint32_t count = 0;
  for (EventPosEntry *e = b->EventPos; e; e = e->next) count++;
  PutDWORD(C, count);
  for (EventPosEntry *e = b->EventPos; e; e = e->next) {
    PutDWORD(C, static_cast<uint32_t>(e->entry));
    PutString(C, e->name);
  }
}

static void putExternalTable(Compiler *C) {
  CodeBuffer *b = C->code;
  uint32_t count = 0;
  for (DllEntry *d = b->DllTable; d; d = d->next) count++;
  PutDWORD(C, count);
  for (DllEntry *d = b->DllTable; d; d = d->next) {
    PutString(C, d->library);
    PutString(C, d->name);
    PutDWORD(C, static_cast<uint32_t>(d->call_type));
    PutDWORD(C, static_cast<uint32_t>(d->return_type));
    PutDWORD(C, static_cast<uint32_t>(d->param_count));
    // With a count of 0 the loop does not run, so a null param_types is not read.
    for (int32_t i = 0; i < d->param_count; i++)
      PutDWORD(C, static_cast<uint32_t>(d->param_types[i]));
  }
}

/* A fresh image: the header with its section words still 0, the source
** name, and the code section's start. */
void PutHeader(Compiler *C, const char *name) {
  StartBuffer(C);
  PutDWORD(C, IMAGE_MAGIC);
  PutDWORD(C, IMAGE_VERSION);
  // Reserves the section words, which startSection overwrites once each offset is known.
  for (uint32_t at = HEADER_code_start; at < HEADER_SIZE; at += 4)
    PutDWORD(C, 0);
  PutString(C, name);
  // The code's start depends on the length of the name, so it is taken from curr_ip after the name
  // is written.
  startSection(C, HEADER_code_start);
}

/* The five tables after the code, each announced in the header. */
void PutTables(Compiler *C) {
  // Each startSection must come directly before its table, because it records curr_ip as that
  // table's start.
  startSection(C, HEADER_function_table);
  putFuncTable(C, 0);
  startSection(C, HEADER_symbol_table);
  putSymbolTable(C);
  startSection(C, HEADER_event_table);
  putEventTable(C);
  startSection(C, HEADER_external_table);
  putExternalTable(C);
  startSection(C, HEADER_method_table);
  putFuncTable(C, 1);
}

unsigned char *TakeImage(Compiler *C, uint32_t *size) {
  CodeBuffer *b = C->code;
  // The lists go only now, after PutTables has read them; curr_ip and the buffer are untouched by
  // the cleanup.
  OpcodeCleanup(C);
  // The size is the bytes written, not the larger block behind them. If the image grew too large,
  // this is what was written before growth stopped.
  if (size) *size = static_cast<uint32_t>(b->curr_ip);
  unsigned char *image = b->buffer;
  b->buffer = nullptr; /* the caller's now */
  b->capacity = 0;
  return image;
}
