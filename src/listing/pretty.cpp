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

static char outbuf[1 << 16];
static size_t outlen = 0;

static void emit(const char *text, size_t n) {
  if (callbacks.Output)
    callbacks.Output(ExtData, text, static_cast<uint32_t>(n));
  else
    fwrite(text, 1, n, stdout);
}

static void flushOut() {
  if (outlen > 0) emit(outbuf, outlen);
  outlen = 0;
}

static void put(const char *text, size_t n) {
  if (n > sizeof outbuf - outlen) {
    flushOut();
    if (n > sizeof outbuf) {
      emit(text, n);
      return;
    }
  }
  std::memcpy(outbuf + outlen, text, n);
  outlen += n;
}

static void put(const char *text) { put(text, std::strlen(text)); }

static void putChar(char c) {
  if (outlen == sizeof outbuf) flushOut();
  outbuf[outlen++] = c;
}

/* printf's "%i", without the format parsing. */
static void putInt(int32_t v) {
  char digits[12];
  char *p = digits + sizeof digits;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  put(p, static_cast<size_t>(digits + sizeof digits - p));
}

/* Doubles keep printf's own "%f"; the largest one is 317 characters. */
static void putDouble(double v) {
  char text[400];
  int n = snprintf(text, sizeof text, "%f", v);
  put(text, static_cast<size_t>(n));
}

static void vputf(const char *format, va_list ap) {
  va_list again;
  va_copy(again, ap);
  size_t room = sizeof outbuf - outlen;
  int n = vsnprintf(outbuf + outlen, room, format, ap);
  if (n >= 0 && static_cast<size_t>(n) < room) {
    outlen += static_cast<size_t>(n);
  } else if (n > 0) {
    flushOut();
    std::vector<char> text(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    emit(text.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

/* 2 x level spaces (what "%*s" makes of an empty string at that width),
** then the formatted text. Plain texts skip the formatter. */
static void indentprintf(int level, const char *format, ...) {
  for (size_t n = 2 * static_cast<size_t>(level); n > 0;) {
    if (outlen == sizeof outbuf) flushOut();
    size_t k = std::min(n, sizeof outbuf - outlen);
    std::memset(outbuf + outlen, ' ', k);
    outlen += k;
    n -= k;
  }
  if (std::strchr(format, '%') == nullptr) {
    put(format);
    return;
  }
  va_list ap;
  va_start(ap, format);
  vputf(format, ap);
  va_end(ap);
}

static void prettyTOPLEVEL(int level, TOPLEVEL *t);
static void prettyFUNCTION(int level, FUNCTION *f);
static void prettyEVENT(int level, EVENT *e);
static void prettyTYPE(TYPE *t);
static void prettyDECL(int level, DECL *d);
static void prettyFORINIT(int level, FORINIT *f);
static void prettySTM(int level, STM *s);
static void prettyIDENTIFIER(IDENTIFIER *i);
static void prettyEXP(EXP *e);
static void prettyLVALUE(LVALUE *l);

void prettySCRIPTCOLLECTION(SCRIPTCOLLECTION *s) {
  if (s->toplevels) prettyTOPLEVEL(1, s->toplevels);
  flushOut();
}

static void prettyTOPLEVEL(int level, TOPLEVEL *t) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: prettyFUNCTION(level, t->val.function); break;
      case TOPLEVEL_stms: prettySTM(level, t->val.stms); break;
      case TOPLEVEL_event: prettyEVENT(level, t->val.event); break;
      case TOPLEVEL_external: break;
    }
    if (t->next) indentprintf(level, "\n");
  }
}

/* Methods list as functions. */
static void prettyFUNCTION(int level, FUNCTION *f) {
  indentprintf(level, "function %s(", f->name);
  if (f->formals) prettyDECL(level, f->formals);
  put(")\n");
  indentprintf(level, "{\n");
  prettySTM(level + 1, f->body);
  indentprintf(level, "}\n");
}

static void prettyEVENT(int level, EVENT *e) {
  indentprintf(level, "on \"%s\"", e->name);
  indentprintf(level, "{\n");
  prettySTM(level + 1, e->body);
  indentprintf(level, "}\n");
}

static void prettyTYPE(TYPE *t) {
  switch (t->kind) {
    case TYPE_local: put("var "); break;
    case TYPE_global: put("global "); break;
    case TYPE_const: put("const "); break;
  }
}

static void prettyDECL(int level, DECL *d) {
  for (; d; d = d->next) {
    switch (d->kind) {
      case DECL_variable:
        indentprintf(level, "");
        prettyTYPE(d->type);
        prettyIDENTIFIER(d->identifiers);
        if (d->initialization) {
          put(" = ");
          prettyEXP(d->initialization);
        }
        put(";\n");
        break;
      case DECL_formal:
        prettyTYPE(d->type);
        put(d->name);
        if (d->next) put(", ");
        break;
      case DECL_simplevar:
        prettyTYPE(d->type);
        put(d->name);
        if (d->initialization) {
          put(" = ");
          prettyEXP(d->initialization);
        }
        if (d->next) put(", ");
        break;
    }
  }
}

static void prettyFORINIT(int level, FORINIT *f) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      prettyDECL(level, f->val.decl);
    else
      prettyEXP(f->val.exp);
    if (f->next) putChar(',');
  }
}

/* ((s1 s2) s3): the innermost first, then each second on the way out. */
static void prettySequence(int level, STM *s) {
  walkSpine(
      s, [=](STM *first) { prettySTM(level, first); },
      [=](STM *seq) { prettySTM(level, seq->val.sequence.second); });
}

static void prettySTM(int level, STM *s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip: indentprintf(level, ";\n"); break;
    case STM_exp:
      indentprintf(level, "");
      prettyEXP(s->val.exp);
      put(";\n");
      break;
    case STM_decl: prettyDECL(level, s->val.decl); break;
    case STM_return:
      indentprintf(level, "return ");
      prettyEXP(s->val.exp);
      put(";\n");
      break;
    case STM_if:
      indentprintf(level, "if (");
      prettyEXP(s->val.ifS.condition);
      putChar(')');
      prettySTM(level, s->val.ifS.body);
      break;
    case STM_ifelse:
      indentprintf(level, "if (");
      prettyEXP(s->val.ifelseS.condition);
      putChar(')');
      prettySTM(level, s->val.ifelseS.thenpart);
      indentprintf(level, " else ");
      prettySTM(level, s->val.ifelseS.elsepart);
      break;
    case STM_while:
      indentprintf(level, "while (");
      prettyEXP(s->val.whileS.condition);
      put(") ");
      prettySTM(level, s->val.whileS.body);
      break;
    case STM_for:
      indentprintf(level, "for (");
      prettyFORINIT(level, s->val.forS.inits);
      put("; ");
      prettyEXP(s->val.forS.condition);
      put("; ");
      prettyEXP(s->val.forS.updates);
      put(") ");
      prettySTM(level, s->val.forS.body);
      break;
    case STM_sequence: prettySequence(level, s); break;
    case STM_scope:
      putChar('\n');
      indentprintf(level, "{ /* new scope */\n");
      prettySTM(level + 1, s->val.scope);
      indentprintf(level, "}\n");
      break;
    case STM_break: indentprintf(level, "break;\n"); break;
    case STM_continue: indentprintf(level, "continue;\n"); break;
    case STM_switch: break; /* not listed, nor its cases */
  }
}

static void prettyIDENTIFIER(IDENTIFIER *i) {
  for (; i; i = i->next) {
    put(i->name);
    if (i->next) putChar(',');
  }
}

static const char *const binaryOperator[] = {
    "==", "!=", "===", "!==", "<", ">", "<=", ">=",
    "+",  "-",  "*",   "/",   "%", "&&", "||"};

/* A left-leaning chain opens all its parentheses first, then closes one
** per operator on the way back out. An operand inside the spine is never
** in a list, so only the chain's own record can have a `next`. */
static void prettyBinary(EXP *e) {
  walkSpine(
      e, [](EXP *left) { prettyEXP(left); },
      [](EXP *op) {
        put(binaryOperator[op->kind - EXP_equals]);
        prettyEXP(op->val.binary.right);
        putChar(')');
      },
      [](EXP *) { putChar('('); });
}

/* One expression, without its `next` list. */
static void prettyOneEXP(EXP *e) {
  switch (e->kind) {
    case EXP_null: put("null"); break;
    case EXP_intconst: putInt(e->val.intconst); break;
    case EXP_boolconst: put(e->val.boolconst == 1 ? "true" : "false"); break;
    case EXP_floatconst: putDouble(e->val.floatconst); break;
    case EXP_stringconst:
      putChar('"');
      put(e->val.stringconst);
      putChar('"');
      break;
    case EXP_uminus:
      putChar('-');
      prettyEXP(e->val.exp);
      break;
    case EXP_not:
      putChar('!');
      prettyEXP(e->val.exp);
      break;
    case EXP_lvalue: prettyLVALUE(e->val.lvalue); break;
    case EXP_assignment:
      prettyLVALUE(e->val.assignment.lvalue);
      putChar('=');
      prettyEXP(e->val.assignment.right);
      break;
    case EXP_invoke:
      put(e->val.invoke.name);
      putChar('(');
      prettyEXP(e->val.invoke.args);
      putChar(')');
      break;
    case EXP_invokemethod:
      put(e->val.invokemethod.name);
      putChar('[');
      prettyEXP(e->val.invokemethod.method);
      put("](");
      prettyEXP(e->val.invokemethod.args);
      putChar(')');
      break;
    case EXP_cast:
      putChar('(');
      prettyTYPE(e->val.cast.type);
      putChar(')');
      prettyEXP(e->val.cast.exp);
      break;
    case EXP_new:
      put("new ");
      put(e->val.invoke.name);
      putChar('(');
      prettyEXP(e->val.invoke.args);
      putChar(')');
      break;
    default:
      if (isBinaryEXP(e->kind)) prettyBinary(e);
      break;
  }
}

static void prettyEXP(EXP *e) {
  for (; e; e = e->next) {
    prettyOneEXP(e);
    if (e->next) putChar(',');
  }
}

static void prettyLVALUE(LVALUE *l) {
  put(l->name);
  if (l->index) {
    putChar('[');
    prettyEXP(l->index);
    putChar(']');
  }
}
