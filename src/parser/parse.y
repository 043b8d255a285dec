%{
/* parse.y: the grammar. (stub: accepts only the empty script) */
#include "driver/error.h"
#include "parser/tree.h"
#include "scanner/scanner.h"
%}

%union {
  int32_t intconst;
  double floatconst;
  char *string;
}

%token TOK_AND 258 TOK_ELSE 259 TOK_EQUALS 260 TOK_GEQUALS 261 TOK_IF 262
%token TOK_INT 263 TOK_LEQUALS 264 TOK_NEQUALS 265 TOK_OR 266 TOK_RETURN 267
%token TOK_STRICTEQUALS 268 TOK_STRICTNEQUALS 269 TOK_BOOL 270 TOK_LONG 271
%token TOK_BYTE 272 TOK_STRING 273 TOK_FLOAT 275 TOK_DOUBLE 276
%token TOK_MEMBUFFER 278 TOK_STDCALL 279 TOK_CDECL 280 TOK_THISCALL 281
%token TOK_WHILE 284 TOK_FOR 286 TOK_FUNCTION 287 TOK_METHOD 288 TOK_VAR 289
%token TOK_GLOBAL 290 TOK_CONST 291 TOK_NULL 292 TOK_BREAK 293
%token TOK_CONTINUE 294 TOK_NEW 295 TOK_ON 297 TOK_EXTERNAL 298
%token TOK_SWITCH 299 TOK_CASE 300 TOK_DEFAULT 301
%token <string> TOK_IDENTIFIER 302
%token <intconst> TOK_INTCONST 303 TOK_BOOLCONST 304
%token <floatconst> TOK_FLOATCONST 305
%token <string> TOK_STRINGCONST 306

%%
scriptcollection: %empty { thescriptcollection = makeSCRIPTCOLLECTION(nullptr); }
;
%%
