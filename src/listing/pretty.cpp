/*
** pretty.cpp: the source listing, the parsed tree printed back as indented,
** fully parenthesised source on standard output.
**
** Listings of large scripts are long, so text is gathered in a buffer and
** handed to the host's Output callback or, without one, to stdout with
** fwrite: still through stdio, so it stays in order with the driver's
** printf lines. Operator chains go through walkSpine.
*/
#include "listing/pretty.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "orvel/orvel.h"
#include "parser/walk.h"

/* The text gathered so far, up to OUTBUF bytes. */
struct Printer {
  // Gives access to the host callbacks and their ExtData, and is what walkSpine needs to run.
  Compiler *C;
  const Tree &T;
  // Borrowed from prettySCRIPTCOLLECTION, which owns the OUTBUF bytes for the length of the
  // listing.
  char *buf;
  // Stays between 0 and OUTBUF. A full buffer is a valid state, so whoever writes next has to make
  // room first.
  size_t len;
};
// The size_t base keeps OUTBUF - len and the std::min in indentprintf in one unsigned type. The
// value is 65536.
enum : size_t { OUTBUF = 1 << 16 };

// Sends text straight to the host or stdout, past the buffer, so anything gathered earlier must be
// flushed first or the output comes out of order. The text has a length and no terminator.
static void emit(Printer *P, const char *text, size_t n) {
  const OrvelCallbacks *cb = P->C->callbacks;
  if (cb->Output)
    cb->Output(P->C->ExtData, text, static_cast<uint32_t>(n));
  else
    fwrite(text, 1, n, stdout);
}

// An empty buffer makes no call, so the host gets no zero-length piece from here. Resetting len
// makes the whole buffer free again.
static void flushOut(Printer *P) {
  if (P->len > 0) emit(P, P->buf, P->len);
  P->len = 0;
}

static void put(Printer *P, const char *text, size_t n) {
  // Compared as room left rather than len + n, which cannot wrap because len never exceeds OUTBUF.
  // With len 65000 there is room for 536 bytes, so a text of 600 flushes first and is then copied
  // to the start, leaving len at 600.
  if (n > OUTBUF - P->len) {
    flushOut(P);
    // A text larger than the whole buffer can never be copied, so it goes out directly. The flush
    // just before keeps it behind the earlier text.
    if (n > OUTBUF) {
      emit(P, text, n);
      return;
    }
  }
  std::memcpy(P->buf + P->len, text, n);
  P->len += n;
}

static void put(Printer *P, const char *text) {
  put(P, text, std::strlen(text));
}

static void putChar(Printer *P, char c) {
  // The flush comes before the store, since index OUTBUF lies outside the buffer.
  if (P->len == OUTBUF) flushOut(P);
  P->buf[P->len++] = c;
}

/* printf's "%i", without the format parsing. */
static void putInt(Printer *P, int32_t v) {
  // Enough for the longest value, -2147483648, which takes 11 characters. Digits are filled in
  // from the end, so -42 stores '2', '4', '-' and then prints the 3 characters from p on.
  char digits[12];
  char *p = digits + sizeof digits;
  // Negating in unsigned arithmetic gives INT32_MIN its magnitude 2147483648, where -v would
  // overflow. The do loop below runs at least once, so 0 prints as "0".
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  put(P, p, static_cast<size_t>(digits + sizeof digits - p));
}

/* Doubles keep printf's own "%f"; the largest one is 317 characters. */
static void putDouble(Printer *P, double v) {
  char text[400];
  int n = snprintf(text, sizeof text, "%f", v);
  put(P, text, static_cast<size_t>(n));
}

/* 2 x level spaces (what "%*s" makes of an empty string at that width),
** then the text. Every text the listing indents is a literal, so none
** goes through a formatter. */
template <size_t N>
static void indentprintf(Printer *P, int level, const char (&text)[N]) {
  // The level must not be negative, as the cast would turn it into a huge count. Indentation may
  // straddle a flush: with 2 bytes free and 4 spaces due, 2 fill the buffer, it is flushed, and
  // the other 2 start the next one.
  for (size_t n = 2 * static_cast<size_t>(level); n > 0;) {
    if (P->len == OUTBUF) flushOut(P);
    size_t k = std::min(n, OUTBUF - P->len);
    std::memset(P->buf + P->len, ' ', k);
    P->len += k;
    n -= k;
  }
  // N counts the literal's terminator, which is not printed. An empty literal has N of 1 and so
  // gives indentation alone.
  put(P, text, N - 1);
}

static void prettyTOPLEVEL(Printer *P, int level, NodeId t);
static void prettyFUNCTION(Printer *P, int level, NodeId f);
static void prettyEVENT(Printer *P, int level, NodeId e);
static void prettyTYPE(Printer *P, TYPEKind t);
static void prettyDECL(Printer *P, int level, NodeId d, bool more);
static void prettyFORINIT(Printer *P, int level, List inits);
static void prettySTM(Printer *P, int level, NodeId s);
static void prettyIDENTIFIER(Printer *P, List identifiers);
static void prettyEXP(Printer *P, NodeId e);
static void prettyLVALUE(Printer *P, uint32_t name, NodeId index);

static void putName(Printer *P, uint32_t name) {
  put(P, nameText(P->T, name), nameLength(P->T, name));
}

void prettySCRIPTCOLLECTION(Compiler *C, NodeId root) {
  // Not zeroed: zeroing wrote all 16 pages of it on every compile, empty
  // ones too, a fifth of an empty compile's instructions.
  std::unique_ptr<char[]> buf(new char[OUTBUF]);
  Printer printer = {C, *C->tree, buf.get(), 0};
  Printer *P = &printer;
  // Toplevels start at level 1, so even the outermost lines are indented by two spaces.
  List toplevels = SCRIPTCOLLECTION_root_toplevels(P->T, root);
  for (uint32_t i = 0; i < toplevels.size(); i++) {
    prettyTOPLEVEL(P, 1, toplevels.items[i]);
    // The separator goes between toplevels and not after the last one. It is a line holding two
    // spaces, not an empty line.
    if (i + 1 < toplevels.size()) indentprintf(P, 1, "\n");
  }
  // Without this last flush the text still in the buffer would be lost when buf is freed.
  flushOut(P);
}

static void prettySTMS(Printer *P, int level, List stms) {
  for (NodeId s : stms) prettySTM(P, level, s);
}

static void prettyTOPLEVEL(Printer *P, int level, NodeId t) {
  switch (kindOf<TOPLEVELKind>(P->T, t)) {
    case TOPLEVEL_function: prettyFUNCTION(P, level, t); break;
    case TOPLEVEL_stms: prettySTMS(P, level, TOPLEVEL_stms_stms(P->T, t)); break;
    case TOPLEVEL_event: prettyEVENT(P, level, t); break;
    // Prints nothing itself, though the caller still writes its separator line after it.
    case TOPLEVEL_external: break;
  }
}

/* Methods list as functions. */
static void prettyFUNCTION(Printer *P, int level, NodeId f) {
  indentprintf(P, level, "function ");
  putName(P, TOPLEVEL_function_name(P->T, f));
  putChar(P, '(');
  List formals = TOPLEVEL_function_formals(P->T, f);
  // Formals print as fragments on the same line: two named a and b give "(var a, var b)".
  for (uint32_t i = 0; i < formals.size(); i++)
    prettyDECL(P, level, formals.items[i], i + 1 < formals.size());
  put(P, ")\n");
  indentprintf(P, level, "{\n");
  prettySTMS(P, level + 1, TOPLEVEL_function_body(P->T, f));
  indentprintf(P, level, "}\n");
}

static void prettyEVENT(Printer *P, int level, NodeId e) {
  indentprintf(P, level, "on \"");
  putName(P, TOPLEVEL_event_name(P->T, e));
  putChar(P, '"');
  indentprintf(P, level, "{\n");
  // A handler's body is one statement node, unlike a function's body, which is a list.
  prettySTM(P, level + 1, TOPLEVEL_event_body(P->T, e));
  indentprintf(P, level, "}\n");
}

// Each word carries its own trailing space, so callers can write the name directly after it.
static void prettyTYPE(Printer *P, TYPEKind t) {
  switch (t) {
    case TYPE_local: put(P, "var "); break;
    case TYPE_global: put(P, "global "); break;
    case TYPE_const: put(P, "const "); break;
  }
}

static void prettyInit(Printer *P, NodeId init) {
  // Node 0 stands for no initialiser.
  if (init == 0) return;
  put(P, " = ");
  prettyEXP(P, init);
}

/* `more`: another formal follows. */
static void prettyDECL(Printer *P, int level, NodeId d, bool more) {
  const Tree &T = P->T;
  switch (kindOf<DECLKind>(T, d)) {
    case DECL_variable:
      // Writes only the indentation, because the word that follows depends on the declared type.
      indentprintf(P, level, "");
      prettyTYPE(P, declType(T, d));
      prettyIDENTIFIER(P, DECL_variable_identifiers(T, d));
      prettyInit(P, DECL_variable_initialization(T, d));
      put(P, ";\n");
      break;
    case DECL_formal:
      prettyTYPE(P, TYPE_local);
      putName(P, DECL_formal_name(T, d));
      if (more) put(P, ", ");
      break;
    case DECL_simplevar:
      prettyTYPE(P, TYPE_local);
      putName(P, DECL_simplevar_name(T, d));
      prettyInit(P, DECL_simplevar_initialization(T, d));
      break;
  }
}

/* A for's initialisers: simplevar declarations and expressions. */
static void prettyFORINIT(Printer *P, int level, List inits) {
  for (uint32_t i = 0; i < inits.size(); i++) {
    NodeId f = inits.items[i];
    // Both kinds of node share the list, so the record is tested before either printer reads the
    // node. The comma is added here for both, which is why `more` is false: two declarations give
    // "var i = 0,var j = 1".
    if (recordOf(P->T, f) == RECORD_DECL)
      prettyDECL(P, level, f, false);
    else
      prettyEXP(P, f);
    if (i + 1 < inits.size()) putChar(P, ',');
  }
}

static void prettyList(Printer *P, List exps) {
  for (uint32_t i = 0; i < exps.size(); i++) {
    prettyEXP(P, exps.items[i]);
    if (i + 1 < exps.size()) putChar(P, ',');
  }
}

static void prettyScope(Printer *P, int level, List stms) {
  // Ends the line the caller left open, such as "if (x)", so the brace stands on a line of its own
  // at the caller's level.
  putChar(P, '\n');
  indentprintf(P, level, "{ /* new scope */\n");
  prettySTMS(P, level + 1, stms);
  indentprintf(P, level, "}\n");
}

/* An expression or a declaration may stand as a statement. */
static void prettySTM(Printer *P, int level, NodeId s) {
  const Tree &T = P->T;
  // The record tests must precede the switch, whose cases are STMKind values and would mean
  // nothing for an expression or a declaration.
  if (recordOf(T, s) == RECORD_EXP) {
    indentprintf(P, level, "");
    prettyEXP(P, s);
    put(P, ";\n");
    return;
  }
  if (recordOf(T, s) == RECORD_DECL) return prettyDECL(P, level, s, false);
  switch (kindOf<STMKind>(T, s)) {
    case STM_skip: indentprintf(P, level, ";\n"); break;
    case STM_return:
      indentprintf(P, level, "return ");
      // A return without a value has node 0 here and prints as "return ;".
      if (STM_return_exp(T, s)) prettyEXP(P, STM_return_exp(T, s));
      put(P, ";\n");
      break;
    case STM_if:
      indentprintf(P, level, "if (");
      prettyEXP(P, STM_if_condition(T, s));
      putChar(P, ')');
      prettyScope(P, level, STM_if_body(T, s));
      break;
    case STM_ifelse:
      indentprintf(P, level, "if (");
      prettyEXP(P, STM_ifelse_condition(T, s));
      putChar(P, ')');
      prettyScope(P, level, STM_ifelse_thenpart(T, s));
      // prettyScope has just ended its line, so the else begins a new one and needs its own
      // indentation.
      indentprintf(P, level, " else ");
      prettyScope(P, level, STM_ifelse_elsepart(T, s));
      break;
    case STM_while:
      indentprintf(P, level, "while (");
      prettyEXP(P, STM_while_condition(T, s));
      put(P, ") ");
      // The body is a single statement, not a list, so it adds no braces unless it is itself a
      // scope.
      prettySTM(P, level, STM_while_body(T, s));
      break;
    case STM_for:
      indentprintf(P, level, "for (");
      prettyFORINIT(P, level, STM_for_inits(T, s));
      put(P, "; ");
      prettyEXP(P, STM_for_condition(T, s));
      put(P, "; ");
      prettyList(P, STM_for_updates(T, s));
      put(P, ") ");
      prettyScope(P, level, STM_for_body(T, s));
      break;
    case STM_scope: prettyScope(P, level, STM_scope_body(T, s)); break;
    case STM_break: indentprintf(P, level, "break;\n"); break;
    case STM_continue: indentprintf(P, level, "continue;\n"); break;
    case STM_switch: break; /* not listed, nor its cases */
  }
}

static void prettyIDENTIFIER(Printer *P, List identifiers) {
  for (uint32_t i = 0; i < identifiers.size(); i++) {
    putName(P, IDENTIFIER_name_name(P->T, identifiers.items[i]));
    if (i + 1 < identifiers.size()) putChar(P, ',');
  }
}

/* Indexed by kind - EXP_equals, as binaryOpcode is. */
static constexpr BinaryKindEntry<const char *> binaryOperator[] = {
    {EXP_equals, "=="}, {EXP_nequals, "!="}, {EXP_strictequals, "==="},
    {EXP_strictnequals, "!=="}, {EXP_less, "<"}, {EXP_greater, ">"},
    {EXP_lequals, "<="}, {EXP_gequals, ">="}, {EXP_plus, "+"},
    {EXP_minus, "-"}, {EXP_mult, "*"}, {EXP_div, "/"}, {EXP_modulo, "%"},
    {EXP_and, "&&"}, {EXP_or, "||"}};
static_assert(inBinaryKindOrder(binaryOperator),
              "one operator per two-operand kind, in the kinds' order");

/* A left-leaning chain opens all its parentheses first, then closes one
** per operator on the way back out. */
static void prettyBinary(Printer *P, NodeId e) {
  // The callbacks are the leftmost operand, the way out and the way in, so the last one prints
  // first. For a-b-c it writes "((", then a, then "-b)" and "-c)", giving "((a-b)-c)".
  walkSpine(
      P->C, e, [P](NodeId left) { prettyEXP(P, left); },
      [P](NodeId op) {
        // The unchecked index relies on the two-operand kinds being consecutive from EXP_equals,
        // which itself maps to entry 0.
        put(P, binaryOperator[kindOf<EXPKind>(P->T, op) - EXP_equals].value);
        prettyEXP(P, P->T.b[op]);
        putChar(P, ')');
      },
      [P](NodeId) { putChar(P, '('); });
}

// Shared by plain calls, with an empty prefix, and by "new ". Method calls print themselves, since
// a bracketed expression stands between name and arguments: o["m"](x).
static void prettyCall(Printer *P, const char *prefix, uint32_t name, List args) {
  put(P, prefix);
  putName(P, name);
  putChar(P, '(');
  prettyList(P, args);
  putChar(P, ')');
}

static void prettyEXP(Printer *P, NodeId e) {
  const Tree &T = P->T;
  switch (kindOf<EXPKind>(T, e)) {
    case EXP_null: put(P, "null"); break;
    case EXP_intconst:
      putInt(P, static_cast<int32_t>(EXP_intconst_value(T, e)));
      break;
    case EXP_boolconst:
      put(P, EXP_boolconst_value(T, e) == 1 ? "true" : "false");
      break;
    case EXP_floatconst: putDouble(P, floatValue(T, e)); break;
    case EXP_stringconst:
      putChar(P, '"');
      putName(P, EXP_stringconst_text(T, e));
      putChar(P, '"');
      break;
    case EXP_uminus:
      putChar(P, '-');
      // No parentheses are added here, because a two-operand expression brings its own: negating
      // a+b prints "-(a+b)".
      prettyEXP(P, EXP_uminus_exp(T, e));
      break;
    case EXP_not:
      putChar(P, '!');
      prettyEXP(P, EXP_not_exp(T, e));
      break;
    case EXP_lvalue:
      prettyLVALUE(P, EXP_lvalue_name(T, e), EXP_lvalue_index(T, e));
      break;
    case EXP_assignment:
      prettyLVALUE(P, EXP_assignment_name(T, e), EXP_assignment_index(T, e));
      putChar(P, '=');
      prettyEXP(P, EXP_assignment_right(T, e));
      break;
    case EXP_invoke:
      prettyCall(P, "", EXP_invoke_name(T, e), EXP_invoke_args(T, e));
      break;
    case EXP_invokemethod:
      putName(P, EXP_invokemethod_name(T, e));
      putChar(P, '[');
      prettyEXP(P, EXP_invokemethod_method(T, e));
      put(P, "](");
      prettyList(P, EXP_invokemethod_args(T, e));
      putChar(P, ')');
      break;
    case EXP_cast:
      putChar(P, '(');
      prettyTYPE(P, static_cast<TYPEKind>(EXP_cast_type(T, e)));
      putChar(P, ')');
      prettyEXP(P, EXP_cast_exp(T, e));
      break;
    case EXP_new:
      prettyCall(P, "new ", EXP_new_name(T, e), EXP_new_args(T, e));
      break;
    // A kind added to this macro also needs its entry in binaryOperator, since prettyBinary looks
    // the operator up by kind.
    CASE_BINARY_EXP prettyBinary(P, e); break;
  }
}

static void prettyLVALUE(Printer *P, uint32_t name, NodeId index) {
  putName(P, name);
  // Index 0 means a plain variable, printed as "a"; otherwise the element form "a[i]" is used, for
  // reads and assignments alike.
  if (index) {
    putChar(P, '[');
    prettyEXP(P, index);
    putChar(P, ']');
  }
}
