// The server's document edits: ranged changes against a plain model that
// applies each one to a fresh copy of the text.
#include <gtest/gtest.h>

#include <random>

#include "text.h"

namespace {

Change edit(int32_t l1, int32_t c1, int32_t l2, int32_t c2, std::string text) {
  Change c;
  c.whole = false;
  c.startLine = l1, c.startCharacter = c1, c.endLine = l2, c.endCharacter = c2;
  c.text = std::move(text);
  return c;
}

std::string model(std::string doc, const std::vector<Change> &changes, bool utf16) {
  for (const Change &c : changes) {
    if (c.whole) {
      doc = c.text;
      continue;
    }
    Text t(doc);
    size_t from = t.offset(t.fromCharacter(c.startLine, c.startCharacter, utf16));
    size_t to = t.offset(t.fromCharacter(c.endLine, c.endCharacter, utf16));
    if (to < from) std::swap(from, to);
    doc.replace(from, to - from, c.text);
  }
  return doc;
}

TEST(ApplyChanges, Cases) {
  struct Case {
    const char *doc;
    std::vector<Change> changes;
    const char *want;
  } cases[] = {
      // Past the end of a CR LF line: before the CR.
      {"ab\r\ncd\r\n", {edit(0, 9, 0, 9, "X")}, "abX\r\ncd\r\n"},
      {"ab\r\n\r\n", {edit(1, 3, 1, 3, "X")}, "ab\r\nX\r\n"},
      // Past the last line: at the end.
      {"ab\ncd", {edit(7, 0, 9, 0, "!")}, "ab\ncd!"},
      // A surrogate pair is two units; é one.
      {"\xC3\xA9\xF0\x9F\x98\x80z\n", {edit(0, 3, 0, 4, "Z")}, "\xC3\xA9\xF0\x9F\x98\x80Z\n"},
      // An end before the start is the same range.
      {"abcdef", {edit(0, 4, 0, 1, "")}, "aef"},
      // Each change sees the text the ones before left.
      {"one\ntwo\n", {edit(0, 0, 0, 0, "zero\n"), edit(1, 0, 1, 3, "ONE"),
                      edit(2, 3, 3, 0, "")}, "zero\nONE\ntwo"},
      // A whole text in between.
      {"x", {edit(0, 0, 0, 1, "y"), Change{true, 0, 0, 0, 0, "a\nb"},
             edit(1, 0, 1, 1, "c")}, "a\nc"},
      {"", {edit(0, 0, 0, 0, "a"), edit(0, 1, 0, 1, "b")}, "ab"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ApplyChanges(c.doc, c.changes, true), c.want) << c.doc;
}

TEST(ApplyChanges, AgreesWithOneAtATime) {
  std::mt19937 rng(7);
  const char *bits[] = {"a", "\n", "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "xyz", ""};
  auto some = [&](int n) {
    std::string s;
    for (int i = rng() % n; i > 0; i--) s += bits[rng() % 7];
    return s;
  };
  for (int round = 0; round < 2000; round++) {
    std::string doc = some(30);
    std::vector<Change> changes;
    for (int k = rng() % 12; k > 0; k--)
      changes.push_back(edit(rng() % 8 - 1, rng() % 6, rng() % 8, rng() % 6, some(4)));
    bool utf16 = round % 2;
    ASSERT_EQ(ApplyChanges(doc, changes, utf16), model(doc, changes, utf16))
        << "round " << round;
  }
}

}  // namespace
