// The switches of a compiler of the host's own (OrvelSetOptions): each one
// leaves out work, never a result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "orvel/orvel.h"
#include "support/host.h"

namespace {

// What fd 1 gets while it lives.
class StdoutCapture {
 public:
  StdoutCapture() : file(std::tmpfile()) {
    // Text buffered before the switch has to reach the real stdout now, or it would land in the
    // file and count as captured.
    std::fflush(stdout);
    // A copy of the original fd 1, so that it can be put back; from here on a non-negative value
    // also means the capture is still running.
    saved = dup(1);
    dup2(fileno(file), 1);
  }
  ~StdoutCapture() {
    restore();
    std::fclose(file);
  }
  // Ends the capture, so later prints go to the real stdout. Restoring comes first because its
  // flush moves text still held by stdio into the file. Writes through fd 1 share the file's
  // offset and leave it at the end, hence the rewind before reading.
  std::string text() {
    restore();
    std::string out;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
  }

 private:
  std::FILE *file;
  int saved;
  void restore() {
    // Both text() and the destructor come here. A second pass would copy and close a descriptor
    // number that may by then belong to something else.
    if (saved < 0) return;
    // Must run while fd 1 still leads to the file; after the dup2 the pending text would go to the
    // real stdout.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    saved = -1;
  }
};

struct Outcome {
  std::vector<unsigned char> image;
  std::vector<Diagnostic> errors;
  std::string listing; /* through Output */
  std::string out;     /* on standard output */
};

// `source` as the file main.script on a new compiler with the test host's
// callbacks and `options`.
Outcome compileOn(TestHost &host, uint32_t options, const std::string &source) {
  host.files["main.script"] = source;
  // One host serves several compiles in a test, so what an earlier one reported must not leak into
  // this outcome.
  host.errors.clear();
  host.listing.clear();
  OrvelCompiler *c = OrvelNewCompiler();
  OrvelSetCallbacks(c, &callbacks, ExtData);
  OrvelSetOptions(c, options);
  uint32_t size = 0;
  StdoutCapture capture;
  unsigned char *image = OrvelCompileFile(c, "main.script", &size);
  // A null image becomes the empty range from null to null. Braced initialisers run left to right,
  // and the bytes are copied here, before the free below.
  Outcome r{{image, image ? image + size : image}, host.errors, host.listing,
            capture.text()};
  std::free(image);
  OrvelFreeCompiler(c);
  EXPECT_EQ(host.openBlocks, 0);
  return r;
}

// An empty `errors` also means that an image is expected.
struct ListingCase {
  std::string source, listing;
  std::vector<Diagnostic> errors;
};

// Without a listing the later passes still run and report as before; the
// listing goes nowhere, with or without Output.
TEST(Options, NoListingMakesNone) {
  // The two failing scripts still expect their whole listing: their errors come in addition to it,
  // not in place of it.
  const std::vector<ListingCase> cases = {
      {"var a = 1;", "  var a = 1;\n", {}},
      {"var a;\nb = a;", "  var a;\n  b=a;\n",
       {{2, "Variable 'b' is referenced but not defined"}}},
      {"break;", "  break;\n", {{1, "Invalid break"}}},
  };
  for (bool output : {false, true}) {
    TestHost host;
    if (output) host.takeOutput();
    for (const ListingCase &k : cases) {
      SCOPED_TRACE(k.source + (output ? ", with Output" : ""));
      Outcome listed = compileOn(host, 0, k.source);
      // The listing has two possible routes, the host's Output or standard output, and `output`
      // tells which one to read.
      EXPECT_EQ(output ? listed.listing : listed.out, k.listing);
      EXPECT_EQ(listed.errors, k.errors);
      EXPECT_EQ(listed.image.empty(), !k.errors.empty());
      Outcome quiet = compileOn(host, ORVEL_NO_LISTING, k.source);
      EXPECT_EQ(quiet.listing, "");
      EXPECT_EQ(quiet.out, "");
      EXPECT_EQ(quiet.errors, k.errors);
      EXPECT_TRUE(quiet.image == listed.image);
    }
  }
}

// A host that hands out blocks of each file's bytes and `spare` bytes
// more, and at every callback but StringLiteral checks that no open block
// has changed.
struct BlockHost {
  std::map<std::string, std::string> files;
  size_t spare = 0;
  // The copy holds the file's bytes without the spare ones, so check() lets the compiler write to
  // the spare bytes.
  std::map<void *, std::string> open; // each block with its bytes
  std::vector<std::string> log;       // the callbacks, in order
  int changed = 0;                    // callbacks that found a block changed

  void check() {
    for (const auto &[block, bytes] : open)
      if (std::memcmp(block, bytes.data(), bytes.size()) != 0) changed++;
  }
  static BlockHost &of(void *ext) { return *static_cast<BlockHost *>(ext); }
  static std::string place(const OrvelLocation *w) {
    return std::string(w->file) + ":" + std::to_string(w->line) + ":" +
           std::to_string(w->column);
  }

  // The name is logged even when it is unknown; that case returns null and leaves *size alone.
  static void *load(void *ext, const char *name, uint32_t *size) {
    BlockHost &h = of(ext);
    h.check();
    h.log.push_back(std::string("load ") + name);
    auto it = h.files.find(name);
    if (it == h.files.end()) return nullptr;
    const std::string &bytes = it->second;
    // A lone three-byte mark with spare 2 gets a block of 5 and reports size 3, with 0xAA at
    // offsets 3 and 4. An empty file with spare 0 gives n = 0, where malloc may return null and
    // look like a missing file, so one byte is requested.
    size_t n = bytes.size() + h.spare;
    char *block = static_cast<char *>(std::malloc(n ? n : 1));
    std::memcpy(block, bytes.data(), bytes.size());
    std::memset(block + bytes.size(), 0xAA, h.spare); // not zeros yet
    *size = static_cast<uint32_t>(bytes.size());
    h.open[block] = bytes;
    return block;
  }
  static void close(void *ext, void *block) {
    BlockHost &h = of(ext);
    // Checked before the erase, so the block being closed is compared one last time.
    h.check();
    h.log.push_back("close");
    h.open.erase(block);
    std::free(block);
  }
  static void errorAt(void *ext, const OrvelLocation *where, int32_t,
                      const char *msg) {
    of(ext).check();
    of(ext).log.push_back(place(where) + " error " + msg);
  }
  static void literal(void *ext, int32_t line, int32_t, const char *text) {
    of(ext).log.push_back(std::to_string(line) + " literal " + text);
  }
  static void warning(void *ext, const OrvelLocation *where, const char *name,
                      const char *) {
    of(ext).check();
    of(ext).log.push_back(place(where) + " warning " + name);
  }
  static void output(void *ext, const char *text, uint32_t length) {
    of(ext).check();
    // Each call is its own log entry, so comparing logs also compares how the listing is split
    // into calls.
    of(ext).log.push_back("output " + std::string(text, length));
  }
};

// Holds no expected result, since the two scans are compared with each other.
struct InPlaceCase {
  const char *what;
  std::map<std::string, std::string> files; // main.script and its includes
};

// Scanned in place, every input gives the callbacks, listing and image of
// a scan from a copy, and leaves every block as it was loaded.
TEST(Options, LoadsWritableScanInPlace) {
  const std::string bom = "\xEF\xBB\xBF";
  // Built by count, because a string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  const std::vector<InPlaceCase> cases = {
      {"includes, one with a mark",
       {{"main.script", "#include \"a.inc\"\nvar s = \"x\"; s = t;\n"},
        {"a.inc", bom + "var t = 1;\n"}}},
      {"warnings while scanning, at the byte after the token",
       {{"main.script", "var n = 99999999999;\nvar s = \"a" + nul +
                            "b\";\nvar f = 1" + std::string(400, '0') +
                            ".5;"}}},
      {"an invalid character in an include",
       {{"main.script", "var a;\n#include \"bad.inc\"\nvar z;"},
        {"bad.inc", "var b = 1 & 2;\n"}}},
      {"a zero byte", {{"main.script", "var a;" + nul + "a;"}}},
      {"a syntax error", {{"main.script", "var x = 1;\nx = ;\n"}}},
      {"an unclosed comment in an include",
       {{"main.script", "#include \"c.inc\"\nvar y;"},
        {"c.inc", "var w; /* open"}}},
      {"an unterminated string", {{"main.script", "var s = \"abc\nx;"}}},
      {"an error of a later pass in an include, and warnings",
       {{"main.script", "#include \"u.inc\"\nvar k;\nk;"},
        {"u.inc", "q = \"lit\";\n"}}},
      {"an empty script", {{"main.script", ""}}},
      {"a mark alone", {{"main.script", bom}}},
      {"a missing include", {{"main.script", "#include \"none.inc\""}}},
  };
  for (const InPlaceCase &k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> logs[2];
    std::vector<unsigned char> images[2];
    // Pass 0 loads exact blocks with no options; pass 1 adds two spare bytes and
    // ORVEL_LOADS_WRITABLE.
    for (int inPlace = 0; inPlace < 2; inPlace++) {
      BlockHost host;
      host.files = k.files;
      host.spare = inPlace ? 2 : 0;
      OrvelCallbacks cb = {BlockHost::load,    BlockHost::close,
                           nullptr,            BlockHost::literal,
                           BlockHost::errorAt, BlockHost::output,
                           nullptr,            BlockHost::warning};
      OrvelCompiler *c = OrvelNewCompiler();
      OrvelSetCallbacks(c, &cb, &host);
      OrvelSetOptions(c, inPlace ? ORVEL_LOADS_WRITABLE : 0);
      uint32_t size = 0;
      unsigned char *image = OrvelCompileFile(c, "main.script", &size);
      images[inPlace].assign(image, image ? image + size : image);
      std::free(image);
      OrvelFreeCompiler(c);
      EXPECT_EQ(host.changed, 0) << inPlace;
      // Looked at after the compiler is freed, by which time each loaded block must have been
      // closed.
      EXPECT_TRUE(host.open.empty()) << inPlace;
      logs[inPlace] = host.log;
    }
    // Entries hold names, positions and text but no block addresses, which could differ between
    // the passes.
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_TRUE(images[1] == images[0]);
  }
}

}  // namespace
