/* location.cpp: the inputs of a compile in order of their positions, and
** the line starts of each. */
#include "location.h"

#include <algorithm>

uint32_t OpenSource(SourceMap *m, const char *name, uint32_t length,
                    uint32_t from) {
  /* The position after the last byte is the input's end of file. */
  uint64_t end = m->nextBase + length + 1;
  if (end > NOPOS) return NOPOS;
  SourceLocation site = {nullptr, 0, 0, nullptr};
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

void LineStart(SourceMap *m, uint32_t pos) {
  if (pos != NOPOS && m->current < m->sources.size())
    m->sources[m->current].lines.push_back(pos);
}

SourceLocation LocateSource(const SourceMap *m, uint32_t pos) {
  const std::deque<Source> &sources = m->sources;
  if (sources.empty()) return {"", 0, 0, nullptr};
  if (pos == NOPOS || pos >= m->nextBase)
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

void ResetSources(SourceMap *m) {
  std::deque<Source>().swap(m->sources);
  m->nextBase = 0;
  m->current = 0;
}
