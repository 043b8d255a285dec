%{
/*
** parse.y: the grammar and the tree it builds.
**
** Records take the line counter when their rule is reduced, so the shape
** of each rule (and which states must read a lookahead before reducing)
** decides the line stamps; tools/check-grammar guards the rules that must
** reduce without one. Lists are right-recursive and built in source order;
** statement lists and the top-level list are left-recursive, so that
** neither keeps its finished elements on the stack. There is no error
** recovery: the first error ends the parse, and the destructors below free
** whatever was on the stack.
**
** A location is the source position of a symbol's first token and the
** one just past its last; a rule's runs from its first symbol's start to
** its last symbol's end (an empty rule's is the symbol's before it). The
** constructors stamp the start (treepos) into the records that keep one.
** Where a record's name is not its rule's first token, the action sets
** `pos` from the name's; the records that declare keep the rule's `end`.
*/

#include <cstdio>
#include <string>

#include "orvel/orvel.h"
#include "parser/cleanup.h"
#include "parser/tree.h"
#include "support/error.h"
#include "support/location.h"
#include "support/memory.h"

#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
  ((Current).pos = YYRHSLOC(Rhs, (N) ? 1 : 0).pos,                        \
   (Current).end = YYRHSLOC(Rhs, N).end, C->treepos = (Current).pos)

static STM *scopeAt(Compiler *C, STM *body, uint32_t pos);
%}

/* All parser state is yyparse's own; the compile record comes in and
** goes on to the scanner. */
%define api.pure full
%param {Compiler *C}
%define api.location.type {SourcePos}
%locations
/* Syntax errors name the token met; only a stack overflow goes to
** yyerror. */
%define parse.error custom

%code requires {
#include "parser/tree.h"
#include "support/location.h"

/* A location is where its first token starts and where its last ends
** (the position just past it). Trivial, so that the stacks grow by
** copying; the four-number constructor is the one bison starts yylloc
** with. */
struct SourcePos {
  uint32_t pos;
  uint32_t end;
  SourcePos() = default;
  constexpr SourcePos(uint32_t p) : pos(p), end(p) {}
  constexpr SourcePos(int, int, int, int) : pos(NOPOS), end(NOPOS) {}
  constexpr operator uint32_t() const { return pos; }
};
#define YYLTYPE_IS_TRIVIAL 1
#define YYLOCATION_PRINT(File, Loc) ((void)0)

/* The top-level list while it grows: its ends, to append in place. */
struct TopLevels {
  TOPLEVEL *first, *last;
};
}

/* What the scanner gives the parser: this header is the one both share. */
%code provides {
#include <string>

/* The next token, its value and its position; 0 at the end of input. */
int yylex(YYSTYPE *lval, SourcePos *lloc, Compiler *C);
/* The last token's text as written, when its input is still being read
** (a syntax error names it); empty otherwise and at the end of input. */
std::string TokenText(Compiler *C);
}

%code {
static void yyerror(SourcePos *where, Compiler *C, const char *message);
}

%union {
  int32_t intconst;
  double floatconst;
  char *string;
  TOPLEVEL *toplevel;
  TopLevels toplevels;
  FUNCTION *function;
  EVENT *event;
  EXTERNAL *external;
  CALL_TYPE *call_type;
  EXT_TYPE *ext_type;
  DECL *decl;
  IDENTIFIER *identifier;
  TYPE *type;
  STM *stm;
  FORINIT *forinit;
  CASE *caseP;
  EXP *exp;
  LVALUE *lvalue;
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

%type <toplevel> toplevellist toplevel
%type <toplevels> toplevels
%type <function> function
%type <event> event
%type <external> external
%type <call_type> call_type
%type <ext_type> returntype ext_typelist ext_types ext_param ext_type
%type <decl> formallist formals formal decl simplevar
%type <identifier> identifiers
%type <type> type
%type <stm> compound stms stm
%type <forinit> forinitlist forinits forinit
%type <caseP> switchbody caselist case defaultcase
%type <exp> initialization exp unary primary explist exps
%type <lvalue> lvalue

/* An "else" binds to the nearest open "if": the if without else reduces
** only when the lookahead is not TOK_ELSE. */
%precedence IF_WITHOUT_ELSE
%precedence TOK_ELSE

/* "=" only ever meets tighter operators (its left side is an lvalue), so it
** needs a level but no associativity: "x = y = 1" nests by the rule. */
%precedence '='
%left TOK_AND TOK_OR
%left TOK_EQUALS TOK_NEQUALS TOK_STRICTEQUALS TOK_STRICTNEQUALS '<' '>'
      TOK_LEQUALS TOK_GEQUALS
%left '+' '-'
%left '*' '/'
%left '%'

/* Shift wins in two places, both as the language wants:
** - a top-level statement run goes on while statements follow, rather than
**   closing one stms item to open another (one conflict for each token
**   that can start a statement: 22);
** - a switch body that begins with "default" is the defaultcase
**   alternative, not an empty caselist before it (1). */
%expect 23

%destructor { Free(&C->arena, $$); } <string>
%destructor { if ($$) cleanupTOPLEVEL(C, $$); } <toplevel>
%destructor { cleanupTOPLEVEL(C, $$.first); } <toplevels>
%destructor { if ($$) cleanupFUNCTION(C, $$); } <function>
%destructor { if ($$) cleanupEVENT(C, $$); } <event>
%destructor { if ($$) cleanupEXTERNAL(C, $$); } <external>
%destructor { Free(&C->arena, $$); } <call_type>
%destructor { cleanupEXT_TYPE(C, $$); } <ext_type>
%destructor { if ($$) cleanupDECL(C, $$); } <decl>
%destructor { if ($$) cleanupIDENTIFIER(C, $$); } <identifier>
%destructor { if ($$) cleanupTYPE(C, $$); } <type>
%destructor { cleanupSTM(C, $$); } <stm>
%destructor { if ($$) cleanupFORINIT(C, $$); } <forinit>
%destructor { if ($$) cleanupCASE(C, $$); } <caseP>
%destructor { cleanupEXP(C, $$); } <exp>
%destructor { if ($$) cleanupLVALUE(C, $$); } <lvalue>

%start scriptcollection

%%

/* The rules below this one have always read the lookahead by now. Only end
** of input may follow; on anything else the next state reports the syntax
** error, and the script must keep no root. */
scriptcollection
  : toplevellist
    {
      if (yychar == YYEOF)
        C->thescriptcollection = makeSCRIPTCOLLECTION(C, $1);
      else if ($1)
        cleanupTOPLEVEL(C, $1);
    }
  ;

toplevellist
  : %empty { $$ = nullptr; }
  | toplevels { $$ = $1.first; }
  ;

toplevels
  : toplevel { $$ = {$1, $1}; }
  | toplevels toplevel { $$ = $1; $$.last->next = $2; $$.last = $2; }
  ;

toplevel
  : function { $$ = makeTOPLEVELfunction(C, $1); }
  | stms { $$ = makeTOPLEVELstms(C, $1); }
  | event { $$ = makeTOPLEVELevent(C, $1); }
  | external { $$ = makeTOPLEVELexternal(C, $1); }
  ;

function
  : TOK_FUNCTION TOK_IDENTIFIER '(' formallist ')' compound
    { $$ = makeFUNCTION(C, $2, $4, $6, 0); $$->pos = @2; $$->end = @$.end; }
  | TOK_METHOD TOK_IDENTIFIER '(' formallist ')' compound
    { $$ = makeFUNCTION(C, $2, $4, $6, 1); $$->pos = @2; $$->end = @$.end; }
  ;

formallist
  : %empty { $$ = nullptr; }
  | formals
  ;

formals
  : formal
  | formal ',' formals { $$ = $1; $$->next = $3; }
  ;

formal
  : formalvar TOK_IDENTIFIER
    { $$ = makeDECLformal(C, $2); $$->pos = @2; $$->end = @$.end; }
  ;

formalvar
  : %empty
  | TOK_VAR
  ;

compound
  : '{' '}' { $$ = nullptr; }
  | '{' stms '}' { $$ = $2; }
  ;

event
  : TOK_ON TOK_STRINGCONST stm
    { $$ = makeEVENT(C, $2, $3); $$->pos = @2; $$->end = @$.end; }
  ;

external
  : TOK_EXTERNAL TOK_STRINGCONST call_type returntype TOK_IDENTIFIER
    '(' ext_typelist ')' ';'
    {
      $$ = makeEXTERNAL(C, $5, $2, $4, $7, $3);
      $$->pos = @5;
      $$->end = @$.end;
    }
  ;

call_type
  : %empty { $$ = makeCALL_TYPEstdcall(C); }
  | TOK_STDCALL { $$ = makeCALL_TYPEstdcall(C); }
  | TOK_CDECL { $$ = makeCALL_TYPEcdecl(C); }
  | TOK_THISCALL { $$ = makeCALL_TYPEthiscall(C); }
  ;

returntype
  : %empty { $$ = makeEXT_TYPEvoid(C); }
  | ext_type
  ;

ext_typelist
  : %empty { $$ = nullptr; }
  | ext_types
  ;

ext_types
  : ext_param
  | ext_param ',' ext_types { $$ = $1; $$->next = $3; }
  ;

ext_param
  : ext_type
  | ext_type TOK_IDENTIFIER { $$ = $1; Free(&C->arena, $2); }
  ;

ext_type
  : TOK_BOOL { $$ = makeEXT_TYPEbool(C); }
  | TOK_LONG { $$ = makeEXT_TYPElong(C); }
  | TOK_INT { $$ = makeEXT_TYPElong(C); }
  | TOK_BYTE { $$ = makeEXT_TYPEbyte(C); }
  | TOK_STRING { $$ = makeEXT_TYPEstring(C); }
  | TOK_FLOAT { $$ = makeEXT_TYPEfloat(C); }
  | TOK_DOUBLE { $$ = makeEXT_TYPEdouble(C); }
  | TOK_MEMBUFFER { $$ = makeEXT_TYPEmembuffer(C); }
  ;

decl
  : type identifiers initialization ';'
    { $$ = makeDECLvariable(C, $1, $2, $3); $$->end = @$.end; }
  ;

identifiers
  : TOK_IDENTIFIER { $$ = makeIDENTIFIER(C, $1); }
  | TOK_IDENTIFIER ',' identifiers
    { $$ = makeIDENTIFIER(C, $1); $$->next = $3; }
  ;

initialization
  : %empty { $$ = nullptr; }
  | '=' exp { $$ = $2; }
  ;

type
  : TOK_VAR { $$ = makeTYPElocal(C); }
  | TOK_GLOBAL { $$ = makeTYPEglobal(C); }
  | TOK_CONST { $$ = makeTYPEconst(C); }
  ;

simplevar
  : TOK_VAR TOK_IDENTIFIER initialization
    { $$ = makeDECLsimplevar(C, $2, $3); $$->pos = @2; $$->end = @$.end; }
  ;

stms
  : stm
  | stms stm { $$ = makeSTMsequence(C, $1, $2); }
  ;

stm
  : ';' { $$ = makeSTMskip(C); }
  | TOK_RETURN ';' { $$ = makeSTMreturn(C, nullptr); }
  | TOK_RETURN exp ';' { $$ = makeSTMreturn(C, $2); }
  | TOK_IF '(' exp ')' stm %prec IF_WITHOUT_ELSE
    { $$ = makeSTMif(C, $3, scopeAt(C, $5, @5)); }
  | TOK_IF '(' exp ')' stm TOK_ELSE stm
    { $$ = makeSTMifelse(C, $3, scopeAt(C, $5, @5), scopeAt(C, $7, @7)); }
  | TOK_WHILE '(' exp ')' stm { $$ = makeSTMwhile(C, $3, $5); }
  | TOK_FOR '(' forinitlist ';' exp ';' explist ')' stm
    { $$ = makeSTMfor(C, $3, $5, $7, scopeAt(C, $9, @9)); }
  | compound { $$ = makeSTMscope(C, $1); }
  | decl { $$ = makeSTMdecl(C, $1); }
  | exp ';' { $$ = makeSTMexp(C, $1); }
  | TOK_BREAK { $$ = makeSTMbreak(C); }
  | TOK_CONTINUE { $$ = makeSTMcontinue(C); }
  | TOK_SWITCH '(' exp ')' '{' switchbody '}'
    { $$ = makeSTMswitch(C, $3, $6); }
  ;

forinitlist
  : %empty { $$ = nullptr; }
  | forinits
  ;

forinits
  : forinit
  | forinit ',' forinits { $$ = $1; $$->next = $3; }
  ;

forinit
  : simplevar { $$ = makeFORINITdecl(C, $1); }
  | exp { $$ = makeFORINITexp(C, $1); }
  ;

switchbody
  : defaultcase
  | caselist
  | caselist defaultcase { $$ = $1; addDefaultCase($1, $2); }
  ;

caselist
  : %empty { $$ = nullptr; }
  | case caselist { $$ = $1; $$->next = $2; }
  ;

case
  : TOK_CASE primary ':' stms { $$ = makeCASEnormal(C, $2, $4); }
  | TOK_CASE primary ':' { $$ = makeCASEnormal(C, $2, nullptr); }
  ;

defaultcase
  : TOK_DEFAULT ':' stms { $$ = makeCASEdefault(C, $3); }
  ;

exp
  : lvalue '=' exp { $$ = makeEXPassignment(C, $1, $3); }
  | exp TOK_EQUALS exp { $$ = makeEXPequals(C, $1, $3); }
  | exp TOK_NEQUALS exp { $$ = makeEXPnequals(C, $1, $3); }
  | exp TOK_STRICTEQUALS exp { $$ = makeEXPstrictequals(C, $1, $3); }
  | exp TOK_STRICTNEQUALS exp { $$ = makeEXPstrictnequals(C, $1, $3); }
  | exp '<' exp { $$ = makeEXPless(C, $1, $3); }
  | exp '>' exp { $$ = makeEXPgreater(C, $1, $3); }
  | exp TOK_LEQUALS exp { $$ = makeEXPlequals(C, $1, $3); }
  | exp TOK_GEQUALS exp { $$ = makeEXPgequals(C, $1, $3); }
  | exp '+' exp { $$ = makeEXPplus(C, $1, $3); }
  | exp '-' exp { $$ = makeEXPminus(C, $1, $3); }
  | exp '*' exp { $$ = makeEXPmult(C, $1, $3); }
  | exp '/' exp { $$ = makeEXPdiv(C, $1, $3); }
  | exp '%' exp { $$ = makeEXPmodulo(C, $1, $3); }
  | exp TOK_AND exp { $$ = makeEXPand(C, $1, $3); }
  | exp TOK_OR exp { $$ = makeEXPor(C, $1, $3); }
  | TOK_NULL { $$ = makeEXPnull(C); }
  | unary
  ;

unary
  : '-' unary { $$ = makeEXPuminus(C, $2); }
  | '!' unary { $$ = makeEXPnot(C, $2); }
  | '(' type ')' unary { $$ = makeEXPcast(C, $2, $4); }
  | primary
  ;

primary
  : TOK_INTCONST { $$ = makeEXPintconst(C, $1); }
  | TOK_BOOLCONST { $$ = makeEXPboolconst(C, $1); }
  | TOK_FLOATCONST { $$ = makeEXPfloatconst(C, $1); }
  | TOK_STRINGCONST
    {
      if (C->callbacks->StringLiteral)
        C->callbacks->StringLiteral(C->ExtData, C->lineno, 0, $1);
      $$ = makeEXPstringconst(C, $1);
    }
  | lvalue { $$ = makeEXPlvalue(C, $1); }
  | '(' exp ')' { $$ = $2; }
  | TOK_IDENTIFIER '(' explist ')' { $$ = makeEXPinvoke(C, $1, $3); }
  | TOK_IDENTIFIER '.' TOK_IDENTIFIER '(' explist ')'
    {
      $$ = makeEXPinvokemethod(C, $1, makeEXPstringconst(C, $3), $5);
      setPos($$->val.invokemethod.method, @3);
    }
  | TOK_IDENTIFIER '[' exp ']' '(' explist ')'
    { $$ = makeEXPinvokemethod(C, $1, $3, $6); }
  | TOK_NEW TOK_IDENTIFIER { $$ = makeEXPnew(C, $2, nullptr); setPos($$, @2); }
  | TOK_NEW TOK_IDENTIFIER '(' explist ')'
    { $$ = makeEXPnew(C, $2, $4); setPos($$, @2); }
  ;

explist
  : %empty { $$ = nullptr; }
  | exps
  ;

exps
  : exp
  | exp ',' exps { $$ = $1; $$->next = $3; }
  ;

lvalue
  : TOK_IDENTIFIER { $$ = makeLVALUEid(C, $1, nullptr); }
  | TOK_IDENTIFIER '.' TOK_IDENTIFIER
    { $$ = makeLVALUEid(C, $1, $3); setPos($$->index, @3); }
  | TOK_IDENTIFIER '[' exp ']' { $$ = makeLVALUEexp(C, $1, $3); }
  ;

%%

/* The scope a branch or loop body gets starts where the body does. */
static STM *scopeAt(Compiler *C, STM *body, uint32_t pos) {
  STM *s = makeSTMscope(C, body);
  setPos(s, pos);
  return s;
}

/* Error keeps the plain text; ErrorAt hears which token was met, cut to a
** length that fits a message. */
static int yyreport_syntax_error(const yypcontext_t *context, Compiler *C) {
  char detail[256];
  std::string text;
  if (yypcontext_token(context) != YYSYMBOL_YYEOF) text = TokenText(C);
  if (yypcontext_token(context) == YYSYMBOL_YYEOF)
    std::snprintf(detail, sizeof detail, "syntax error near end of file");
  else if (text.empty())
    std::snprintf(detail, sizeof detail, "syntax error");
  else if (text.size() > 64)
    std::snprintf(detail, sizeof detail, "syntax error near '%.64s...'",
                  text.c_str());
  else
    std::snprintf(detail, sizeof detail, "syntax error near '%s'",
                  text.c_str());
  reportErrorAs(C, *yypcontext_location(context), C->lineno, "syntax error",
                detail);
  return 0;
}

/* Bison's one other message: the stack ran out, at the last token read. */
static void yyerror(SourcePos *where, Compiler *C, const char *) {
  reportErrorAs(C, *where, C->lineno, "syntax error",
                "syntax error: nesting too deep");
}
