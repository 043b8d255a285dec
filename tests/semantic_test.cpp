#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/error.h"
#include "orvel/orvel.h"
#include "parser/tree.h"
#include "semantic/symbol.h"
#include "semantic/symtab.h"
#include "semantic/weed.h"
#include "support/host.h"

namespace {

/* ---- passes run on hand-built trees, to see the shapes they leave ---- */

char *dup(const char *s) {
  char *d = static_cast<char *>(std::malloc(std::strlen(s) + 1));
  std::strcpy(d, s);
  return d;
}

EXP *var(const char *name) {
  return makeEXPlvalue(makeLVALUEid(dup(name), nullptr));
}
EXP *call(const char *name) { return makeEXPinvoke(dup(name), nullptr); }
STM *scopes(int depth, STM *body) {
  while (depth-- > 0) body = makeSTMscope(body);
  return body;
}

/* The tree goes to thescriptcollection so that FinalCleanup releases it
** (and the sanitizer build sees any leak or double release). */
class Passes : public testing::Test {
 protected:
  TestHost host;
  SCRIPTCOLLECTION *root = nullptr;

  void script(std::vector<TOPLEVEL *> items) {
    for (size_t i = 1; i < items.size(); i++) items[i - 1]->next = items[i];
    root = thescriptcollection =
        makeSCRIPTCOLLECTION(items.empty() ? nullptr : items[0]);
  }
  void weed() { weedSCRIPTCOLLECTION(root); }
  void symbols() { symSCRIPTCOLLECTION(root); }
  void TearDown() override { FinalCleanup(); }
};

TEST_F(Passes, SplitSharesTypeAndInitialiserAndKeepsTheLine) {
  lineno = 3;
  IDENTIFIER *ids = makeIDENTIFIER(dup("a"));
  ids->next = makeIDENTIFIER(dup("b"));
  ids->next->next = makeIDENTIFIER(dup("c"));
  DECL *d = makeDECLvariable(makeTYPEglobal(), ids, makeEXPintconst(1));
  DECL *after =
      makeDECLvariable(makeTYPElocal(), makeIDENTIFIER(dup("z")), nullptr);
  d->next = after;
  script({makeTOPLEVELstms(makeSTMdecl(d))});
  lineno = 9;
  weed();
  DECL *r = d;
  for (const char *name : {"a", "b", "c"}) {
    ASSERT_NE(r, after);
    EXPECT_EQ(r->kind, DECL_variable);
    EXPECT_STREQ(r->identifiers->name, name);
    EXPECT_EQ(r->identifiers->next, nullptr);
    EXPECT_EQ(r->type, d->type);
    EXPECT_EQ(r->initialization, d->initialization);
    EXPECT_EQ(r->lineno, 3);
    EXPECT_EQ(r->shared, r != d);
    r = r->next;
  }
  EXPECT_EQ(r, after);
  EXPECT_EQ(after->shared, 0);
  EXPECT_TRUE(host.errors.empty());
}

/* Each visit removes the level just below the visited scope. */
TEST_F(Passes, ScopeCollapseKeepsEveryOtherLevel) {
  struct {
    int depth, left;
  } rows[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}};
  std::vector<TOPLEVEL *> items;
  std::vector<STM *> tops, leaves;
  for (const auto &r : rows) {
    leaves.push_back(makeSTMexp(makeEXPintconst(r.depth)));
    tops.push_back(scopes(r.depth, leaves.back()));
    items.push_back(makeTOPLEVELstms(tops.back()));
  }
  /* if (x) { } and if (x) { y(); } as the parser wraps them. */
  STM *emptyIf = makeSTMif(var("x"), scopes(2, nullptr));
  STM *leaf = makeSTMexp(call("y"));
  STM *fullIf = makeSTMif(var("x"), scopes(2, leaf));
  items.push_back(makeTOPLEVELstms(makeSTMsequence(emptyIf, fullIf)));
  script(items);
  weed();
  for (size_t i = 0; i < tops.size(); i++) {
    int n = 0;
    STM *s = tops[i];
    for (; s->kind == STM_scope; s = s->val.scope) n++;
    EXPECT_EQ(n, rows[i].left) << "depth " << rows[i].depth;
    EXPECT_EQ(s, leaves[i]);
  }
  STM *b = emptyIf->val.ifS.body;
  EXPECT_EQ(b->kind, STM_scope);
  EXPECT_EQ(b->val.scope, nullptr);
  b = fullIf->val.ifS.body;
  EXPECT_EQ(b->kind, STM_scope);
  EXPECT_EQ(b->val.scope, leaf);
}

/* Calls link to the global record; external and host functions carry
** the external flag. */
TEST_F(Passes, CallsLinkToTheirSymbols) {
  TestHost::predeclareFunc("host");
  FUNCTION *g = makeFUNCTION(dup("g"), nullptr, nullptr, 0);
  EXTERNAL *x = makeEXTERNAL(dup("x"), dup("lib.dll"), makeEXT_TYPEvoid(),
                             nullptr, makeCALL_TYPEstdcall());
  EXP *cg = call("g"), *cx = call("x"), *ch = call("host");
  EXP *ng = makeEXPnew(dup("g"), nullptr);
  STM *body = makeSTMsequence(makeSTMsequence(makeSTMexp(cg), makeSTMexp(cx)),
                              makeSTMsequence(makeSTMexp(ch), makeSTMexp(ng)));
  EVENT *e = makeEVENT(dup("go"), makeSTMscope(body));
  script(
      {makeTOPLEVELevent(e), makeTOPLEVELfunction(g), makeTOPLEVELexternal(x)});
  weed();
  symbols();
  ASSERT_TRUE(host.errors.empty());
  SymbolTable *global = root->symbols;
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(g->symbols->parent, global);
  EXPECT_EQ(e->symbols->parent, global);
  struct {
    EXP *exp;
    const char *name;
    int external;
  } rows[] = {{cg, "g", 0}, {cx, "x", 1}, {ch, "host", 1}, {ng, "g", 0}};
  for (const auto &r : rows) {
    EXPECT_EQ(r.exp->val.invoke.symbol, getSymbol(global, r.name)) << r.name;
    ASSERT_NE(r.exp->val.invoke.symbol, nullptr);
    EXPECT_EQ(r.exp->val.invoke.symbol->kind, SYMBOL_function);
    EXPECT_EQ(r.exp->val.invoke.symbol->external, r.external) << r.name;
  }
}

/* A million statements in one sequence and a million operands in one
** chain go through every pass without deep recursion, and the errors
** still come in source order. `bad` makes the faulty leaves undefined
** variables (declaration pass) or undefined calls (resolution pass). */
void deepScript(bool calls) {
  const int n = 1000000;
  auto bad = [&](const char *name) { return calls ? call(name) : var(name); };
  lineno = 1;
  STM *seq = makeSTMexp(bad("first"));
  for (int i = 2; i < n; i++) {
    lineno = i;
    EXP *e = i == n / 2 ? bad("left") : var("x");
    if (i == n / 2) {
      for (int k = 0; k < n; k++) e = makeEXPplus(e, var("x"));
      e = makeEXPplus(e, bad("right"));
    }
    seq = makeSTMsequence(seq, makeSTMexp(e));
  }
  lineno = n;
  seq = makeSTMsequence(seq, makeSTMexp(bad("last")));
  DECL *x =
      makeDECLvariable(makeTYPElocal(), makeIDENTIFIER(dup("x")), nullptr);
  thescriptcollection = makeSCRIPTCOLLECTION(
      makeTOPLEVELstms(makeSTMsequence(makeSTMdecl(x), seq)));
}

TEST_F(Passes, DeepChainsKeepSourceOrder) {
  for (bool calls : {false, true}) {
    deepScript(calls);
    root = thescriptcollection;
    weed();
    symbols();
    const char *fmt = calls ? "Function '%s' is referenced but not defined"
                            : "Variable '%s' is referenced but not defined";
    auto msg = [&](const char *name) {
      char buf[80];
      std::snprintf(buf, sizeof buf, fmt, name);
      return std::string(buf);
    };
    std::vector<Diagnostic> want = {{1, msg("first")},
                                    {500000, msg("left")},
                                    {500000, msg("right")},
                                    {1000000, msg("last")}};
    EXPECT_EQ(host.errors, want) << (calls ? "calls" : "variables");
    FinalCleanup();
    host.errors.clear();
  }
}

}  // namespace
