/* location.cpp: the inputs of a compile in order of their positions, and
** the line starts of each. */
#include "location.h"

#include <algorithm>

uint32_t OpenSource(SourceMap *m, const char *name, uint32_t length,
                    uint32_t from) {
  /* The position after the last byte is the input's end of file. */
  uint64_t end = m->nextBase + length + 1;
  // The sum is 64-bit, so it cannot wrap, and a refusal comes before the map changes. A first
  // input of 10 bytes takes positions 0 to 9 and 10 for its end, so the next base is 11.
  if (end > NOPOS) return NOPOS;
  SourceLocation site = {nullptr, 0, 0, nullptr};
  // The site is found before the new input is added. It points into earlier elements, which
  // push_back on a deque leaves in place; a vector could move them.
  if (from != NOPOS && !m->sources.empty()) site = LocateSource(m, from);
  uint32_t base = static_cast<uint32_t>(m->nextBase);
  m->current = static_cast<uint32_t>(m->sources.size());
  m->sources.push_back({name ? name : "", base, {}, site});
  m->nextBase = end;
  return base;
}

uint32_t CurrentSource(const SourceMap *m) { return m->current; }

void ResumeSource(SourceMap *m, uint32_t source) { m->current = source; }

const char *CurrentSourceName(const SourceMap *m) {
  return m->current < m->sources.size() ? m->sources[m->current].name.c_str()
                                        : "";
}

// Positions must arrive in increasing order within an input, because the lookups binary search
// this list.
void LineStart(SourceMap *m, uint32_t pos) {
  if (pos != NOPOS && m->current < m->sources.size())
    m->sources[m->current].lines.push_back(pos);
}

SourceLocation LocateSource(const SourceMap *m, uint32_t pos) {
  const std::deque<Source> &sources = m->sources;
  if (sources.empty()) return {"", 0, 0, nullptr};
  if (pos == NOPOS || pos >= m->nextBase)
    return {sources[0].name.c_str(), 0, 0, nullptr};
  // Bases start at 0 and rise strictly, since even an empty input takes one position, so some
  // element always precedes the bound. With bases 0 and 11, position 10 falls in the first input
  // and 11 in the second.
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
static inline bool findSource(const SourceMap *m, uint32_t pos,
                              SourceCursor &at) {
  const std::deque<Source> &sources = m->sources;
  size_t n = sources.size();
  // The last input has no next base to test against; both callers have already turned away
  // positions at or past nextBase.
  if (at.source < n && pos >= sources[at.source].base &&
      (at.source + 1 == n || pos < sources[at.source + 1].base))
    return false;
  at.source = static_cast<uint32_t>(
      std::upper_bound(sources.begin(), sources.end(), pos,
                       [](uint32_t p, const Source &x) { return p < x.base; }) -
      sources.begin() - 1);
  return true;
}

const char *SourceName(const SourceMap *m, uint32_t source) {
  return source < m->sources.size() ? m->sources[source].name.c_str() : "";
}

uint32_t OffsetNear(const SourceMap *m, uint32_t pos, SourceCursor &at) {
  const std::deque<Source> &sources = m->sources;
  if (sources.empty() || pos == NOPOS || pos >= m->nextBase) {
    at.source = 0;
    return 0;
  }
  findSource(m, pos, at);
  at.base = sources[at.source].base;
  at.end = at.source + 1 < sources.size() ? sources[at.source + 1].base
                                          : static_cast<uint32_t>(m->nextBase);
  return pos - at.base;
}

SourceLocation LocateNear(const SourceMap *m, uint32_t pos, SourceCursor &at) {
  if (m->sources.empty() || pos == NOPOS || pos >= m->nextBase)
    return LocateSource(m, pos);
  bool jump = findSource(m, pos, at);
  const Source &s = m->sources[at.source];
  /* at.line counts the line starts at or before pos: a step or two
  ** forward from the last call, else a search. */
  size_t n = s.lines.size();
  // OffsetNear may have changed the input without touching at.line, so the kept line is checked
  // against this input's table. A search runs if it lies past pos or at least five starts behind;
  // otherwise the loop below takes at most four steps.
  if (jump || at.line > n || (at.line > 0 && s.lines[at.line - 1] > pos) ||
      (at.line + 4 < n && s.lines[at.line + 4] <= pos))
    at.line = static_cast<uint32_t>(
        std::upper_bound(s.lines.begin(), s.lines.end(), pos) - s.lines.begin());
  while (at.line < n && s.lines[at.line] <= pos) at.line++;
  uint32_t start = at.line == 0 ? s.base : s.lines[at.line - 1];
  return {s.name.c_str(), static_cast<int32_t>(at.line) + 1,
          static_cast<int32_t>(pos - start) + 1, nullptr};
}

void ResetSources(SourceMap *m) {
  std::deque<Source>().swap(m->sources);
  m->nextBase = 0;
  m->current = 0;
}
