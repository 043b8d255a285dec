/* buffer.h: the code buffer, the symbol name list and the fix-up lists
** that the translation fills and image assembly turns into tables. */
#ifndef ORVEL_BUFFER_H
#define ORVEL_BUFFER_H

#include <cstdint>

enum { BUFFER_START = 0x8000, BUFFER_STEP = 0x4000 };

extern unsigned char *buffer;
extern int32_t buffer_size; /* bytes allocated for buffer */
extern int32_t curr_ip;     /* bytes written: the next absolute offset */
extern int32_t curr_line;   /* line of the last LINE emitted */
extern int32_t loop_nest;   /* loops and switches entered so far */
extern int32_t loop_level;  /* loops and switches around the statement */

/* Every list but Symbols grows at its front: newest entry first. */
struct SymbolEntry { char *name; SymbolEntry *next; };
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

extern SymbolEntry *Symbols; /* in index order */
extern FuncPosEntry *FuncPos;
extern FuncReqEntry *FuncReq;
extern EventPosEntry *EventPos;
extern DllEntry *DllTable;
extern LoopPosEntry *LoopPos;
extern LoopReqEntry *LoopReq;

/* A fresh, empty image of BUFFER_START bytes. */
void StartBuffer();
/* StartBuffer, then the header, the source name and the code's start. */
void PutHeader(const char *name);
/* After the code: the five tables and their header words. */
void PutTables();
/* Empty the lists and hand the image over, storing its size. */
unsigned char *TakeImage(uint32_t *size);
void PutDWORD(uint32_t value);
void PutFLOAT(double value);
void PutString(const char *text);
void PutInst(int32_t line, int32_t opcode);
void PutDWORDAt(int32_t offset, uint32_t value);

int32_t AddSymbol(const char *name);
void AddFuncPos(int32_t entry, const char *name, int32_t is_method);
void AddFuncReq(int32_t patch_at, const char *name);
void AddEventPos(int32_t entry, const char *name);
void AddDllEntry(const char *library, const char *name, int32_t call_type,
                 int32_t return_type, int32_t param_count,
                 int32_t *param_types);
void AddLoopPos(int32_t nest, int32_t level, int32_t continue_target,
                int32_t break_target);
void AddLoopReq(int32_t is_break, int32_t nest, int32_t level,
                int32_t patch_at);

void ResolveFuncCalls();
void ResolveLoops();
void OpcodeCleanup();

#endif
