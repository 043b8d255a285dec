/* The debug map: what orvelc writes beside the image, and the reader of
** orvel/debugmap.h that runtimes use. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "format/instructions.h"
#include "image/image.h"
#include "orvel/debugmap.h"
#include "orvel/orvel.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* Files from memory, or else from disk beside the main script. */
struct MapHost {
  std::map<std::string, std::string> files;
  std::string dir;

  static void *load(void *ext, const char *name, uint32_t *size) {
    MapHost &h = *static_cast<MapHost *>(ext);
    std::string text;
    auto it = h.files.find(name);
    if (it != h.files.end()) {
      text = it->second;
    } else {
      std::ifstream in(name, std::ios::binary);
      if (!in) in.open(h.dir + "/" + name, std::ios::binary);
      if (!in) return nullptr;
      std::stringstream s;
      s << in.rdbuf();
      text = s.str();
      h.files[name] = text; /* for looking at places later */
    }
    char *block = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(block, text.data(), text.size());
    *size = static_cast<uint32_t>(text.size());
    return block;
  }
  static void close(void *, void *data) { std::free(data); }

  /* The image, and with `map` its debug map; false when it fails. */
  bool compile(const std::string &name, Bytes &image, Bytes *map) {
    OrvelCompiler *c = OrvelNewCompiler();
    OrvelCallbacks cb{};
    cb.LoadFile = load;
    cb.CloseFile = close;
    OrvelSetCallbacks(c, &cb, this);
    OrvelSetOptions(c, ORVEL_NO_LISTING | (map ? ORVEL_DEBUG_MAP : 0));
    uint32_t size = 0;
    unsigned char *bytes = OrvelCompileFile(c, name.c_str(), &size);
    uint32_t mapSize = 0;
    unsigned char *m = OrvelTakeDebugMap(c, &mapSize);
    OrvelFreeCompiler(c);
    if (bytes) image.assign(bytes, bytes + size);
    if (map && m) map->assign(m, m + mapSize);
    std::free(bytes);
    std::free(m);
    return bytes != nullptr;
  }

  /* The text at line:column of a file, to its line's end; a byte-order
  ** mark counts no column. */
  std::string at(const char *file, uint32_t line, uint32_t column) {
    std::string text = files[file];
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::istringstream in(text);
    for (uint32_t i = 0; i < line && std::getline(in, text);) i++;
    return column >= 1 && column <= text.size() + 1 ? text.substr(column - 1) : "";
  }
};

std::string where(const OrvelDebugPlace &p) {
  return std::string(p.file) + ":" + std::to_string(p.line) + ":" +
         std::to_string(p.column);
}

std::vector<std::string> corpus() {
  std::vector<std::string> scripts;
  for (const char *dir : {"/tests/scripts", "/examples"})
    for (auto &e : std::filesystem::recursive_directory_iterator(
             std::string(ORVEL_SOURCE_DIR) + dir))
      if (e.path().extension() == ".script") scripts.push_back(e.path().string());
  return scripts;
}

/* Little-endian words and single bytes, for maps built by hand. */
struct Built {
  Bytes b;
  Built &words(std::initializer_list<uint32_t> ws) {
    for (uint32_t w : ws)
      for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(w >> (8 * i)));
    return *this;
  }
  Built &bytes(std::initializer_list<unsigned char> bs) {
    b.insert(b.end(), bs);
    return *this;
  }
};

bool namesSymbol(int32_t opcode) {
  return instructionInfo[opcode].operand == OPERAND_symbol;
}

} // namespace

/* Over the corpus: the image is the same with a map; the map is its own,
** covers every instruction, and every instruction that names a variable
** maps to where that name is written. */
TEST(DebugMap, CorpusMapsEveryInstructionToItsToken) {
  int compiled = 0;
  for (const std::string &path : corpus()) {
    SCOPED_TRACE(path);
    MapHost host;
    host.dir = std::filesystem::path(path).parent_path().string();
    Bytes plain, image, map;
    if (!host.compile(path, plain, nullptr)) continue;
    ASSERT_TRUE(host.compile(path, image, &map));
    compiled++;
    EXPECT_EQ(plain, image);
    OrvelDebugMap m;
    ASSERT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_OK);
    EXPECT_TRUE(OrvelDebugMapMatches(&m, image.data(), image.size()));
    Image img;
    std::string error;
    ASSERT_TRUE(ReadImage(image.data(), image.size(), img, error)) << error;
    EXPECT_EQ(m.code_start, img.code_start);
    EXPECT_EQ(m.code_end, img.function_table);
    for (const ImageInstruction &in : img.code) {
      OrvelDebugPlace p;
      ASSERT_TRUE(OrvelDebugMapLookup(&m, in.offset, &p)) << in.offset;
      if (!namesSymbol(in.opcode)) continue;
      const std::string &name = img.symbols.at(in.operand);
      EXPECT_EQ(host.at(p.file, p.line, p.column).substr(0, name.size()), name)
          << instructionInfo[in.opcode].name << " at " << in.offset << ", "
          << where(p);
    }
  }
  EXPECT_GT(compiled, 5);
}

/* The worked one-line script: places worked out from its columns. */
TEST(DebugMap, OneLineScript) {
  MapHost host;
  host.files["demo.script"] =
      "var a = 1; function f(x) { return x; } on \"go\" { a = f(2); }";
  Bytes image, map;
  ASSERT_TRUE(host.compile("demo.script", image, &map));
  ASSERT_EQ(image.size(), 229u);
  OrvelDebugMap m;
  ASSERT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_OK);
  struct { uint32_t offset; const char *place; } cases[] = {
      {44, "demo.script:1:5"},   /* LINE before DECLARE_LOCAL a */
      {60, "demo.script:1:9"},   /* PUSH_INT 1 */
      {68, "demo.script:1:5"},   /* STORE_VAR a */
      {76, "demo.script:1:21"},  /* the JUMP past f */
      {88, "demo.script:1:21"},  /* FORMAL_COUNT */
      {96, "demo.script:1:23"},  /* DECLARE_LOCAL x */
      {112, "demo.script:1:35"}, /* LOAD_VAR x */
      {120, "demo.script:1:28"}, /* RETURN of return */
      {124, "demo.script:1:21"}, /* PUSH_NULL at f's end */
      {140, "demo.script:1:43"}, /* ENTER of "go" */
      {144, "demo.script:1:56"}, /* PUSH_INT 2 */
      {152, "demo.script:1:54"}, /* the count, for f( */
      {160, "demo.script:1:54"}, /* CALL_SCRIPT */
      {162, "demo.script:1:54"}, /* inside its operand */
      {168, "demo.script:1:50"}, /* STORE_VAR a */
      {176, "demo.script:1:43"}, /* EVENT_EXIT */
      {180, "demo.script:0:0"},  /* the final RETURN: no token */
  };
  for (const auto &c : cases) {
    OrvelDebugPlace p;
    ASSERT_TRUE(OrvelDebugMapLookup(&m, c.offset, &p));
    EXPECT_EQ(where(p), c.place) << "offset " << c.offset;
  }
  OrvelDebugPlace p;
  EXPECT_FALSE(OrvelDebugMapLookup(&m, 43, &p));
  EXPECT_FALSE(OrvelDebugMapLookup(&m, 184, &p));

  ASSERT_EQ(m.function_count, 2u);
  OrvelDebugFunction f;
  ASSERT_TRUE(OrvelDebugMapFunction(&m, 0, &f));
  EXPECT_STREQ(f.name, "f");
  EXPECT_EQ(f.kind, ORVEL_DEBUG_FUNCTION);
  EXPECT_EQ(f.entry, 84u);
  EXPECT_EQ(f.end, 132u);
  EXPECT_EQ(where(f.place), "demo.script:1:21");
  ASSERT_TRUE(OrvelDebugMapFunctionAt(&m, 160, &f));
  EXPECT_STREQ(f.name, "go");
  EXPECT_EQ(f.kind, ORVEL_DEBUG_HANDLER);
  EXPECT_EQ(f.entry, 140u);
  EXPECT_EQ(f.end, 180u);
  EXPECT_FALSE(OrvelDebugMapFunctionAt(&m, 76, &f)); /* top-level code */
  EXPECT_FALSE(OrvelDebugMapFunctionAt(&m, 136, &f)); /* the JUMP past go */
  EXPECT_FALSE(OrvelDebugMapFunctionAt(&m, 180, &f));
  EXPECT_FALSE(OrvelDebugMapIncludedFrom(&m, 0, &p));
}

/* The zero-byte script's map, worked out by hand: one source, one block
** of one range, no function. */
TEST(DebugMap, EmptyScriptBytes) {
  MapHost host;
  host.files["demo.script"] = "";
  Bytes image, map;
  ASSERT_TRUE(host.compile("demo.script", image, &map));
  ASSERT_EQ(image.size(), 76u);
  uint64_t hash = OrvelDebugMapHash(image.data(), image.size());
  Bytes expected =
      Built()
          .words({0x4D56524F, 2, 76, static_cast<uint32_t>(hash),
                  static_cast<uint32_t>(hash >> 32), 44, 56, 1, 1, 0, 2, 12})
          .words({0, 0xFFFFFFFF, 0, 0}) /* demo.script */
          .words({44, 0})               /* the block */
          .bytes({0, 0})                /* 44: line 0, column 0: no token */
          .bytes({'d', 'e', 'm', 'o', '.', 's', 'c', 'r', 'i', 'p', 't', 0})
          .b;
  EXPECT_EQ(map, expected);
}

/* Statement forms in a file included two deep: each instruction maps to
** its token there, and the chain leads back to the main script. */
TEST(DebugMap, StatementFormsInANestedInclude) {
  MapHost host;
  host.files["main.script"] = "var o = 1;\n#include \"a.inc\"\n";
  host.files["a.inc"] = "// a\nfunction h() { return 0; }\n#include \"b.inc\"\n";
  host.files["b.inc"] =
      "function g(v) { return v; }\n"       /* 1 */
      "function f(p) {\n"                   /* 2 */
      "  var x = p;\n"                      /* 3 */
      "  x = x + 1;\n"                      /* 4 */
      "  if (x) g(x);\n"                    /* 5 */
      "  while (x > 0) x = x - 1;\n"        /* 6 */
      "  o.m(x);\n"                         /* 7 */
      "  return new P();\n"                 /* 8 */
      "}\n"                                 /* 9 */
      "function P() { }\n";                 /* 10 */
  Bytes image, map;
  ASSERT_TRUE(host.compile("main.script", image, &map));
  OrvelDebugMap m;
  ASSERT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_OK);
  Image img;
  std::string error;
  ASSERT_TRUE(ReadImage(image.data(), image.size(), img, error)) << error;

  OrvelDebugFunction f{};
  for (uint32_t i = 0; OrvelDebugMapFunction(&m, i, &f); i++)
    if (!std::strcmp(f.name, "f")) break;
  ASSERT_STREQ(f.name, "f");
  EXPECT_EQ(where(f.place), "b.inc:2:10");
  /* The n-th instruction of an opcode inside f, and where it maps. */
  auto placeOf = [&](int32_t opcode, int n) {
    for (const ImageInstruction &in : img.code)
      if (in.offset >= f.entry && in.offset < f.end && in.opcode == opcode &&
          n-- == 0) {
        OrvelDebugPlace p;
        return OrvelDebugMapLookup(&m, in.offset, &p) ? where(p) : "none";
      }
    return std::string("absent");
  };
  struct { int32_t opcode; int n; const char *place; } cases[] = {
      {ENTER, 0, "b.inc:2:10"},
      {DECLARE_LOCAL, 1, "b.inc:3:7"},  /* x: after the formal p */
      {LOAD_VAR, 0, "b.inc:3:11"},      /* p */
      {STORE_VAR, 1, "b.inc:3:7"},      /* into x */
      {LOAD_VAR, 1, "b.inc:4:7"},       /* x + 1: from its left operand */
      {PUSH_INT, 0, "b.inc:4:11"},
      {ADD, 0, "b.inc:4:7"},
      {STORE_VAR, 2, "b.inc:4:3"},      /* x = */
      {JUMP_IF_FALSE, 0, "b.inc:5:3"},  /* if */
      {CALL_SCRIPT, 0, "b.inc:5:10"},   /* g( */
      {GT, 0, "b.inc:6:10"},
      {JUMP_IF_FALSE, 1, "b.inc:6:3"},  /* while */
      {SUB, 0, "b.inc:6:21"},
      {STORE_VAR, 3, "b.inc:6:17"},
      {JUMP, 0, "b.inc:6:3"},           /* back to the test */
      {THIS_FROM_VAR, 0, "b.inc:7:3"},  /* o. */
      {PUSH_STRING, 0, "b.inc:7:5"},    /* m */
      {CALL_MEMBER, 0, "b.inc:7:3"},
      {MAKE_OBJECT, 0, "b.inc:8:14"},   /* new P */
      {RETURN, 0, "b.inc:8:3"},
      {PUSH_NULL, 0, "b.inc:2:10"},     /* f's end */
  };
  for (const auto &c : cases)
    EXPECT_EQ(placeOf(c.opcode, c.n), c.place)
        << instructionInfo[c.opcode].name << " #" << c.n;

  OrvelDebugPlace p, site;
  ASSERT_TRUE(OrvelDebugMapLookup(&m, f.entry, &p));
  ASSERT_TRUE(OrvelDebugMapIncludedFrom(&m, p.source, &site));
  EXPECT_EQ(where(site), "a.inc:3:10");
  ASSERT_TRUE(OrvelDebugMapIncludedFrom(&m, site.source, &site));
  EXPECT_EQ(where(site), "main.script:2:10");
  EXPECT_FALSE(OrvelDebugMapIncludedFrom(&m, site.source, &site));
}

TEST(DebugMap, OnlyAfterACompileThatAskedAndSucceeded) {
  MapHost host;
  host.files["ok.script"] = "var a = 1;";
  host.files["bad.script"] = "var a = ;";
  Bytes image, map;
  EXPECT_TRUE(host.compile("ok.script", image, nullptr));
  EXPECT_FALSE(host.compile("bad.script", image, &map));
  EXPECT_TRUE(map.empty());
}

/* A small valid map to break. */
static Bytes sampleMap() {
  MapHost host;
  host.files["s.script"] = "#include \"i.inc\"\non \"e\" { f(1); }\n";
  host.files["i.inc"] = "function f(a) { return a + 1; }\nmethod m() { }\n";
  Bytes image, map;
  EXPECT_TRUE(host.compile("s.script", image, &map));
  return map;
}

TEST(DebugMapReader, RefusesEveryTruncation) {
  Bytes map = sampleMap();
  OrvelDebugMap m;
  ASSERT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_OK);
  for (size_t n = 0; n < map.size(); n++) {
    Bytes cut(map.begin(), map.begin() + static_cast<long>(n));
    EXPECT_NE(OrvelDebugMapOpen(&m, cut.data(), cut.size()), ORVEL_DEBUGMAP_OK) << n;
  }
  map.push_back(0);
  EXPECT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_TRUNCATED);
}

/* A map worked out by hand, its offsets on the left: main script m.script
** includes i.inc at 2:10; code [40, 80) of a 100-byte image; 18 ranges,
** so a full block and one of two; a function and a method. */
Bytes handMap() {
  return Built()
      .words({0x4D56524F, 2, 100, 0x89ABCDEF, 0x01234567, /* 0: magic ... hash */
              40, 80, 2, 18, 2, 56, 19}) /* 20: code, counts, range bytes, strings */
      .words({0, 0xFFFFFFFF, 0, 0})      /* 48: m.script */
      .words({9, 0, 2, 10})              /* 64: i.inc, from source 0 at 2:10 */
      .words({40, 0, 72, 49})            /* 80: block heads: offset, start */
      .bytes({0x02, 0x02,                /* 96: 40 m.script 1:1 */
              0x02, 0x00, 0x0a,          /* 98: 42 1:5 */
              0x02, 0x00, 0x03, 0x01,    /* 101: 44 i.inc 1:1 */
              0x02, 0x02, 0x06,          /* 105: 46 2:3 */
              0x02, 0x01, 0x0e,          /* 108: 48 1:7 */
              0x02, 0x02, 0x03, 0x00,    /* 111: 50 m.script 2:1 */
              0x02, 0x00, 0x04,          /* 115: 52 2:2, and on to */
              0x02, 0x00, 0x06, 0x02, 0x00, 0x08, 0x02, 0x00, 0x0a, 0x02, 0x00, 0x0c,
              0x02, 0x00, 0x0e, 0x02, 0x00, 0x10, 0x02, 0x00, 0x12, 0x02, 0x00, 0x14,
              0x02, 0x00, 0x16,          /* 142: 70 2:11 */
              0xd8, 0x04, 0x80, 0x01,    /* 145: 72 300:64, the line from 0 */
              0x07, 0x01, 0x06})         /* 149: 79 299:3 */
      .words({15, 0, 44, 50, 1, 1, 10})  /* 152: function f, [44, 50), i.inc 1:10 */
      .words({17, 1, 60, 70, 0, 2, 5})   /* 180: method m, [60, 70), m.script 2:5 */
      .bytes({'m', '.', 's', 'c', 'r', 'i', 'p', 't', 0, /* 208 */
              'i', '.', 'i', 'n', 'c', 0, 'f', 0, 'm', 0})
      .b;
}

TEST(DebugMapReader, HandBuiltMap) {
  Bytes map = handMap();
  ASSERT_EQ(map.size(), 227u);
  OrvelDebugMap m;
  ASSERT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_OK);
  struct { uint32_t offset; const char *place; } cases[] = {
      {39, "none"}, {40, "m.script:1:1"}, {43, "m.script:1:5"},
      {44, "i.inc:1:1"}, {47, "i.inc:2:3"}, {48, "i.inc:1:7"},
      {50, "m.script:2:1"}, {71, "m.script:2:11"}, {72, "m.script:300:64"},
      {78, "m.script:300:64"}, {79, "m.script:299:3"}, {80, "none"},
  };
  for (const auto &c : cases) {
    OrvelDebugPlace p;
    EXPECT_EQ(OrvelDebugMapLookup(&m, c.offset, &p) ? where(p) : "none", c.place)
        << c.offset;
  }
  OrvelDebugPlace p, site;
  ASSERT_TRUE(OrvelDebugMapLookup(&m, 47, &p));
  ASSERT_TRUE(OrvelDebugMapIncludedFrom(&m, p.source, &site));
  EXPECT_EQ(where(site), "m.script:2:10");
  OrvelDebugFunction f;
  ASSERT_TRUE(OrvelDebugMapFunctionAt(&m, 49, &f));
  EXPECT_STREQ(f.name, "f");
  EXPECT_EQ(where(f.place), "i.inc:1:10");
  ASSERT_TRUE(OrvelDebugMapFunctionAt(&m, 60, &f));
  EXPECT_EQ(f.kind, ORVEL_DEBUG_METHOD);
  EXPECT_FALSE(OrvelDebugMapFunctionAt(&m, 50, &f));
  EXPECT_FALSE(OrvelDebugMapFunctionAt(&m, 70, &f));
}

/* Each break of the hand-built map, worked out from its offsets. */
TEST(DebugMapReader, RefusesBrokenFields) {
  const Bytes good = handMap();
  struct {
    const char *what;
    uint32_t at;
    std::vector<unsigned char> put;
    int result;
  } cases[] = {
      {"magic", 0, {'P'}, ORVEL_DEBUGMAP_NOT_A_MAP},
      {"version 1", 4, {1}, ORVEL_DEBUGMAP_VERSION_UNKNOWN},
      {"version 3", 4, {3}, ORVEL_DEBUGMAP_VERSION_UNKNOWN},
      {"code past the image", 24, {101}, ORVEL_DEBUGMAP_CORRUPT},
      {"code not where the ranges start", 20, {41}, ORVEL_DEBUGMAP_CORRUPT},
      {"a range at the code's end", 24, {79}, ORVEL_DEBUGMAP_CORRUPT},
      {"one block fewer than the bytes", 32, {16}, ORVEL_DEBUGMAP_TRUNCATED},
      {"a count past the map", 35, {0x40}, ORVEL_DEBUGMAP_TRUNCATED},
      {"a block with bytes left over", 32, {17}, ORVEL_DEBUGMAP_CORRUPT},
      {"a block whose ranges run out", 32, {19}, ORVEL_DEBUGMAP_CORRUPT},
      {"a name past the strings", 48, {19}, ORVEL_DEBUGMAP_CORRUPT},
      {"a parent for the main script", 52, {0, 0, 0, 0}, ORVEL_DEBUGMAP_CORRUPT},
      {"an include its own parent", 68, {1}, ORVEL_DEBUGMAP_CORRUPT},
      {"block 0 not at the start", 84, {1}, ORVEL_DEBUGMAP_CORRUPT},
      {"blocks out of order", 88, {70}, ORVEL_DEBUGMAP_CORRUPT},
      {"a block cut before its last range ends", 92, {48}, ORVEL_DEBUGMAP_CORRUPT},
      {"a block starting past the bytes", 92, {57}, ORVEL_DEBUGMAP_CORRUPT},
      {"a range not past the last", 98, {0}, ORVEL_DEBUGMAP_CORRUPT},
      {"a range's source", 104, {2}, ORVEL_DEBUGMAP_CORRUPT},
      {"a number over 32 bits", 145, {0x80, 0x80, 0x80, 0x80, 0x10}, ORVEL_DEBUGMAP_CORRUPT},
      {"a function's kind", 156, {3}, ORVEL_DEBUGMAP_CORRUPT},
      {"a function that ends where it starts", 164, {44}, ORVEL_DEBUGMAP_CORRUPT},
      {"a function past the code", 164, {81}, ORVEL_DEBUGMAP_CORRUPT},
      {"a function's source", 168, {2}, ORVEL_DEBUGMAP_CORRUPT},
      {"functions overlapping", 188, {49}, ORVEL_DEBUGMAP_CORRUPT},
      {"unterminated strings", 226, {'x'}, ORVEL_DEBUGMAP_CORRUPT},
  };
  for (const auto &c : cases) {
    Bytes bad = good;
    std::copy(c.put.begin(), c.put.end(), bad.begin() + c.at);
    OrvelDebugMap m;
    EXPECT_EQ(OrvelDebugMapOpen(&m, bad.data(), bad.size()), c.result) << c.what;
    /* A refused map answers nothing. */
    OrvelDebugPlace p;
    EXPECT_FALSE(OrvelDebugMapLookup(&m, 44, &p)) << c.what;
  }
  /* A version-1 map is told by its version, even with a shorter header. */
  Bytes old = Built().words({0x4D56524F, 1, 76, 0, 0, 44, 56, 1, 1, 0, 12}).b;
  OrvelDebugMap m;
  EXPECT_EQ(OrvelDebugMapOpen(&m, old.data(), old.size()), ORVEL_DEBUGMAP_VERSION_UNKNOWN);
  EXPECT_EQ(m.version, 1u);
}

/* A stale map: the hash tells a changed image, and a shorter one. */
TEST(DebugMapReader, TellsItsImage) {
  MapHost host;
  host.files["s.script"] = "var a = 1;";
  Bytes image, map;
  ASSERT_TRUE(host.compile("s.script", image, &map));
  OrvelDebugMap m;
  ASSERT_EQ(OrvelDebugMapOpen(&m, map.data(), map.size()), ORVEL_DEBUGMAP_OK);
  EXPECT_TRUE(OrvelDebugMapMatches(&m, image.data(), image.size()));
  Bytes changed = image;
  changed[60] ^= 1;
  EXPECT_FALSE(OrvelDebugMapMatches(&m, changed.data(), changed.size()));
  EXPECT_FALSE(OrvelDebugMapMatches(&m, image.data(), image.size() - 1));
  /* FNV-1a's published value for "a". */
  EXPECT_EQ(OrvelDebugMapHash("a", 1), 0xAF63DC4C8601EC8Cu);
}
