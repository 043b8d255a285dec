/*
 * Exercises a symbol table through insertion, lookup and nested scopes, with names interned first.
 * The tests compare record pointers: inserting a name again must give back its first record, and a
 * lookup must reach the nearest table that holds the name, going from child to parent. Each test
 * makes its own tables, so a table holds just what that test put in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "semantic/symtab.h"
#include "support/host.h"
#include "support/names.h"

namespace {

/* Tables hold interned names. */
uint32_t N(const std::string &text) { return Intern(C, text.data(), text.size()); }

/* Names that differ only in their first byte are told apart. */
TEST(Symtab, NamesEndingAlikeStayApart) {
  // Both names are 33 bytes long, so their length does not tell them apart either.
  std::string tail(32, 'q');
  std::string n1 = "x" + tail, n2 = "y" + tail;
  SymbolTable *t = initSymbolTable(C);
  SYMBOL *a = putSymbol(C, t, N(n1), SYMBOL_variable);
  SYMBOL *b = putSymbol(C, t, N(n2), SYMBOL_function);
  EXPECT_NE(a, b);
  EXPECT_EQ(getSymbol(t, N(n1)), a);
  EXPECT_EQ(getSymbol(t, N(n2)), b);
}

TEST(Symtab, InsertKeepsTheFirstRecordUnchanged) {
  char x[] = "x", y[] = "y";
  SymbolTable *t = initSymbolTable(C);
  SYMBOL *s = putSymbol(C, t, N(x), SYMBOL_variable);
  EXPECT_EQ(s->external, 0);
  // A repeated insert acts as a lookup: the new kind and the external flag are dropped.
  EXPECT_EQ(putSymbol(C, t, N(x), SYMBOL_function), s);
  EXPECT_EQ(putExternalSymbol(C, t, N(x), SYMBOL_function), s);
  EXPECT_EQ(s->kind, SYMBOL_variable);
  EXPECT_EQ(s->external, 0);
  SYMBOL *e = putExternalSymbol(C, t, N(y), SYMBOL_function);
  EXPECT_EQ(e->external, 1);
  EXPECT_EQ(e->kind, SYMBOL_function);
  EXPECT_EQ(putSymbol(C, t, N(y), SYMBOL_variable), e);
  EXPECT_EQ(e->external, 1);
}

TEST(Symtab, ChildHidesParentAndDefSearchesOneTable) {
  // x1 and x2 are separate arrays, so equal text must intern alike for the lookups to succeed.
  char x1[] = "x", x2[] = "x", y[] = "y";
  SymbolTable *g = initSymbolTable(C);
  SymbolTable *c = scopeSymbolTable(C, g);
  EXPECT_EQ(g->parent, nullptr);
  EXPECT_EQ(c->parent, g);
  SYMBOL *gx = putSymbol(C, g, N(x1), SYMBOL_function);
  SYMBOL *cx = putSymbol(C, c, N(x2), SYMBOL_variable);
  SYMBOL *gy = putSymbol(C, g, N(y), SYMBOL_variable);
  EXPECT_NE(gx, cx);
  EXPECT_EQ(getSymbol(c, N("x")), cx);
  EXPECT_EQ(getSymbol(g, N("x")), gx);
  // y is in the parent, so defSymbol gives 0 for the child although getSymbol finds gy from there.
  EXPECT_EQ(defSymbol(c, N("y")), 0);
  EXPECT_EQ(defSymbol(g, N("y")), 1);
  EXPECT_EQ(getSymbol(c, N("y")), gy);
  EXPECT_EQ(getSymbol(c, N("z")), nullptr);
  EXPECT_EQ(getSymbol(c, N("X")), nullptr); /* case-sensitive */
}

/* Far more names than chains: the index grows many times over and must
** still find each record, in its own table and from a child. */
TEST(Symtab, ManyNamesEachFoundOnce) {
  const int n = 20000;
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) names.push_back("g" + std::to_string(i));
  SymbolTable *g = initSymbolTable(C);
  SymbolTable *c = scopeSymbolTable(C, g);
  std::vector<SYMBOL *> records;
  for (std::string &name : names)
    records.push_back(putSymbol(C, g, N(name), SYMBOL_variable));
  // g7 goes into both tables, so the child must answer cx at i == 7 and the parent's record
  // elsewhere.
  std::string local = "g7";
  SYMBOL *cx = putSymbol(C, c, N(local), SYMBOL_function);
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(getSymbol(g, N(names[i])), records[i]) << names[i];
    ASSERT_EQ(putExternalSymbol(C, g, N(names[i]), SYMBOL_function), records[i]);
    ASSERT_EQ(getSymbol(c, N(names[i])), i == 7 ? cx : records[i]);
  }
  // One past the last inserted name, g19999.
  EXPECT_EQ(getSymbol(c, N("g20000")), nullptr);
  EXPECT_EQ(defSymbol(c, N("g8")), 0);
  EXPECT_EQ(records[5]->kind, SYMBOL_variable);
  EXPECT_EQ(records[5]->external, 0);
}

}  // namespace
