/*
 * Checks the symbol table through its insert and lookup calls: names are kept apart by their full
 * text, a repeated insert returns the first record, and a child scope falls back to its parent.
 * The tables are made with the default compiler record C, and no test here creates a TestHost.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "semantic/symtab.h"
#include "support/host.h"

namespace {

/* Names that differ only in their first byte are told apart. */
TEST(Symtab, NamesEndingAlikeStayApart) {
  std::string tail(32, 'q');
  std::string n1 = "x" + tail, n2 = "y" + tail;
  SymbolTable *t = initSymbolTable(C);
  SYMBOL *a = putSymbol(C, t, &n1[0], SYMBOL_variable);
  SYMBOL *b = putSymbol(C, t, &n2[0], SYMBOL_function);
  EXPECT_NE(a, b);
  EXPECT_EQ(getSymbol(t, n1.c_str()), a);
  EXPECT_EQ(getSymbol(t, n2.c_str()), b);
}

TEST(Symtab, InsertKeepsTheFirstRecordUnchanged) {
  // Arrays and not literals, as the insert calls take a writable char pointer.
  char x[] = "x", y[] = "y";
  SymbolTable *t = initSymbolTable(C);
  SYMBOL *s = putSymbol(C, t, x, SYMBOL_variable);
  EXPECT_EQ(s->external, 0);
  // A second insert returns the existing record and ignores the kind and external flag it asks
  // for; the reverse order is checked with y below.
  EXPECT_EQ(putSymbol(C, t, x, SYMBOL_function), s);
  EXPECT_EQ(putExternalSymbol(C, t, x, SYMBOL_function), s);
  EXPECT_EQ(s->kind, SYMBOL_variable);
  EXPECT_EQ(s->external, 0);
  SYMBOL *e = putExternalSymbol(C, t, y, SYMBOL_function);
  EXPECT_EQ(e->external, 1);
  EXPECT_EQ(e->kind, SYMBOL_function);
  EXPECT_EQ(putSymbol(C, t, y, SYMBOL_variable), e);
  EXPECT_EQ(e->external, 1);
}

TEST(Symtab, ChildHidesParentAndDefSearchesOneTable) {
  // x1 and x2 hold equal text at different addresses, so lookups with the literal "x" succeed only
  // if text is compared, not pointers.
  char x1[] = "x", x2[] = "x", y[] = "y";
  SymbolTable *g = initSymbolTable(C);
  SymbolTable *c = scopeSymbolTable(C, g);
  EXPECT_EQ(g->parent, nullptr);
  EXPECT_EQ(c->parent, g);
  SYMBOL *gx = putSymbol(C, g, x1, SYMBOL_function);
  SYMBOL *cx = putSymbol(C, c, x2, SYMBOL_variable);
  SYMBOL *gy = putSymbol(C, g, y, SYMBOL_variable);
  EXPECT_NE(gx, cx);
  EXPECT_EQ(getSymbol(c, "x"), cx);
  EXPECT_EQ(getSymbol(g, "x"), gx);
  // defSymbol looks at the given table alone, whereas getSymbol goes on to the parent and finds y
  // from the child.
  EXPECT_EQ(defSymbol(c, "y"), 0);
  EXPECT_EQ(defSymbol(g, "y"), 1);
  EXPECT_EQ(getSymbol(c, "y"), gy);
  EXPECT_EQ(getSymbol(c, "z"), nullptr);
  EXPECT_EQ(getSymbol(c, "X"), nullptr); /* case-sensitive */
}

/* Far more names than chains: the index grows many times over and must
** still find each record, in its own table and from a child. */
TEST(Symtab, ManyNamesEachFoundOnce) {
  const int n = 20000;
  std::vector<std::string> names;
  // All names are built before any address is taken: growing the vector can move the strings, and
  // a short string's bytes may move with it.
  for (int i = 0; i < n; i++) names.push_back("g" + std::to_string(i));
  SymbolTable *g = initSymbolTable(C);
  SymbolTable *c = scopeSymbolTable(C, g);
  std::vector<SYMBOL *> records;
  for (std::string &name : names)
    records.push_back(putSymbol(C, g, &name[0], SYMBOL_variable));
  std::string local = "g7";
  SYMBOL *cx = putSymbol(C, c, &local[0], SYMBOL_function);
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(getSymbol(g, names[i].c_str()), records[i]) << names[i];
    ASSERT_EQ(putExternalSymbol(C, g, &names[i][0], SYMBOL_function), records[i]);
    // Only g7 was also put in the child, so index 7 must give the child's record and every other
    // index the parent's.
    ASSERT_EQ(getSymbol(c, names[i].c_str()), i == 7 ? cx : records[i]);
  }
  // One past the last name, which is g19999, so it must be missing from both tables.
  EXPECT_EQ(getSymbol(c, "g20000"), nullptr);
  EXPECT_EQ(defSymbol(c, "g8"), 0);
  EXPECT_EQ(records[5]->kind, SYMBOL_variable);
  EXPECT_EQ(records[5]->external, 0);
}

}  // namespace
