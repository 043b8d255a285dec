%{
/*
** parse.y: the grammar and the tree it builds.
**
** Nodes take the line counter when their rule is reduced, so the shape
** of each rule (and which states must read a lookahead before reducing)
** decides the line stamps; tools/check-grammar guards the rules that must
** reduce without one. Every list is left-recursive, so that none keeps
** its finished elements on the parser's stack: only nesting fills it. A
** list grows on the tree's scratch stack and moves into the tree when it
** is complete. After a syntax error, a host that takes ErrorAt gets the
** parse resumed at the next statement or block end; for the others the
** first error ends it. Either way what it built goes with the tree's
** arrays, and the compile stops after the parse.
**
** A location is only the source position of a symbol's first token, and
** the one of a rule is its first symbol's: addNode stamps it (treepos)
** into every node. Where a node's name is not its rule's first token, the
** action sets its position from the name's. The nodes that declare keep
** where their rule ends (RULE_END), from the scanner's last token ends.
*/

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "orvel/orvel.h"
#include "parser/tree.h"
#include "support/error.h"
#include "support/location.h"
#include "support/memory.h"

#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
  ((Current) = (N) ? YYRHSLOC(Rhs, 1) : YYRHSLOC(Rhs, 0),                 \
   C->treepos = (Current))

/* Where the rule being reduced ends: past its last token, which is the
** one before the lookahead when there is one. An empty rule's end is the
** symbol's before it. */
#define RULE_END (yychar == YYEMPTY ? C->tokenEnd : C->tokenEndBefore)

static uint32_t scopeOf(Compiler *C, NodeId body);
static void nameNodes(Compiler *C, uint32_t start);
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

/* A location is one source position. Trivial, so that the stacks grow by
** copying; the four-number constructor is the one bison starts yylloc
** with. */
struct SourcePos {
  uint32_t pos;
  SourcePos() = default;
  constexpr SourcePos(uint32_t p) : pos(p) {}
  constexpr SourcePos(int, int, int, int) : pos(NOPOS) {}
  constexpr operator uint32_t() const { return pos; }
};
#define YYLTYPE_IS_TRIVIAL 1
#define YYLOCATION_PRINT(File, Loc) ((void)0)

/* A type keyword: its kind, and the line its declaration declares at. */
struct TypeAt {
  int32_t kind;
  int32_t line;
};

/* An lvalue until its expression is made: a use holds it, an assignment
** also keeps its line, where the store goes. */
struct Lvalue {
  uint32_t name;
  NodeId index;
  int32_t line;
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

/* A syntax error can show only after the parser has reduced on the token
** it cannot take, and those reductions forget what else it could have
** taken there. So each read keeps the top of the stack, from which the
** message is worked out. */
template <typename State>
static inline void watchRead(Compiler *C, const State *ss, const State *ssp) {
  static_assert(sizeof(State) == 1, "ParseWatch keeps states in bytes");
  ParseWatch &w = C->watch;
  w.depth = static_cast<uint32_t>(ssp - ss);
  std::memcpy(w.top, w.depth >= sizeof w.top ? ssp - (sizeof w.top - 1) : ss,
              sizeof w.top);
}

#define yylex(lval, lloc, C) (watchRead(C, yyss, yyssp), (yylex)(lval, lloc, C))
}

%initial-action { C->brackets.clear(); }

%union {
  int32_t intconst;
  double floatconst;
  uint32_t name; /* an interned text */
  NodeId node;
  uint32_t open; /* a list on the scratch stack: where it starts */
  uint32_t list; /* a finished list: its index in extra */
  Lvalue lvalue;
  TypeAt type;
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
%token <name> TOK_IDENTIFIER 302
%token <intconst> TOK_INTCONST 303 TOK_BOOLCONST 304
%token <floatconst> TOK_FLOATCONST 305
%token <name> TOK_STRINGCONST 306

%type <list> toplevellist formallist compound ext_typelist forinitlist
%type <list> switchbody
%type <open> toplevels formals ext_types identifiers stms forinits caselist
%type <open> explist exps
%type <node> toplevel function event external formal decl simplevar stm
%type <node> forinit case defaultcase initialization exp unary primary
%type <intconst> call_type returntype ext_param ext_type
%type <lvalue> lvalue
%type <type> type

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

/* Shift wins where the language wants it: a top-level statement run goes
** on while statements follow, rather than closing one stms item to open
** another (one conflict for each token that can start a statement, and
** the error token). */
%expect 23

%start scriptcollection

%%

/* The rules below this one have always read the lookahead by now. Only end
** of input may follow; on anything else the next state reports the syntax
** error, and the script must keep no root. */
scriptcollection
  : toplevellist
    {
      if (yychar == YYEOF)
        C->tree->root = addNode(C, NODE_KIND(SCRIPTCOLLECTION, root), $1);
    }
  ;

toplevellist
  : %empty { $$ = 0; }
  | toplevels { $$ = listClose(C, $1); }
  ;

toplevels
  : toplevel { $$ = listOpen(C); listPush(C, $1); }
  | toplevels toplevel { $$ = $1; listPush(C, $2); }
  ;

toplevel
  : function
  | stms { $$ = addNode(C, NODE_KIND(TOPLEVEL, stms), listClose(C, $1)); }
  | event
  | external
  ;

function
  : TOK_FUNCTION TOK_IDENTIFIER '(' formallist ')' compound
    {
      $$ = addNodeX(C, NODE_KIND(TOPLEVEL, function), $2, {$4, $6, 0, 0, RULE_END});
      setPos(C, $$, @2);
    }
  | TOK_METHOD TOK_IDENTIFIER '(' formallist ')' compound
    {
      $$ = addNodeX(C, NODE_KIND(TOPLEVEL, function), $2, {$4, $6, 1, 0, RULE_END});
      setPos(C, $$, @2);
    }
  ;

formallist
  : %empty { $$ = 0; }
  | formals { $$ = listClose(C, $1); }
  ;

formals
  : formal { $$ = listOpen(C); listPush(C, $1); }
  | formals ',' formal { $$ = $1; listPush(C, $3); }
  ;

formal
  : formalvar TOK_IDENTIFIER
    { $$ = addNode(C, NODE_KIND(DECL, formal), $2, RULE_END); setPos(C, $$, @2); }
  ;

formalvar
  : %empty
  | TOK_VAR
  ;

compound
  : '{' '}' { $$ = 0; }
  | '{' stms '}' { $$ = listClose(C, $2); }
  | '{' recovering '}' { $$ = 0; }
  | '{' stms recovering '}' { $$ = listClose(C, $2); }
  ;

/* After a syntax error the parse goes on at the next ';' or '}', for a
** host that hears every error; for the others it ends here, before any
** further token is read: the state after "error" reduces this rule
** without a lookahead. */
recovering
  : error { if (!C->recover) YYABORT; }
  ;

event
  : TOK_ON TOK_STRINGCONST stm
    {
      $$ = addNodeX(C, NODE_KIND(TOPLEVEL, event), $2, {$3, 0, RULE_END});
      setPos(C, $$, @2);
    }
  ;

external
  : TOK_EXTERNAL TOK_STRINGCONST call_type returntype TOK_IDENTIFIER
    '(' ext_typelist ')' ';'
    {
      $$ = addNodeX(C, NODE_KIND(TOPLEVEL, external), $5,
                    {$2, uint32_t($3), uint32_t($4), $7, RULE_END});
      setPos(C, $$, @5);
    }
  ;

call_type
  : %empty { $$ = CALL_TYPE_stdcall; }
  | TOK_STDCALL { $$ = CALL_TYPE_stdcall; }
  | TOK_CDECL { $$ = CALL_TYPE_cdecl; }
  | TOK_THISCALL { $$ = CALL_TYPE_thiscall; }
  ;

returntype
  : %empty { $$ = EXT_TYPE_void; }
  | ext_type
  ;

ext_typelist
  : %empty { $$ = 0; }
  | ext_types { $$ = listClose(C, $1); }
  ;

ext_types
  : ext_param { $$ = listOpen(C); listPush(C, uint32_t($1)); }
  | ext_types ',' ext_param { $$ = $1; listPush(C, uint32_t($3)); }
  ;

ext_param
  : ext_type
  | ext_type TOK_IDENTIFIER
  ;

ext_type
  : TOK_BOOL { $$ = EXT_TYPE_bool; }
  | TOK_LONG { $$ = EXT_TYPE_long; }
  | TOK_INT { $$ = EXT_TYPE_long; }
  | TOK_BYTE { $$ = EXT_TYPE_byte; }
  | TOK_STRING { $$ = EXT_TYPE_string; }
  | TOK_FLOAT { $$ = EXT_TYPE_float; }
  | TOK_DOUBLE { $$ = EXT_TYPE_double; }
  | TOK_MEMBUFFER { $$ = EXT_TYPE_membuffer; }
  ;

/* The names wait on the scratch stack, each with its position, until the
** last is read: their nodes are made then, last first, all stamped with
** the line of the token after the last name. */
decl
  : type identifiers { nameNodes(C, $2); } initialization ';'
    {
      $$ = addNodeX(C, NODE_KIND(DECL, variable), uint32_t($1.kind),
                    {$4, listClose(C, $2), RULE_END, uint32_t($1.line)});
    }
  ;

identifiers
  : TOK_IDENTIFIER { $$ = listOpen(C); listPush(C, $1); listPush(C, @1); }
  | identifiers ',' TOK_IDENTIFIER
    { $$ = $1; listPush(C, $3); listPush(C, @3); }
  ;

initialization
  : %empty { $$ = 0; }
  | '=' exp { $$ = $2; }
  ;

type
  : TOK_VAR { $$ = {TYPE_local, C->lineno}; }
  | TOK_GLOBAL { $$ = {TYPE_global, C->lineno}; }
  | TOK_CONST { $$ = {TYPE_const, C->lineno}; }
  ;

simplevar
  : TOK_VAR TOK_IDENTIFIER initialization
    {
      $$ = addNodeX(C, NODE_KIND(DECL, simplevar), $2, {$3, RULE_END});
      setPos(C, $$, @2);
    }
  ;

stms
  : stm { $$ = listOpen(C); listPush(C, $1); }
  | stms stm { $$ = $1; listPush(C, $2); }
  ;

stm
  : ';' { $$ = addNode(C, NODE_KIND(STM, skip)); }
  | recovering ';' { $$ = addNode(C, NODE_KIND(STM, skip)); }
  | TOK_RETURN ';' { $$ = addNode(C, NODE_KIND(STM, return)); }
  | TOK_RETURN exp ';' { $$ = addNode(C, NODE_KIND(STM, return), $2); }
  | TOK_IF '(' exp ')' stm %prec IF_WITHOUT_ELSE
    { $$ = addNode(C, NODE_KIND(STM, if), $3, scopeOf(C, $5)); }
  | TOK_IF '(' exp ')' stm TOK_ELSE stm
    {
      uint32_t thenpart = scopeOf(C, $5), elsepart = scopeOf(C, $7);
      $$ = addNodeX(C, NODE_KIND(STM, ifelse), $3, {thenpart, elsepart});
    }
  | TOK_WHILE '(' exp ')' stm { $$ = addNode(C, NODE_KIND(STM, while), $3, $5); }
  | TOK_FOR '(' forinitlist ';' exp ';' explist ')' stm
    {
      uint32_t body = scopeOf(C, $9);
      uint32_t updates = listClose(C, $7);
      $$ = addNodeX(C, NODE_KIND(STM, for), $5, {$3, updates, body});
    }
  | compound { $$ = addNode(C, NODE_KIND(STM, scope), $1); }
  | decl
  | exp ';' { $$ = $1; }
  | TOK_BREAK { $$ = addNode(C, NODE_KIND(STM, break)); }
  | TOK_CONTINUE { $$ = addNode(C, NODE_KIND(STM, continue)); }
  | TOK_SWITCH '(' exp ')' '{' switchbody '}'
    { $$ = addNode(C, NODE_KIND(STM, switch), $3, $6); }
  ;

forinitlist
  : %empty { $$ = 0; }
  | forinits { $$ = listClose(C, $1); }
  ;

forinits
  : forinit { $$ = listOpen(C); listPush(C, $1); }
  | forinits ',' forinit { $$ = $1; listPush(C, $3); }
  ;

forinit
  : simplevar
  | exp
  ;

switchbody
  : caselist { $$ = listClose(C, $1); }
  | caselist defaultcase { listPush(C, $2); $$ = listClose(C, $1); }
  ;

caselist
  : %empty { $$ = listOpen(C); }
  | caselist case { $$ = $1; listPush(C, $2); }
  ;

case
  : TOK_CASE primary ':' stms
    { $$ = addNode(C, NODE_KIND(CASE, normal), $2, listClose(C, $4)); }
  | TOK_CASE primary ':' { $$ = addNode(C, NODE_KIND(CASE, normal), $2, 0); }
  ;

defaultcase
  : TOK_DEFAULT ':' stms
    { $$ = addNode(C, NODE_KIND(CASE, default), 0, listClose(C, $3)); }
  ;

exp
  : lvalue '=' exp
    {
      $$ = addNodeX(C, NODE_KIND(EXP, assignment), $1.name,
                    {$3, $1.index, uint32_t($1.line)});
    }
  | exp TOK_EQUALS exp { $$ = addNode(C, NODE_KIND(EXP, equals), $1, $3); }
  | exp TOK_NEQUALS exp { $$ = addNode(C, NODE_KIND(EXP, nequals), $1, $3); }
  | exp TOK_STRICTEQUALS exp
    { $$ = addNode(C, NODE_KIND(EXP, strictequals), $1, $3); }
  | exp TOK_STRICTNEQUALS exp
    { $$ = addNode(C, NODE_KIND(EXP, strictnequals), $1, $3); }
  | exp '<' exp { $$ = addNode(C, NODE_KIND(EXP, less), $1, $3); }
  | exp '>' exp { $$ = addNode(C, NODE_KIND(EXP, greater), $1, $3); }
  | exp TOK_LEQUALS exp { $$ = addNode(C, NODE_KIND(EXP, lequals), $1, $3); }
  | exp TOK_GEQUALS exp { $$ = addNode(C, NODE_KIND(EXP, gequals), $1, $3); }
  | exp '+' exp { $$ = addNode(C, NODE_KIND(EXP, plus), $1, $3); }
  | exp '-' exp { $$ = addNode(C, NODE_KIND(EXP, minus), $1, $3); }
  | exp '*' exp { $$ = addNode(C, NODE_KIND(EXP, mult), $1, $3); }
  | exp '/' exp { $$ = addNode(C, NODE_KIND(EXP, div), $1, $3); }
  | exp '%' exp { $$ = addNode(C, NODE_KIND(EXP, modulo), $1, $3); }
  | exp TOK_AND exp { $$ = addNode(C, NODE_KIND(EXP, and), $1, $3); }
  | exp TOK_OR exp { $$ = addNode(C, NODE_KIND(EXP, or), $1, $3); }
  | TOK_NULL { $$ = addNode(C, NODE_KIND(EXP, null)); }
  | unary
  ;

unary
  : '-' unary { $$ = addNode(C, NODE_KIND(EXP, uminus), $2); }
  | '!' unary { $$ = addNode(C, NODE_KIND(EXP, not), $2); }
  | '(' type ')' unary
    { $$ = addNode(C, NODE_KIND(EXP, cast), $4, uint32_t($2.kind)); }
  | primary
  ;

primary
  : TOK_INTCONST
    { $$ = addNode(C, NODE_KIND(EXP, intconst), static_cast<uint32_t>($1)); }
  | TOK_BOOLCONST
    { $$ = addNode(C, NODE_KIND(EXP, boolconst), static_cast<uint32_t>($1)); }
  | TOK_FLOATCONST
    {
      uint64_t bits;
      std::memcpy(&bits, &$1, sizeof bits);
      $$ = addNode(C, NODE_KIND(EXP, floatconst), static_cast<uint32_t>(bits),
                   static_cast<uint32_t>(bits >> 32));
    }
  | TOK_STRINGCONST
    {
      if (C->callbacks->StringLiteral && !C->syntaxFailed)
        C->callbacks->StringLiteral(C->ExtData, C->lineno, 0,
                                    nameText(*C->tree, $1));
      $$ = addNode(C, NODE_KIND(EXP, stringconst), $1);
    }
  | lvalue { $$ = addNode(C, NODE_KIND(EXP, lvalue), $1.name, $1.index); }
  | '(' exp ')' { $$ = $2; }
  | TOK_IDENTIFIER '(' explist ')'
    {
      $$ = addNodeX(C, NODE_KIND(EXP, invoke), $1,
                    {listClose(C, $3, true), CALLEE_none});
    }
  | TOK_IDENTIFIER '.' TOK_IDENTIFIER '(' explist ')'
    {
      NodeId method = addNode(C, NODE_KIND(EXP, stringconst), $3);
      setPos(C, method, @3);
      $$ = addNodeX(C, NODE_KIND(EXP, invokemethod), $1,
                    {listClose(C, $5, true), method});
    }
  | TOK_IDENTIFIER '[' exp ']' '(' explist ')'
    {
      $$ = addNodeX(C, NODE_KIND(EXP, invokemethod), $1,
                    {listClose(C, $6, true), $3});
    }
  | TOK_NEW TOK_IDENTIFIER
    {
      $$ = addNodeX(C, NODE_KIND(EXP, new), $2, {0, CALLEE_none});
      setPos(C, $$, @2);
    }
  | TOK_NEW TOK_IDENTIFIER '(' explist ')'
    {
      $$ = addNodeX(C, NODE_KIND(EXP, new), $2, {listClose(C, $4, true), CALLEE_none});
      setPos(C, $$, @2);
    }
  ;

/* A call keeps its arguments last first, the order they are pushed in;
** a for keeps its updates in source order. */
explist
  : %empty { $$ = listOpen(C); }
  | exps
  ;

exps
  : exp { $$ = listOpen(C); listPush(C, $1); }
  | exps ',' exp { $$ = $1; listPush(C, $3); }
  ;

lvalue
  : TOK_IDENTIFIER { $$ = {$1, 0, C->lineno}; }
  | TOK_IDENTIFIER '.' TOK_IDENTIFIER
    {
      NodeId member = addNode(C, NODE_KIND(EXP, stringconst), $3);
      setPos(C, member, @3);
      $$ = {$1, member, C->lineno};
    }
  | TOK_IDENTIFIER '[' exp ']' { $$ = {$1, $3, C->lineno}; }
  ;

%%

/* A branch or loop body is a scope of its own: its one statement. */
static uint32_t scopeOf(Compiler *C, NodeId body) {
  uint32_t start = listOpen(C);
  listPush(C, body);
  return listClose(C, start);
}

/* Turns the pairs of name and position from `start` into IDENTIFIER
** nodes, in place. */
static void nameNodes(Compiler *C, uint32_t start) {
  std::vector<uint32_t> &scratch = C->tree->scratch;
  uint32_t count = static_cast<uint32_t>(scratch.size() - start) / 2;
  for (uint32_t i = count; i-- > 0;) {
    uint32_t at = start + 2 * i;
    NodeId name = addNode(C, NODE_KIND(IDENTIFIER, name), scratch[at]);
    setPos(C, name, scratch[at + 1]);
    scratch[at] = name;
  }
  for (uint32_t i = 0; i < count; i++) scratch[start + i] = scratch[start + 2 * i];
  scratch.resize(start + count);
}

/* The parser's symbol for a token code. */
static yysymbol_kind_t K(int token) { return YYTRANSLATE(token); }

/* How a token is written, for a message; a class of tokens by its name. */
static std::string tokenWord(yysymbol_kind_t k) {
  static const struct {
    yysymbol_kind_t kind;
    const char *text;
  } words[] = {
      {YYSYMBOL_YYEOF, "end of input"},
      {YYSYMBOL_TOK_IDENTIFIER, "identifier"},
      {YYSYMBOL_TOK_STRINGCONST, "string"},
      {YYSYMBOL_TOK_INTCONST, "number"},
      {YYSYMBOL_TOK_FLOATCONST, "number"},
      {YYSYMBOL_TOK_BOOLCONST, "'true' or 'false'"},
      {YYSYMBOL_TOK_AND, "'&&'"}, {YYSYMBOL_TOK_OR, "'||'"},
      {YYSYMBOL_TOK_EQUALS, "'=='"}, {YYSYMBOL_TOK_NEQUALS, "'!='"},
      {YYSYMBOL_TOK_STRICTEQUALS, "'==='"},
      {YYSYMBOL_TOK_STRICTNEQUALS, "'!=='"},
      {YYSYMBOL_TOK_LEQUALS, "'<='"}, {YYSYMBOL_TOK_GEQUALS, "'>='"},
      {YYSYMBOL_TOK_LONG, "'long'"}, {YYSYMBOL_TOK_BREAK, "'break;'"},
      {YYSYMBOL_TOK_CONTINUE, "'continue;'"},
  };
  for (const auto &w : words)
    if (w.kind == k) return w.text;
  std::string name = yysymbol_name(k);
  if (name.compare(0, 4, "TOK_") != 0) return name; /* "';'" */
  std::string word;
  for (char c : name.substr(4)) word += static_cast<char>(c - 'A' + 'a');
  return "'" + word + "'";
}

/* Does what the parser does with `token` on `stack`, up to shifting it
** (true) or finding it an error (false). */
static bool reduceOn(std::vector<int> &stack, yysymbol_kind_t token) {
  for (;;) {
    int state = stack.back();
    int rule = yypact[state];
    if (yypact_value_is_default(rule) || (rule += token) < 0 ||
        YYLAST < rule || yycheck[rule] != token) {
      rule = yydefact[state];
      if (rule == 0) return false;
    } else {
      rule = yytable[rule];
      if (yytable_value_is_error(rule)) return false;
      if (rule > 0) return true;
      rule = -rule;
    }
    stack.resize(stack.size() - yyr2[rule]);
    int top = stack.back();
    int lhs = yyr1[rule] - YYNTOKENS;
    int i = yypgoto[lhs] + top;
    stack.push_back(0 <= i && i <= YYLAST && yycheck[i] == top ? yytable[i]
                                                               : yydefgoto[lhs]);
  }
}

/* The stack as it was when the parser read the token it met the error
** at: what lies below the kept top, with the kept top. The guess holds
** when the parser's own reductions on the token lead from it to the stack
** as it stands (state 0 is only ever at the bottom); else that stack is
** the best there is. */
static std::vector<int> stackAtRead(const yypcontext_t *context,
                                    const Compiler *C) {
  const yy_state_t *bottom = context->yyssp;
  while (*bottom != 0) bottom--;
  std::vector<int> now(bottom, static_cast<const yy_state_t *>(context->yyssp) + 1);
  const ParseWatch &w = C->watch;
  yysymbol_kind_t token = yypcontext_token(context);
  if (token == YYSYMBOL_YYEMPTY || w.depth >= now.size() + sizeof w.top)
    return now;
  uint32_t kept = std::min<uint32_t>(w.depth + 1, sizeof w.top);
  std::vector<int> read(now.begin(), now.begin() + (w.depth + 1 - kept));
  read.insert(read.end(), w.top, w.top + kept);
  std::vector<int> replayed = read;
  return !reduceOn(replayed, token) && replayed == now ? read : now;
}

/* The tokens the parser could take where it read the token it met the
** error at, each tried as far as it would go: the list is exact, and a
** correct parse pays only for keeping the top of the stack. */
static int expectedTokens(const yypcontext_t *context, const Compiler *C,
                          yysymbol_kind_t (&found)[YYNTOKENS]) {
  const std::vector<int> stack = stackAtRead(context, C);
  int n = 0;
  for (int t = 0; t < YYNTOKENS; t++) {
    yysymbol_kind_t k = static_cast<yysymbol_kind_t>(t);
    std::vector<int> tried = stack;
    if (k != YYSYMBOL_YYerror && k != YYSYMBOL_YYUNDEF && reduceOn(tried, k))
      found[n++] = k;
  }
  return n;
}

/* What the parser expected, as a user would name it: the tokens that
** start an expression, a statement or a type go by the construct's name,
** and the operators that could have continued what came before are left
** out while anything else remains. */
static std::string expectedText(const yypcontext_t *context,
                                const Compiler *C) {
  yysymbol_kind_t found[YYNTOKENS];
  int n = expectedTokens(context, C, found);
  if (n <= 0) return std::string();
  std::vector<yysymbol_kind_t> left(found, found + n);
  auto has = [&left](yysymbol_kind_t k) {
    return std::find(left.begin(), left.end(), k) != left.end();
  };
  auto drop = [&left](std::initializer_list<yysymbol_kind_t> ks) {
    for (yysymbol_kind_t k : ks)
      left.erase(std::remove(left.begin(), left.end(), k), left.end());
  };
  std::vector<std::string> items;
  const std::initializer_list<yysymbol_kind_t> expression = {
      YYSYMBOL_TOK_IDENTIFIER, YYSYMBOL_TOK_INTCONST, YYSYMBOL_TOK_BOOLCONST,
      YYSYMBOL_TOK_FLOATCONST, YYSYMBOL_TOK_STRINGCONST, YYSYMBOL_TOK_NULL,
      YYSYMBOL_TOK_NEW, K('('), K('-'), K('!')};
  if (has(YYSYMBOL_TOK_IF)) {
    bool top = has(YYSYMBOL_TOK_FUNCTION);
    items.push_back(top ? "declaration or statement" : "statement");
    drop(expression);
    drop({K(';'), K('{'), YYSYMBOL_TOK_RETURN, YYSYMBOL_TOK_IF,
          YYSYMBOL_TOK_WHILE, YYSYMBOL_TOK_FOR, YYSYMBOL_TOK_VAR,
          YYSYMBOL_TOK_GLOBAL, YYSYMBOL_TOK_CONST, YYSYMBOL_TOK_BREAK,
          YYSYMBOL_TOK_CONTINUE, YYSYMBOL_TOK_SWITCH});
    if (top)
      drop({YYSYMBOL_TOK_FUNCTION, YYSYMBOL_TOK_METHOD, YYSYMBOL_TOK_ON,
            YYSYMBOL_TOK_EXTERNAL, YYSYMBOL_YYEOF});
  } else if (has(YYSYMBOL_TOK_IDENTIFIER) && has(YYSYMBOL_TOK_INTCONST)) {
    items.push_back("expression");
    drop(expression);
  }
  if (has(YYSYMBOL_TOK_BYTE) && has(YYSYMBOL_TOK_MEMBUFFER)) {
    items.push_back("type");
    drop({YYSYMBOL_TOK_BOOL, YYSYMBOL_TOK_LONG, YYSYMBOL_TOK_INT,
          YYSYMBOL_TOK_BYTE, YYSYMBOL_TOK_STRING, YYSYMBOL_TOK_FLOAT,
          YYSYMBOL_TOK_DOUBLE, YYSYMBOL_TOK_MEMBUFFER});
  }
  std::vector<yysymbol_kind_t> continuing = {
      YYSYMBOL_TOK_AND, YYSYMBOL_TOK_OR, YYSYMBOL_TOK_EQUALS,
      YYSYMBOL_TOK_NEQUALS, YYSYMBOL_TOK_STRICTEQUALS,
      YYSYMBOL_TOK_STRICTNEQUALS, K('<'), K('>'),
      YYSYMBOL_TOK_LEQUALS, YYSYMBOL_TOK_GEQUALS, K('+'),
      K('-'), K('*'), K('/'), K('%'), K('='),
      K('.'), K('['), K('('), YYSYMBOL_TOK_ELSE};
  bool other = !items.empty() ||
               std::any_of(left.begin(), left.end(), [&](yysymbol_kind_t k) {
                 return std::find(continuing.begin(), continuing.end(), k) ==
                        continuing.end();
               });
  for (yysymbol_kind_t k : left) {
    if (other && std::find(continuing.begin(), continuing.end(), k) !=
                     continuing.end())
      continue;
    std::string word = tokenWord(k);
    if (std::find(items.begin(), items.end(), word) == items.end())
      items.push_back(word);
  }
  if (items.empty() || items.size() > 5) return std::string();
  std::string text = items[0];
  for (size_t i = 1; i < items.size(); i++)
    text += (i + 1 == items.size() ? " or " : ", ") + items[i];
  return text;
}

static bool acceptsToken(const yypcontext_t *context, const Compiler *C,
                         yysymbol_kind_t k) {
  yysymbol_kind_t found[YYNTOKENS];
  int n = expectedTokens(context, C, found);
  return std::find(found, found + n, k) != found + n;
}

/* Error keeps the plain text; ErrorAt hears what was expected and which
** token was met, cut to a length that fits a message. A missing ';' is
** shown where it belongs, just past the token before, with the fix. */
static int yyreport_syntax_error(const yypcontext_t *context, Compiler *C) {
  bool atEnd = yypcontext_token(context) == YYSYMBOL_YYEOF;
  std::string met, text;
  if (!atEnd) met = TokenText(C);
  if (met.size() > 64) met = met.substr(0, 64) + "...";
  std::string expected = expectedText(context, C);
  std::string before = atEnd          ? " at end of input"
                       : met.empty() ? std::string()
                                     : " before '" + met + "'";
  /* The innermost bracket left open, when its closer would do here: at
  ** the end it is what is missing, and elsewhere one of the ways on. */
  char close = 0;
  if (!C->brackets.empty()) {
    char open = C->brackets.back().text;
    close = open == '{' ? '}' : open == '(' ? ')' : ']';
    if (!acceptsToken(context, C, K(close))) close = 0;
  }
  if (close && atEnd)
    text = std::string("expected '") + close + "'" + before;
  else if (!expected.empty())
    text = "expected " + expected + before;
  else if (atEnd)
    text = "syntax error near end of file";
  else if (met.empty())
    text = "syntax error";
  else
    text = "syntax error near '" + met + "'";
  uint32_t where = *yypcontext_location(context);
  bool semicolon = expected.compare(0, 3, "';'") == 0;
  if (semicolon && C->tokenEndBefore != NOPOS) where = C->tokenEndBefore;
  C->syntaxFailed = true;
  reportErrorAs(C, where, C->lineno, "syntax error", text.c_str());
  if (semicolon && C->tokenEndBefore != NOPOS)
    reportNote(C, where, "fix-it", "%s", ";");
  /* Only a bracket the parser would close: one a recovery skipped over may
  ** still be on the list. */
  if (close) {
    std::string note =
        std::string("to match this '") + C->brackets.back().text + "'";
    reportNote(C, C->brackets.back().pos, "note", "%s", note.c_str());
  }
  return 0;
}

/* Bison's one other message: the stack ran out, at the last token read. */
static void yyerror(SourcePos *where, Compiler *C, const char *) {
  C->syntaxFailed = true;
  reportErrorAs(C, *where, C->lineno, "syntax error",
                "syntax error: nesting too deep");
}
