/* emit.h: the code buffer, the symbol name list and the fix-up lists
** that the translation fills and image assembly turns into tables. */
#ifndef ORVEL_EMIT_H
#define ORVEL_EMIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/instructions.h"
#include "support/compiler.h"
#include "support/nameindex.h"

/* What translation notes for a debug map (codegen/debugmap.h), when the
** compile asked for one. */
struct MapFunction {
  const char *name;
  uint32_t kind; /* ORVEL_DEBUG_FUNCTION, _METHOD or _HANDLER */
  int32_t entry, end;
  uint32_t pos;
};
struct MapRecord {
  /* Pairs: from this offset on, the code comes from this position. */
  std::vector<uint32_t> runs;
  std::vector<MapFunction> functions;
  uint32_t pos; /* the current pair's position */
};

enum { BUFFER_START = 0x8000, BUFFER_STEP = 0x4000 };

/* Every list grows at its front: newest entry first. */
struct FuncPosEntry {
  int32_t entry; char *name; int32_t is_method; FuncPosEntry *next;
};
struct FuncReqEntry { int32_t patch_at; char *name; FuncReqEntry *next; };
struct EventPosEntry { int32_t entry; char *name; EventPosEntry *next; };
struct DllEntry {
  char *library; char *name;
  int32_t call_type, return_type, param_count;
  int32_t *param_types; /* null when param_count is 0 */
  DllEntry *next;
};
struct LoopPosEntry {
  int32_t nest, level, continue_target, break_target; LoopPosEntry *next;
};
struct LoopReqEntry {
  int32_t nest, level, is_break, patch_at; LoopReqEntry *next;
};

/* The code generator's part of the compile record (C->code); all zero at
** start. */
struct CodeBuffer {
  unsigned char *buffer;
  int32_t image_reserved; /* bytes of buffer in use or reserved: whole steps */
  int32_t curr_ip;        /* bytes written: the next absolute offset */
  int32_t curr_line;      /* line of the last LINE emitted */
  int32_t loop_nest;      /* loops and switches entered so far */
  int32_t loop_level;     /* loops and switches around the statement */
  int32_t loop_curr;      /* identity of the innermost one; 0 outside */
  /* The symbol names, interned (support/names.h), in index order; and by
  ** name, its index plus one, 0 while absent. */
  std::vector<uint32_t> Symbols;
  std::vector<int32_t> symbolOfName;
  FuncPosEntry *FuncPos;
  FuncReqEntry *FuncReq;
  EventPosEntry *EventPos;
  DllEntry *DllTable;
  LoopPosEntry *LoopPos;
  LoopReqEntry *LoopReq;
  /* An index beside the list, so that no lookup scans it. Names point at
  ** the texts the list entries own. */
  NameIndex<FuncPosEntry *> funcIndex; /* name -> newest entry */
  /* Loop identities count up from 1 and each ends in exactly one LoopPos
  ** entry, so the entry for an identity sits at that index. */
  std::vector<LoopPosEntry *> loopIndex;
  /* image_reserved grows by whole steps as the image needs them; the
  ** block behind it grows geometrically, so that a large image is not
  ** copied once per step by allocators that cannot extend in place. */
  size_t capacity;
  /* Offsets are signed 32-bit, and a short script can ask for more: one
  ** long initialiser shared by thousands of names is emitted once per
  ** name. Past that size the image stops growing and the compile fails. */
  bool tooLarge;
  MapRecord *map; /* null when no debug map is asked for */
  unsigned char *mapBytes; /* the last compile's map, until taken */
  uint32_t mapSize;
};

/* The code from here on comes from `pos`; returns the position before. */
inline uint32_t MapAt(CodeBuffer *b, uint32_t pos) {
  uint32_t outer = b->map->pos;
  b->map->pos = pos;
  b->map->runs.push_back(static_cast<uint32_t>(b->curr_ip));
  b->map->runs.push_back(pos);
  return outer;
}
/* The code of one node comes from its place; after it, its parent's does
** again. */
struct MapScope {
  CodeBuffer *b;
  uint32_t outer;
  MapScope(CodeBuffer *code, uint32_t pos) : b(code), outer(MapAt(code, pos)) {}
  ~MapScope() { MapAt(b, outer); }
  MapScope(const MapScope &) = delete;
  MapScope &operator=(const MapScope &) = delete;
};

/* A fresh, empty image of BUFFER_START bytes. */
void StartBuffer(Compiler *C);
/* StartBuffer, then the header, the source name and the code's start. */
void PutHeader(Compiler *C, const char *name);
/* After the code: the five tables and their header words. */
void PutTables(Compiler *C);
/* Empty the lists and hand the image over, storing its size. */
unsigned char *TakeImage(Compiler *C, uint32_t *size);
/* Past the room reserved, or once the image is too large. */
void PutDWORDSlow(Compiler *C, uint32_t value);
/* Inline: the image is mostly these words, little-endian. */
inline void PutDWORD(Compiler *C, uint32_t value) {
  CodeBuffer *b = C->code;
  if (b->tooLarge || b->curr_ip > b->image_reserved - 4)
    return PutDWORDSlow(C, value);
  unsigned char *p = b->buffer + b->curr_ip;
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
  b->curr_ip += 4;
}
void PutFLOAT(Compiler *C, double value);
void PutString(Compiler *C, const char *text);
/* An instruction, behind a LINE when its positive line is not the last. */
inline void PutInst(Compiler *C, int32_t line, int32_t opcode) {
  CodeBuffer *b = C->code;
  if (line != b->curr_line && line > 0) {
    b->curr_line = line;
    PutDWORD(C, LINE);
    PutDWORD(C, static_cast<uint32_t>(line));
  }
  PutDWORD(C, static_cast<uint32_t>(opcode));
}
void PutDWORDAt(Compiler *C, int32_t offset, uint32_t value);

/* The index of an interned name in the symbol table, entered on first use. */
int32_t AddSymbol(Compiler *C, uint32_t name);
void AddFuncPos(Compiler *C, int32_t entry, const char *name,
                int32_t is_method);
void AddFuncReq(Compiler *C, int32_t patch_at, const char *name);
void AddEventPos(Compiler *C, int32_t entry, const char *name);
void AddDllEntry(Compiler *C, const char *library, const char *name,
                 int32_t call_type, int32_t return_type, int32_t param_count,
                 int32_t *param_types);
void AddLoopPos(Compiler *C, int32_t nest, int32_t level,
                int32_t continue_target, int32_t break_target);
void AddLoopReq(Compiler *C, int32_t is_break, int32_t nest, int32_t level,
                int32_t patch_at);

void ResolveFuncCalls(Compiler *C);
void ResolveLoops(Compiler *C);
void OpcodeCleanup(Compiler *C);

#endif
