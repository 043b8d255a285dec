/* The debug map: what orvelc writes beside the image, and the reader of
** orvel/debugmap.h that runtimes use. */
#include <gtest/gtest.h>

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

TEST(DebugMapReader, RefusesBrokenFields) {
  const Bytes good = sampleMap();
  OrvelDebugMap m;
  ASSERT_EQ(OrvelDebugMapOpen(&m, good.data(), good.size()), ORVEL_DEBUGMAP_OK);
  uint32_t sources = ORVEL_DEBUGMAP_HEADER;
  uint32_t ranges = sources + m.source_count * ORVEL_DEBUGMAP_SOURCE;
  uint32_t functions = ranges + m.range_count * ORVEL_DEBUGMAP_RANGE;
  ASSERT_GE(m.source_count, 2u);
  ASSERT_GE(m.range_count, 3u);
  ASSERT_GE(m.function_count, 2u);
  auto put = [](Bytes &b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto word = [](const Bytes &b, uint32_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
  };
  struct { const char *what; uint32_t at; uint32_t value; int result; } cases[] = {
      {"magic", 0, 0x4D56524Eu, ORVEL_DEBUGMAP_NOT_A_MAP},
      {"version", 4, 2, ORVEL_DEBUGMAP_VERSION_UNKNOWN},
      {"code past the image", 24, 0xFFFFFF00u, ORVEL_DEBUGMAP_CORRUPT},
      {"a count too large", 32, 0x40000000u, ORVEL_DEBUGMAP_TRUNCATED},
      {"a name past the strings", sources, 0x7FFFFFFFu, ORVEL_DEBUGMAP_CORRUPT},
      {"a parent for the main script", sources + 4, 0, ORVEL_DEBUGMAP_CORRUPT},
      {"an include its own parent", sources + 16 + 4, 1, ORVEL_DEBUGMAP_CORRUPT},
      {"ranges not from the code start", ranges, word(good, ranges) + 4,
       ORVEL_DEBUGMAP_CORRUPT},
      {"ranges out of order", ranges + 16, word(good, ranges),
       ORVEL_DEBUGMAP_CORRUPT},
      {"a range past the code", ranges + 32, 0xFFFFFFF0u, ORVEL_DEBUGMAP_CORRUPT},
      {"a range's source", ranges + 4, 99, ORVEL_DEBUGMAP_CORRUPT},
      {"a function's kind", functions + 4, 3, ORVEL_DEBUGMAP_CORRUPT},
      {"a function that ends before it starts", functions + 12,
       word(good, functions + 8), ORVEL_DEBUGMAP_CORRUPT},
      {"functions overlapping", functions + 28 + 8, word(good, functions + 8),
       ORVEL_DEBUGMAP_CORRUPT},
  };
  for (const auto &c : cases) {
    Bytes bad = good;
    put(bad, c.at, c.value);
    EXPECT_EQ(OrvelDebugMapOpen(&m, bad.data(), bad.size()), c.result) << c.what;
  }
  Bytes unterminated = good;
  unterminated.back() = 'x';
  EXPECT_EQ(OrvelDebugMapOpen(&m, unterminated.data(), unterminated.size()),
            ORVEL_DEBUGMAP_CORRUPT);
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
