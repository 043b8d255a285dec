// The switches of a compiler of the host's own (OrvelSetOptions): each one
// leaves out work, never a result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvel/orvel.h"
#include "support/host.h"

namespace {

// What fd 1 gets while it lives.
class StdoutCapture {
 public:
  StdoutCapture() : file(std::tmpfile()) {
    std::fflush(stdout);
    saved = dup(1);
    dup2(fileno(file), 1);
  }
  ~StdoutCapture() {
    restore();
    std::fclose(file);
  }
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
    if (saved < 0) return;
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
  host.errors.clear();
  host.listing.clear();
  OrvelCompiler *c = OrvelNewCompiler();
  OrvelSetCallbacks(c, &callbacks, ExtData);
  OrvelSetOptions(c, options);
  uint32_t size = 0;
  StdoutCapture capture;
  unsigned char *image = OrvelCompileFile(c, "main.script", &size);
  Outcome r{{image, image ? image + size : image}, host.errors, host.listing,
            capture.text()};
  std::free(image);
  OrvelFreeCompiler(c);
  EXPECT_EQ(host.openBlocks, 0);
  return r;
}

struct ListingCase {
  std::string source, listing;
  std::vector<Diagnostic> errors;
};

// Without a listing the later passes still run and report as before; the
// listing goes nowhere, with or without Output.
TEST(Options, NoListingMakesNone) {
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

}  // namespace
