/* debugmap.cpp: writing the debug map of docs/debug-map.md. */
#include "codegen/debugmap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/emit.h"
#include "orvel/debugmap.h"
#include "support/location.h"
#include "support/memory.h"

void BeginDebugMap(Compiler *C) {
  MapRecord *m = new MapRecord();
  m->pos = NOPOS;
  C->code->map = m;
}

void EndDebugMap(Compiler *C) {
  delete C->code->map;
  C->code->map = nullptr;
}

namespace {

struct Writer {
  std::vector<unsigned char> out;
  std::string strings;
  std::unordered_map<std::string, uint32_t> stringAt;

  void word(uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  void word(uint32_t at, uint32_t v) { /* one written before its value was known */
    for (int i = 0; i < 4; i++) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  uint32_t string(const char *text) {
    auto [it, added] = stringAt.try_emplace(text, static_cast<uint32_t>(strings.size()));
    if (added) strings.append(text, std::strlen(text) + 1);
    return it->second;
  }
};

uint32_t imageWord(const unsigned char *image, uint32_t at) {
  return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 |
         uint32_t(image[at + 2]) << 16 | uint32_t(image[at + 3]) << 24;
}

struct Place {
  uint32_t source, line, column;
};

/* Seven bits a byte, low first, the high bit on all but the last. */
void number(std::vector<unsigned char> &out, uint32_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<unsigned char>(v | 0x80));
  out.push_back(static_cast<unsigned char>(v));
}

/* The ranges in blocks: each head the first range's offset and where its
** bytes start; each range coded against the one before it in its block
** (the first against source, line and column 0), so that a look-up
** decodes one block. Returns the size of the ranges' bytes. */
uint32_t writeRanges(Writer &w, const std::vector<std::pair<uint32_t, Place>> &ranges) {
  std::vector<unsigned char> bytes;
  Place last{};
  uint32_t lastAt = 0;
  for (size_t i = 0; i < ranges.size(); i++) {
    auto [at, p] = ranges[i];
    bool first = i % ORVEL_DEBUGMAP_BLOCK_RANGES == 0;
    if (first) {
      w.word(at);
      w.word(static_cast<uint32_t>(bytes.size()));
      last = Place{0, 0, 0};
    } else {
      number(bytes, at - lastAt);
    }
    uint32_t change = p.line - last.line; /* zigzag: small either way */
    number(bytes, change << 1 ^ (0u - (change >> 31)));
    number(bytes, p.column << 1 | (p.source != last.source));
    if (p.source != last.source) number(bytes, p.source);
    last = p;
    lastAt = at;
  }
  w.out.insert(w.out.end(), bytes.begin(), bytes.end());
  return static_cast<uint32_t>(bytes.size());
}

Place place(const SourceMap *sources, uint32_t pos, SourceCursor &at) {
  if (pos == NOPOS || pos >= sources->nextBase) return {0, 0, 0};
  SourceLocation l = LocateNear(sources, pos, at);
  return {at.source, static_cast<uint32_t>(l.line), static_cast<uint32_t>(l.column)};
}

} // namespace

void FinishDebugMap(Compiler *C, const unsigned char *image,
                    uint32_t image_size) {
  MapRecord *m = C->code->map;
  const SourceMap *sources = &C->sources;
  /* The header's code start and the function table's offset, which ends
  ** the code. */
  uint32_t code_start = imageWord(image, 8), code_end = imageWord(image, 12);
  Writer w;

  /* Marks at one offset: the last wins, as no code came between them;
  ** then neighbours of one place are one range. */
  std::vector<std::pair<uint32_t, Place>> ranges;
  SourceCursor cursor;
  for (size_t i = 0; i < m->runs.size(); i += 2) {
    uint32_t at = m->runs[i];
    if (at >= code_end) continue;
    Place p = place(sources, m->runs[i + 1], cursor);
    if (!ranges.empty() && ranges.back().first == at) ranges.pop_back();
    if (!ranges.empty()) {
      const Place &q = ranges.back().second;
      if (q.source == p.source && q.line == p.line && q.column == p.column) continue;
    }
    ranges.push_back({at, p});
  }
  if (ranges.empty() || ranges.front().first != code_start)
    ranges.insert(ranges.begin(), {code_start, Place{0, 0, 0}});

  size_t nsources = sources->sources.size();
  if (nsources == 0) nsources = 1; /* a map always has the main script */
  w.word(ORVEL_DEBUGMAP_MAGIC);
  w.word(ORVEL_DEBUGMAP_VERSION);
  w.word(image_size);
  uint64_t hash = OrvelDebugMapHash(image, image_size);
  w.word(static_cast<uint32_t>(hash));
  w.word(static_cast<uint32_t>(hash >> 32));
  w.word(code_start);
  w.word(code_end);
  w.word(static_cast<uint32_t>(nsources));
  w.word(static_cast<uint32_t>(ranges.size()));
  w.word(static_cast<uint32_t>(m->functions.size()));
  w.word(0); /* the ranges' bytes and the strings' size, known later */
  w.word(0);

  /* An include's site names its parent's file by the parent's own text. */
  for (size_t i = 0; i < nsources; i++) {
    if (i >= sources->sources.size()) {
      w.word(w.string(""));
      w.word(ORVEL_DEBUGMAP_NONE);
      w.word(0);
      w.word(0);
      continue;
    }
    const Source &s = sources->sources[i];
    uint32_t parent = ORVEL_DEBUGMAP_NONE;
    for (size_t j = i; s.site.file && j-- > 0;)
      if (sources->sources[j].name.c_str() == s.site.file) {
        parent = static_cast<uint32_t>(j);
        break;
      }
    if (i > 0 && parent == ORVEL_DEBUGMAP_NONE) parent = 0;
    w.word(w.string(s.name.c_str()));
    w.word(parent);
    w.word(parent == ORVEL_DEBUGMAP_NONE ? 0 : static_cast<uint32_t>(s.site.line));
    w.word(parent == ORVEL_DEBUGMAP_NONE ? 0 : static_cast<uint32_t>(s.site.column));
  }
  w.word(40, writeRanges(w, ranges));
  for (const MapFunction &f : m->functions) {
    Place p = place(sources, f.pos, cursor);
    w.word(w.string(f.name));
    w.word(f.kind);
    w.word(static_cast<uint32_t>(f.entry));
    w.word(static_cast<uint32_t>(f.end));
    w.word(p.source);
    w.word(p.line);
    w.word(p.column);
  }
  w.word(44, static_cast<uint32_t>(w.strings.size()));
  w.out.insert(w.out.end(), w.strings.begin(), w.strings.end());
  EndDebugMap(C);

  CodeBuffer *b = C->code;
  std::free(b->mapBytes);
  b->mapBytes = static_cast<unsigned char *>(std::malloc(w.out.size()));
  if (b->mapBytes == nullptr) OutOfMemory(w.out.size());
  std::memcpy(b->mapBytes, w.out.data(), w.out.size());
  b->mapSize = static_cast<uint32_t>(w.out.size());
}
