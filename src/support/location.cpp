/* location.cpp: the inputs of a compile in order of their positions, and
** the line starts of each. */
#include "location.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {
struct Source {
  std::string name;
  uint32_t base;
  std::vector<uint32_t> lines; /* positions after each line feed */
  OrvelLocation site;          /* of its #include; file null for the main */
};
}

/* A deque: sites point at the names and sites of earlier inputs. */
static std::deque<Source> sources; /* in order of base */
static uint64_t nextBase = 0;
static uint32_t current = 0;

uint32_t OpenSource(const char *name, uint32_t length, uint32_t from) {
  /* The position after the last byte is the input's end of file. */
  uint64_t end = nextBase + length + 1;
  if (end > NOPOS) return NOPOS;
  uint32_t base = static_cast<uint32_t>(nextBase);
  OrvelLocation site = {nullptr, 0, 0, nullptr};
  if (from != NOPOS && !sources.empty()) site = LocateSource(from);
  current = static_cast<uint32_t>(sources.size());
  sources.push_back({name ? name : "", base, {}, site});
  nextBase = end;
  return base;
}

uint32_t CurrentSource() { return current; }

void ResumeSource(uint32_t source) { current = source; }

const char *CurrentSourceName() {
  return current < sources.size() ? sources[current].name.c_str() : "";
}

void LineStart(uint32_t pos) {
  if (pos != NOPOS && current < sources.size())
    sources[current].lines.push_back(pos);
}

OrvelLocation LocateSource(uint32_t pos) {
  if (sources.empty()) return {"", 0, 0, nullptr};
  if (pos == NOPOS || pos >= nextBase)
    return {sources[0].name.c_str(), 0, 0, nullptr};
  auto s = std::upper_bound(
      sources.begin(), sources.end(), pos,
      [](uint32_t p, const Source &x) { return p < x.base; }) - 1;
  auto line = std::upper_bound(s->lines.begin(), s->lines.end(), pos);
  uint32_t start = line == s->lines.begin() ? s->base : *(line - 1);
  return {s->name.c_str(), static_cast<int32_t>(line - s->lines.begin()) + 1,
          static_cast<int32_t>(pos - start) + 1,
          s->site.file ? &s->site : nullptr};
}

/* Point `at` at the input that holds `pos`; true when it moved. */
static inline bool findSource(uint32_t pos, SourceCursor &at) {
  size_t n = sources.size();
  if (at.source < n && pos >= sources[at.source].base &&
      (at.source + 1 == n || pos < sources[at.source + 1].base))
    return false;
  at.source = static_cast<uint32_t>(
      std::upper_bound(sources.begin(), sources.end(), pos,
                       [](uint32_t p, const Source &x) { return p < x.base; }) -
      sources.begin() - 1);
  return true;
}

const char *SourceName(uint32_t source) {
  return source < sources.size() ? sources[source].name.c_str() : "";
}

uint32_t OffsetNear(uint32_t pos, SourceCursor &at) {
  if (sources.empty() || pos == NOPOS || pos >= nextBase) {
    at.source = 0;
    return 0;
  }
  findSource(pos, at);
  at.base = sources[at.source].base;
  at.end = at.source + 1 < sources.size() ? sources[at.source + 1].base
                                          : static_cast<uint32_t>(nextBase);
  return pos - at.base;
}

OrvelLocation LocateNear(uint32_t pos, SourceCursor &at) {
  if (sources.empty() || pos == NOPOS || pos >= nextBase)
    return LocateSource(pos);
  bool jump = findSource(pos, at);
  const Source &s = sources[at.source];
  /* at.line counts the line starts at or before pos: a step or two
  ** forward from the last call, else a search. */
  size_t n = s.lines.size();
  if (jump || at.line > n || (at.line > 0 && s.lines[at.line - 1] > pos) ||
      (at.line + 4 < n && s.lines[at.line + 4] <= pos))
    at.line = static_cast<uint32_t>(
        std::upper_bound(s.lines.begin(), s.lines.end(), pos) - s.lines.begin());
  while (at.line < n && s.lines[at.line] <= pos) at.line++;
  uint32_t start = at.line == 0 ? s.base : s.lines[at.line - 1];
  return {s.name.c_str(), static_cast<int32_t>(at.line) + 1,
          static_cast<int32_t>(pos - start) + 1, nullptr};
}

void ResetSources() {
  std::deque<Source>().swap(sources);
  nextBase = 0;
  current = 0;
}
