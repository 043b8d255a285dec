/*
** pretty.cpp: the source listing, the parsed tree printed back as indented,
** fully parenthesised source on standard output.
**
** Listings of large scripts are long, so text is gathered in a buffer and
** handed to the host's Output callback or, without one, to stdout with
** fwrite: still through stdio, so it stays in order with the driver's
** printf lines. Sequence and operator chains go through walkSpine.
*/
#include "listing/pretty.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "orvel/orvel.h"
#include "parser/walk.h"

/* The text gathered so far, up to OUTBUF bytes. */
struct Printer {
  Compiler *C;
  // Borrowed from the vector in prettySCRIPTCOLLECTION, which outlives every use of the Printer.
  char *buf;
  // Never above OUTBUF, so the unsigned OUTBUF - len cannot wrap.
  size_t len;
};
enum : size_t { OUTBUF = 1 << 16 };

// Bypasses the buffer, so whoever calls it must have flushed earlier text first or the output
// changes order. The text needs no terminator, because its length goes with it.
static void emit(Printer *P, const char *text, size_t n) {
  const OrvelCallbacks *cb = P->C->callbacks;
  if (cb->Output)
    cb->Output(P->C->ExtData, text, static_cast<uint32_t>(n));
  else
    fwrite(text, 1, n, stdout);
}

// An empty buffer causes no output call at all.
static void flushOut(Printer *P) {
  if (P->len > 0) emit(P, P->buf, P->len);
  P->len = 0;
}

static void put(Printer *P, const char *text, size_t n) {
  // Compares with the room left: with 65530 bytes held, 6 more still fit, while 10 force a flush
  // and then land at the start of the buffer.
  if (n > OUTBUF - P->len) {
    flushOut(P);
    // A text larger than the whole buffer goes straight out; the flush above has already sent what
    // came before it.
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
  // Flushing before the store keeps the index at OUTBUF - 1 or lower.
  if (P->len == OUTBUF) flushOut(P);
  P->buf[P->len++] = c;
}

/* printf's "%i", without the format parsing. */
static void putInt(Printer *P, int32_t v) {
  // The longest value, -2147483648, takes 11 characters; no terminator is stored, since put is
  // given the length.
  char digits[12];
  char *p = digits + sizeof digits;
  // Negated as unsigned because the lowest int32_t has no positive counterpart: 0u - 2147483648u
  // is 2147483648u again, the magnitude wanted.
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  // Digits are stored backwards from the end of the array, so 507 writes 7, 0, 5. The test comes
  // last so that 0 still gives one digit.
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

// Formats directly into the free end of the buffer, and formats a second time only when the result
// did not fit.
static void vputf(Printer *P, const char *format, va_list ap) {
  va_list again;
  // The first vsnprintf uses up ap, so the copy for a second pass must be taken before it.
  va_copy(again, ap);
  size_t room = OUTBUF - P->len;
  int n = vsnprintf(P->buf + P->len, room, format, ap);
  // Strictly less, because vsnprintf also needs a byte for its terminator: a text of exactly
  // `room` characters would lose its last one. The terminator is not counted in len, so the next
  // text overwrites it.
  if (n >= 0 && static_cast<size_t>(n) < room) {
    P->len += static_cast<size_t>(n);
  } else if (n > 0) {
    // The cut-off attempt lies beyond len and is not sent; only the earlier complete text goes out
    // here.
    flushOut(P);
    std::vector<char> text(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    emit(P, text.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

/* 2 x level spaces (what "%*s" makes of an empty string at that width),
** then the formatted text. Plain texts skip the formatter. */
static void indentprintf(Printer *P, int level, const char *format, ...) {
  // Spaces may straddle a flush: level 3 with 4 bytes free writes 4 spaces, flushes, then writes
  // the other 2. The level must not be negative.
  for (size_t n = 2 * static_cast<size_t>(level); n > 0;) {
    if (P->len == OUTBUF) flushOut(P);
    size_t k = std::min(n, OUTBUF - P->len);
    std::memset(P->buf + P->len, ' ', k);
    P->len += k;
    n -= k;
  }
  // Names from the script must be passed as arguments to a "%s", never as the format itself, since
  // a '%' in the format starts a conversion.
  if (std::strchr(format, '%') == nullptr) {
    put(P, format);
    return;
  }
  va_list ap;
  va_start(ap, format);
  vputf(P, format, ap);
  va_end(ap);
}

// Declared ahead because the printers call each other in cycles, such as an expression printing an
// lvalue whose index is again an expression.
static void prettyTOPLEVEL(Printer *P, int level, TOPLEVEL *t);
static void prettyFUNCTION(Printer *P, int level, FUNCTION *f);
static void prettyEVENT(Printer *P, int level, EVENT *e);
static void prettyTYPE(Printer *P, TYPE *t);
static void prettyDECL(Printer *P, int level, DECL *d);
static void prettyFORINIT(Printer *P, int level, FORINIT *f);
static void prettySTM(Printer *P, int level, STM *s);
static void prettyIDENTIFIER(Printer *P, IDENTIFIER *i);
static void prettyEXP(Printer *P, EXP *e);
static void prettyLVALUE(Printer *P, LVALUE *l);

void prettySCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s) {
  std::vector<char> buf(OUTBUF);
  Printer printer = {C, buf.data(), 0};
  Printer *P = &printer;
  if (s->toplevels) prettyTOPLEVEL(P, 1, s->toplevels);
  // Whatever has not filled the buffer is still waiting here and would be lost without this flush.
  flushOut(P);
}

static void prettyTOPLEVEL(Printer *P, int level, TOPLEVEL *t) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: prettyFUNCTION(P, level, t->val.function); break;
      case TOPLEVEL_stms: prettySTM(P, level, t->val.stms); break;
      case TOPLEVEL_event: prettyEVENT(P, level, t->val.event); break;
      // Externals print no text, though the separator line below still follows one that has a
      // successor.
      case TOPLEVEL_external: break;
    }
    if (t->next) indentprintf(P, level, "\n");
  }
}

/* Methods list as functions. */
static void prettyFUNCTION(Printer *P, int level, FUNCTION *f) {
  indentprintf(P, level, "function %s(", f->name);
  // Formals ignore the level and end no line, so they stay between the parentheses of the header.
  if (f->formals) prettyDECL(P, level, f->formals);
  put(P, ")\n");
  indentprintf(P, level, "{\n");
  // A null body prints nothing, which leaves just the two braces.
  prettySTM(P, level + 1, f->body);
  indentprintf(P, level, "}\n");
}

static void prettyEVENT(Printer *P, int level, EVENT *e) {
  indentprintf(P, level, "on \"%s\"", e->name);
  indentprintf(P, level, "{\n");
  prettySTM(P, level + 1, e->body);
  indentprintf(P, level, "}\n");
}

static void prettyTYPE(Printer *P, TYPE *t) {
  switch (t->kind) {
    case TYPE_local: put(P, "var "); break;
    case TYPE_global: put(P, "global "); break;
    case TYPE_const: put(P, "const "); break;
  }
}

// Variables each take a line of their own, while formals and simple variables are joined with ", "
// and leave the line open for the caller.
static void prettyDECL(Printer *P, int level, DECL *d) {
  for (; d; d = d->next) {
    switch (d->kind) {
      case DECL_variable:
        // The empty format writes the indentation alone; put and the expression printers add none.
        indentprintf(P, level, "");
        prettyTYPE(P, d->type);
        prettyIDENTIFIER(P, d->identifiers);
        if (d->initialization) {
          put(P, " = ");
          prettyEXP(P, d->initialization);
        }
        put(P, ";\n");
        break;
      case DECL_formal:
        prettyTYPE(P, d->type);
        put(P, d->name);
        if (d->next) put(P, ", ");
        break;
      case DECL_simplevar:
        prettyTYPE(P, d->type);
        put(P, d->name);
        if (d->initialization) {
          put(P, " = ");
          prettyEXP(P, d->initialization);
        }
        if (d->next) put(P, ", ");
        break;
    }
  }
}

static void prettyFORINIT(Printer *P, int level, FORINIT *f) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      prettyDECL(P, level, f->val.decl);
    else
      prettyEXP(P, f->val.exp);
    if (f->next) putChar(P, ',');
  }
}

/* ((s1 s2) s3): the innermost first, then each second on the way out. */
static void prettySequence(Printer *P, int level, STM *s) {
  // Both callbacks pass the same level on, so the nesting of sequence nodes does not show as
  // indentation.
  walkSpine(
      P->C, s, [=](STM *first) { prettySTM(P, level, first); },
      [=](STM *seq) { prettySTM(P, level, seq->val.sequence.second); });
}

static void prettySTM(Printer *P, int level, STM *s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip: indentprintf(P, level, ";\n"); break;
    case STM_exp:
      indentprintf(P, level, "");
      prettyEXP(P, s->val.exp);
      put(P, ";\n");
      break;
    case STM_decl: prettyDECL(P, level, s->val.decl); break;
    case STM_return:
      indentprintf(P, level, "return ");
      // A null expression prints nothing, so a return without a value lists as "return ;".
      prettyEXP(P, s->val.exp);
      put(P, ";\n");
      break;
    case STM_if:
      indentprintf(P, level, "if (");
      prettyEXP(P, s->val.ifS.condition);
      putChar(P, ')');
      prettySTM(P, level, s->val.ifS.body);
      break;
    case STM_ifelse:
      indentprintf(P, level, "if (");
      prettyEXP(P, s->val.ifelseS.condition);
      putChar(P, ')');
      prettySTM(P, level, s->val.ifelseS.thenpart);
      indentprintf(P, level, " else ");
      prettySTM(P, level, s->val.ifelseS.elsepart);
      break;
    case STM_while:
      indentprintf(P, level, "while (");
      prettyEXP(P, s->val.whileS.condition);
      put(P, ") ");
      prettySTM(P, level, s->val.whileS.body);
      break;
    case STM_for:
      indentprintf(P, level, "for (");
      prettyFORINIT(P, level, s->val.forS.inits);
      put(P, "; ");
      prettyEXP(P, s->val.forS.condition);
      put(P, "; ");
      prettyEXP(P, s->val.forS.updates);
      put(P, ") ");
      prettySTM(P, level, s->val.forS.body);
      break;
    case STM_sequence: prettySequence(P, level, s); break;
    case STM_scope:
      // Ends the line that an if, else or loop header left open, so the brace starts on a fresh
      // one.
      putChar(P, '\n');
      indentprintf(P, level, "{ /* new scope */\n");
      prettySTM(P, level + 1, s->val.scope);
      indentprintf(P, level, "}\n");
      break;
    case STM_break: indentprintf(P, level, "break;\n"); break;
    case STM_continue: indentprintf(P, level, "continue;\n"); break;
    case STM_switch: break; /* not listed, nor its cases */
  }
}

static void prettyIDENTIFIER(Printer *P, IDENTIFIER *i) {
  for (; i; i = i->next) {
    put(P, i->name);
    if (i->next) putChar(P, ',');
  }
}

/* Indexed by kind - EXP_equals, as binaryOpcode is. */
static constexpr BinaryKindEntry<const char *> binaryOperator[] = {
    {EXP_equals, "=="}, {EXP_nequals, "!="}, {EXP_strictequals, "==="},
    {EXP_strictnequals, "!=="}, {EXP_less, "<"}, {EXP_greater, ">"},
    {EXP_lequals, "<="}, {EXP_gequals, ">="}, {EXP_plus, "+"},
    {EXP_minus, "-"}, {EXP_mult, "*"}, {EXP_div, "/"}, {EXP_modulo, "%"},
    {EXP_and, "&&"}, {EXP_or, "||"}};
// prettyBinary indexes the table by kind without a search, so a missing or misplaced entry would
// print the wrong operator.
static_assert(inBinaryKindOrder(binaryOperator),
              "one operator per two-operand kind, in the kinds' order");

/* A left-leaning chain opens all its parentheses first, then closes one
** per operator on the way back out. An operand inside the spine is never
** in a list, so only the chain's own record can have a `next`. */
static void prettyBinary(Printer *P, EXP *e) {
  // For a + b - c the last callback prints "((" on the way in, the first prints a, and the middle
  // one adds "+b)" and then "-c)", giving "((a+b)-c)".
  walkSpine(
      P->C, e, [P](EXP *left) { prettyEXP(P, left); },
      [P](EXP *op) {
        put(P, binaryOperator[op->kind - EXP_equals].value);
        prettyEXP(P, op->val.binary.right);
        putChar(P, ')');
      },
      [P](EXP *) { putChar(P, '('); });
}

/* One expression, without its `next` list. */
static void prettyOneEXP(Printer *P, EXP *e) {
  switch (e->kind) {
    case EXP_null: put(P, "null"); break;
    case EXP_intconst: putInt(P, e->val.intconst); break;
    // Only the value 1 lists as true.
    case EXP_boolconst: put(P, e->val.boolconst == 1 ? "true" : "false"); break;
    case EXP_floatconst: putDouble(P, e->val.floatconst); break;
    case EXP_stringconst:
      putChar(P, '"');
      put(P, e->val.stringconst);
      putChar(P, '"');
      break;
    case EXP_uminus:
      putChar(P, '-');
      // No parentheses are added here: a two-operand expression brings its own, as in -(a+b).
      prettyEXP(P, e->val.exp);
      break;
    case EXP_not:
      putChar(P, '!');
      prettyEXP(P, e->val.exp);
      break;
    case EXP_lvalue: prettyLVALUE(P, e->val.lvalue); break;
    case EXP_assignment:
      prettyLVALUE(P, e->val.assignment.lvalue);
      putChar(P, '=');
      prettyEXP(P, e->val.assignment.right);
      break;
    case EXP_invoke:
      put(P, e->val.invoke.name);
      putChar(P, '(');
      // The arguments are one `next` list, which prettyEXP separates with commas; a null list
      // leaves "()".
      prettyEXP(P, e->val.invoke.args);
      putChar(P, ')');
      break;
    case EXP_invokemethod:
      put(P, e->val.invokemethod.name);
      putChar(P, '[');
      prettyEXP(P, e->val.invokemethod.method);
      put(P, "](");
      prettyEXP(P, e->val.invokemethod.args);
      putChar(P, ')');
      break;
    case EXP_cast:
      putChar(P, '(');
      prettyTYPE(P, e->val.cast.type);
      putChar(P, ')');
      prettyEXP(P, e->val.cast.exp);
      break;
    case EXP_new:
      put(P, "new ");
      // A new expression keeps its name and arguments in val.invoke, just as a call does.
      put(P, e->val.invoke.name);
      putChar(P, '(');
      prettyEXP(P, e->val.invoke.args);
      putChar(P, ')');
      break;
    default:
      // A kind that has no case above and is not a two-operand one prints nothing; the test also
      // keeps the operator table's index in range.
      if (isBinaryEXP(e->kind)) prettyBinary(P, e);
      break;
  }
}

// Accepts null and prints nothing, which callers rely on for optional parts such as empty argument
// lists.
static void prettyEXP(Printer *P, EXP *e) {
  for (; e; e = e->next) {
    prettyOneEXP(P, e);
    if (e->next) putChar(P, ',');
  }
}

static void prettyLVALUE(Printer *P, LVALUE *l) {
  put(P, l->name);
  // A plain variable has no index; with one, the brackets hold a full expression, so a[b[1]]
  // recurses back through here.
  if (l->index) {
    putChar(P, '[');
    prettyEXP(P, l->index);
    putChar(P, ']');
  }
}
