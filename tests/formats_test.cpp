// -fdiagnostics-format=json and =sarif: orvelc's documents, parsed; every
// SARIF log is held to the properties the SARIF 2.1.0 standard requires.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/report.h"
#include "support/program.h"
#include "support/warning.h"

using nlohmann::json;

namespace {

// The missing ';' gets a fix-it, the open brace a note.
const std::string kOpen = "var a = 1\nvar b = 2;\nfunction f() {\n  a;\n";
// The string token spans a tab's stop and a two-byte character.
const std::string kStringInc = "var s;\n\t\"\xC3\xA9\";\n";
// A warning while scanning, in an include with a blank in its name, after
// a two-byte character; then kOpen's two errors.
const std::string kMixed = "#include \"my lib.inc\"\n" + kOpen;
// The constant starts at code point 22 but byte 23, as the accented letter before it takes two
// bytes; the whole text is 34 bytes long. Reduced to 32 bits the constant is 9999999999 - 2 *
// 4294967296 = 1410065407.
const std::string kMixedInc = "var s = \"\xC3\xA9\"; var n = 9999999999;\n";

// A place as gcc writes it, the column in bytes.
json at(const char *file, int line, int display, int byte) {
  return {{"file", file},
          {"line", line},
          {"display-column", display},
          {"byte-column", byte},
          {"column", byte}};
}

// A location of one character has a caret and no finish. json::array is spelled out because a
// braced list of pairs that start with a string would become an object.
json caretOnly(const char *file, int line, int display, int byte) {
  return json::array({{{"caret", at(file, line, display, byte)}}});
}

// kOpen's two errors in `file`, from its line `first`.
json openErrors(const char *file, int first) {
  // One past the end of "var a = 1", whose last character is in column 9. In the fix-it, start and
  // next are this same place, which makes it an insertion that replaces nothing. The '{' is in
  // column 14 two lines further on, and the end of input lies at column 1 of the line after
  // kOpen's four.
  json insert = at(file, first, 10, 10);
  return json::array(
      {{{"kind", "error"},
        {"message", "expected ';' before 'var'"},
        {"children", json::array()},
        {"column-origin", 1},
        {"locations", caretOnly(file, first, 10, 10)},
        {"fixits",
         json::array(
             {{{"start", insert}, {"next", insert}, {"string", ";"}}})}},
       {{"kind", "error"},
        {"message", "expected '}' at end of input"},
        {"children",
         json::array({{{"kind", "note"},
                       {"message", "to match this '{'"},
                       {"locations", caretOnly(file, first + 2, 14, 14)}}})},
        {"column-origin", 1},
        {"locations", caretOnly(file, first + 4, 1, 1)}}});
}

json noteAlone(const std::string &message) {
  return {{"kind", "note"},
          {"message", message},
          {"children", json::array()},
          {"column-origin", 1},
          {"locations", json::array()}};
}

// ---- The SARIF 2.1.0 standard's required properties and value sets.

bool isInt(const json &v, long least) {
  return v.is_number_integer() && v.get<long>() >= least;
}

bool isLevel(const json &v) {
  static const std::set<std::string> levels = {"none", "note", "warning",
                                               "error"};
  return v.is_string() && levels.count(v.get<std::string>()) == 1;
}

// A URI reference (RFC 3986): only its characters, each '%' escaping two
// hex digits, and a scheme only where it is one.
void checkUri(const json &uri) {
  // An ASSERT leaves just the function it stands in, and needs one that returns void, as the check
  // functions do; a caller goes on after one of them has given up.
  ASSERT_TRUE(uri.is_string());
  std::string s = uri;
  const std::string allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "-._~:/?#[]@!$&'()*+,;=%";
  // For "my%20lib.inc" the '%' at index 2 is followed by '2' and '0' and passes; a raw blank or
  // '<' is not in the set and fails. The test of i + 2 keeps both digits inside the string.
  for (size_t i = 0; i < s.size(); i++) {
    EXPECT_NE(allowed.find(s[i]), std::string::npos) << s;
    EXPECT_TRUE(s[i] != '%' ||
                (i + 2 < s.size() && isxdigit(s[i + 1]) && isxdigit(s[i + 2])))
        << s;
  }
  size_t colon = s.find(':');
  EXPECT_TRUE(colon == std::string::npos || colon > s.find('/') ||
              s.compare(0, colon, "file") == 0 ||
              s.compare(0, colon, "https") == 0)
      << s;
}

void checkMessage(const json &m) {
  ASSERT_TRUE(m.is_object());
  EXPECT_TRUE(m.contains("text") || m.contains("id"));
  EXPECT_TRUE(!m.contains("text") || m["text"].is_string());
}

void checkArtifactLocation(const json &a) {
  ASSERT_TRUE(a.is_object());
  if (a.contains("uri")) checkUri(a["uri"]);
  EXPECT_TRUE(!a.contains("index") || isInt(a["index"], -1));
}

// startLine from 1; columns from 1, the end not before the start.
void checkRegion(const json &r) {
  ASSERT_TRUE(r.is_object());
  EXPECT_TRUE(r.contains("startLine") || r.contains("charOffset") ||
              r.contains("byteOffset"));
  if (!r.contains("startLine")) return;
  EXPECT_TRUE(isInt(r["startLine"], 1));
  // Members left out take the standard's defaults: startColumn 1 and endLine equal to startLine.
  // With no endColumn, start stands in for it and the comparison holds.
  long start = r.value("startColumn", 1L);
  EXPECT_GE(start, 1);
  bool oneLine = r.value("endLine", r["startLine"]) == r["startLine"];
  // Columns are comparable only when both ends are on one line. endColumn is one past the last
  // character, so equal columns, as 10 and 10, are an empty region, where a fix inserts.
  EXPECT_TRUE(!oneLine || r.value("endColumn", start) >= start);
}

void checkLocation(const json &l) {
  ASSERT_TRUE(l.is_object());
  EXPECT_TRUE(!l.contains("id") || isInt(l["id"], -1));
  if (l.contains("message")) checkMessage(l["message"]);
  if (!l.contains("physicalLocation")) return;
  const json &p = l["physicalLocation"];
  ASSERT_TRUE(p.contains("artifactLocation") || p.contains("address"));
  if (p.contains("artifactLocation"))
    checkArtifactLocation(p["artifactLocation"]);
  if (p.contains("region")) checkRegion(p["region"]);
}

void checkFix(const json &fix) {
  if (fix.contains("description")) checkMessage(fix["description"]);
  // A fix must change at least one artifact, and each change must replace at least one region.
  // insertedContent may be absent, which makes the edit a pure deletion.
  ASSERT_TRUE(fix["artifactChanges"].is_array());
  EXPECT_GE(fix["artifactChanges"].size(), 1u);
  for (const json &change : fix["artifactChanges"]) {
    checkArtifactLocation(change["artifactLocation"]);
    ASSERT_TRUE(change["replacements"].is_array());
    EXPECT_GE(change["replacements"].size(), 1u);
    for (const json &rep : change["replacements"]) {
      checkRegion(rep["deletedRegion"]);
      EXPECT_TRUE(!rep.contains("insertedContent") ||
                  rep["insertedContent"].is_object());
    }
  }
}

void checkResult(const json &r, const json &rules) {
  checkMessage(r["message"]);
  EXPECT_TRUE(!r.contains("level") || isLevel(r["level"]));
  if (r.contains("ruleIndex")) {
    // The order guards the access: ruleIndex is known to be an integer from -1 and below
    // rules.size() before rules[i] is read, and a negative i, for no rule, skips the read.
    ASSERT_TRUE(isInt(r["ruleIndex"], -1));
    long i = r["ruleIndex"];
    ASSERT_LT(i, static_cast<long>(rules.size()));
    // The index and the id name the same rule.
    EXPECT_TRUE(i < 0 || !r.contains("ruleId") ||
                rules[i]["id"] == r["ruleId"]);
  }
  for (const json &l : r.value("locations", json::array())) checkLocation(l);
  // insert gives false in second for an id that is already there, so two related locations with
  // the same id fail. Locations without an id are not held to this.
  std::set<long> ids;
  for (const json &l : r.value("relatedLocations", json::array())) {
    checkLocation(l);
    EXPECT_TRUE(!l.contains("id") || ids.insert(l["id"].get<long>()).second);
  }
  for (const json &fix : r.value("fixes", json::array())) checkFix(fix);
}

void checkRun(const json &run) {
  ASSERT_TRUE(run["tool"]["driver"].is_object());
  const json &driver = run["tool"]["driver"];
  EXPECT_TRUE(driver["name"].is_string());
  const json rules = driver.value("rules", json::array());
  std::set<std::string> ruleIds;
  for (const json &rule : rules) {
    ASSERT_TRUE(rule["id"].is_string());
    EXPECT_TRUE(ruleIds.insert(rule["id"]).second) << rule["id"];
    const json config = rule.value("defaultConfiguration", json::object());
    EXPECT_TRUE(!config.contains("level") || isLevel(config["level"]));
  }
  EXPECT_TRUE(!run.contains("columnKind") ||
              run["columnKind"] == "utf16CodeUnits" ||
              run["columnKind"] == "unicodeCodePoints");
  // executionSuccessful is required of an invocation, while both lists of notifications may be
  // absent; a notification in them is held to the same rules for message and level as a result.
  for (const json &inv : run.value("invocations", json::array())) {
    EXPECT_TRUE(inv["executionSuccessful"].is_boolean());
    for (const char *list :
         {"toolExecutionNotifications", "toolConfigurationNotifications"})
      for (const json &n : inv.value(list, json::array())) {
        checkMessage(n["message"]);
        EXPECT_TRUE(!n.contains("level") || isLevel(n["level"]));
      }
  }
  static const std::set<std::string> roles = {"analysisTarget",
                                              "attachment",
                                              "responseFile",
                                              "resultFile",
                                              "standardStream",
                                              "tracedFile",
                                              "unmodified",
                                              "modified",
                                              "added",
                                              "deleted",
                                              "renamed",
                                              "uncontrolled",
                                              "driver",
                                              "extension",
                                              "translation",
                                              "taxonomy",
                                              "policy",
                                              "referencedOnCommandLine",
                                              "memoryContents",
                                              "directory",
                                              "userSpecifiedConfiguration",
                                              "toolSpecifiedConfiguration",
                                              "debugOutputFile"};
  for (const json &a : run.value("artifacts", json::array())) {
    if (a.contains("location")) checkArtifactLocation(a["location"]);
    EXPECT_TRUE(!a.contains("length") || isInt(a["length"], -1));
    for (const json &role : a.value("roles", json::array()))
      EXPECT_EQ(roles.count(role), 1u) << role;
  }
  ASSERT_TRUE(run.value("results", json::array()).is_array());
  for (const json &r : run.value("results", json::array()))
    checkResult(r, rules);
}

void checkSarif(const json &log) {
  ASSERT_TRUE(log.is_object());
  EXPECT_EQ(log["version"], "2.1.0");
  if (log.contains("$schema")) checkUri(log["$schema"]);
  ASSERT_TRUE(log["runs"].is_array());
  for (const json &run : log["runs"]) checkRun(run);
}

class Formats : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    write("open.script", kOpen);
    write("string.script", "#include \"string.inc\"\n");
    write("string.inc", kStringInc);
    write("mixed.script", kMixed);
    write("my lib.inc", kMixedInc);
    write("demo.script", "");
    write("three.script", "a = ;\nb = ;\nc = ;\n");
    write("suggest.script",
          "var slots = 3;\nslots = slot + 1;\nfunction f(a) {}\n"
          "function f(b) {}\n");
  }

  // Standard error as one document a line; a SARIF one checked too.
  std::vector<json> documents(const std::string &args, int status) {
    // Standard output must stay empty, so the documents are all on standard error. A line that is
    // not JSON makes json::parse throw, which fails the test, so text mixed in with the documents
    // is caught.
    Result r = run(args);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<json> docs;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      docs.push_back(json::parse(line));
      if (args.find("=sarif") != std::string::npos) checkSarif(docs.back());
    }
    return docs;
  }
};

// A member too many in a document fails like one missing, since whole documents are compared; the
// order of members does not count.
TEST_F(Formats, JsonIsGccsLayout) {
  struct Case {
    std::string args;
    int status;
    std::vector<json> docs;
  };
  // The token: its caret after the tab (display 9, byte 2) and its last
  // character, past a two-byte one (display 11, byte 5).
  auto stringWarning = [](const char *kind, const char *option) {
    return json::array(
        {{{"kind", kind},
          {"message", "Expression has no effect: its value is not used"},
          {"option", option},
          {"children", json::array()},
          {"column-origin", 1},
          {"locations",
           json::array({{{"caret", at("string.inc", 2, 9, 2)},
                         {"finish", at("string.inc", 2, 11, 5)}}})}}});
  };
  auto three = [](int line) {
    return json{{"kind", "error"},
                {"message", "expected expression before ';'"},
                {"children", json::array()},
                {"column-origin", 1},
                {"locations", caretOnly("three.script", line, 5, 5)}};
  };
  // This note comes out only along with other diagnostics: the cases below have it after the two
  // errors of three.script, while demo.script with the same -Wno-frob gives an empty array.
  const std::string unknown =
      "unrecognized command-line option '-Wno-frob' may have been intended "
      "to silence earlier diagnostics";
  const std::vector<Case> cases = {
      {"-p -fdiagnostics-format=json open.script",
       1,
       {openErrors("open.script", 1)}},
      {"-fdiagnostics-format=json-stderr -p -fno-diagnostics-show-caret "
       "open.script",
       1,
       {openErrors("open.script", 1)}},
      {"-p -fdiagnostics-format=json string.script",
       0,
       {stringWarning("warning", "-Wunused-value")}},
      {"-p -fdiagnostics-format=json -Werror=unused-value string.script",
       1,
       {stringWarning("error", "-Werror=unused-value")}},
      // One document for each input, an empty one for a clean compile.
      {"-p -fdiagnostics-format=json demo.script missing.script",
       1,
       {json::array(),
        json::array(
            {{{"kind", "error"},
              {"message", "Error opening script: No such file or directory"},
              {"children", json::array()},
              {"column-origin", 1},
              {"locations", caretOnly("missing.script", 0, 0, 0)}}})}},
      // orvelc's own closing words are notes with no place.
      {"-p -fdiagnostics-format=json -fmax-errors=2 -Wno-frob three.script",
       1,
       {json::array({three(1), three(2),
                     noteAlone("compilation terminated due to "
                               "-fmax-errors=2."),
                     noteAlone(unknown)})}},
      {"-p -fdiagnostics-format=json -Wno-frob demo.script",
       0,
       {json::array()}},
      // A suggestion ends the message and is a fix-it; a note a child.
      {"-p -fdiagnostics-format=json suggest.script",
       1,
       {json::array(
           {{{"kind", "error"},
             {"message", "Variable 'slot' is referenced but not defined; "
                         "did you mean 'slots'?"},
             {"children", json::array()},
             {"column-origin", 1},
             {"locations",
              json::array({{{"caret", at("suggest.script", 2, 9, 9)},
                            {"finish", at("suggest.script", 2, 12, 12)}}})},
             {"fixits",
              json::array({{{"start", at("suggest.script", 2, 9, 9)},
                            {"next", at("suggest.script", 2, 13, 13)},
                            {"string", "slots"}}})}},
            {{"kind", "error"},
             {"message", "Duplicate declaration of function 'f'"},
             {"children",
              json::array({{{"kind", "note"},
                            {"message", "previous declaration is here"},
                            {"locations",
                             caretOnly("suggest.script", 3, 10, 10)}}})},
             {"column-origin", 1},
             {"locations", caretOnly("suggest.script", 4, 10, 10)}}})}},
      // The last one given counts.
      {"-p -fdiagnostics-format=json -fdiagnostics-format=text demo.script",
       0,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<json> docs = documents(c.args, c.status);
    ASSERT_EQ(docs.size(), c.docs.size());
    for (size_t i = 0; i < docs.size(); i++) EXPECT_EQ(docs[i], c.docs[i]);
  }
}

TEST_F(Formats, SarifLog) {
  // The include gives a warning and the script two errors, so the status is 1. documents has
  // already held the log to the standard; what follows checks orvelc's own choices.
  std::vector<json> docs =
      documents("-p -fdiagnostics-format=sarif mixed.script", 1);
  ASSERT_EQ(docs.size(), 1u);
  const json &run = docs[0]["runs"][0];
  const json &driver = run["tool"]["driver"];
  EXPECT_EQ(driver["name"], "orvelc");
  EXPECT_EQ(driver["version"], ORVEL_VERSION_STRING);
  std::vector<std::string> ids;
  for (const json &rule : driver["rules"]) ids.push_back(rule["id"]);
  // The list also holds rules that no result here uses, with "error" last. The results refer to
  // this order: index 3 is overflow and index 6 is error.
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "unused-value", "argument-count", "unreachable-code",
                     "overflow", "string-nul", "unused-variable", "error"}));
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  // Lengths are in bytes: the #include line has 22 and kOpen 10 + 11 + 15 + 5 = 41, together 63.
  // The blank in the include's name is escaped as %20, and just the script named on the command
  // line is an analysisTarget.
  EXPECT_EQ(run["artifacts"],
            json::parse(R"([{"location": {"uri": "mixed.script"},
                             "length": 63, "roles": ["analysisTarget"]},
                            {"location": {"uri": "my%20lib.inc"},
                             "length": 34}])"));
  auto place = [](const char *uri, json region) {
    return json{{"physicalLocation",
                 {{"artifactLocation", {{"uri", uri}}}, {"region", region}}}};
  };
  // Columns in code points: the constant follows a two-byte character.
  json overflow = {
      {"ruleId", "overflow"},
      {"ruleIndex", 3},
      {"level", "warning"},
      {"message",
       {{"text",
         "Integer constant does not fit in 32 bits: it becomes 1410065407"}}},
      {"locations", json::array({place("my%20lib.inc", {{"startLine", 1},
                                                        {"startColumn", 22},
                                                        {"endColumn", 32}})})}};
  // Past the line's end the region runs to it; the fix inserts there.
  json semicolon = {
      {"ruleId", "error"},
      {"ruleIndex", 6},
      {"level", "error"},
      {"message", {{"text", "expected ';' before 'var'"}}},
      {"locations",
       json::array(
           {place("mixed.script", {{"startLine", 2}, {"startColumn", 10}})})},
      {"fixes",
       json::array(
           {{{"artifactChanges",
              json::array({{{"artifactLocation", {{"uri", "mixed.script"}}},
                            {"replacements",
                             json::array({{{"deletedRegion",
                                            {{"startLine", 2},
                                             {"startColumn", 10},
                                             {"endColumn", 10}}},
                                           {"insertedContent",
                                            {{"text", ";"}}}}})}}})}}})}};
  json brace =
      place("mixed.script",
            {{"startLine", 4}, {"startColumn", 14}, {"endColumn", 15}});
  brace["id"] = 1;
  brace["message"] = {{"text", "to match this '{'"}};
  json unclosed = {
      {"ruleId", "error"},
      {"ruleIndex", 6},
      {"level", "error"},
      {"message", {{"text", "expected '}' at end of input"}}},
      {"locations", json::array({place("mixed.script", {{"startLine", 6},
                                                        {"startColumn", 1}})})},
      {"relatedLocations", json::array({brace})}};
  EXPECT_EQ(run["results"], json::array({overflow, semicolon, unclosed}));
}

// Names as URI references, and a run with nothing to say.
TEST_F(Formats, SarifNamesAndNotices) {
  struct Case {
    std::string args;
    int status;
    std::string uri;  // of the first result
  };
  // '<' and '>' are not URI characters and become %3C and %3E. An absolute path gets the scheme
  // file. In 'a:b#c.script' the ':' would read as the end of a scheme and the '#' as the start of
  // a fragment, so they become %3A and %23. The single quotes keep dir and the name whole in the
  // shell.
  const std::vector<Case> cases = {
      {"-p -fdiagnostics-format=sarif - <open.script", 1, "%3Cstdin%3E"},
      {"-p -fdiagnostics-format=sarif '" + dir + "/open.script'", 1,
       "file://" + dir + "/open.script"},
      {"-p -fdiagnostics-format=sarif --name 'a:b#c.script' open.script", 1,
       "a%3Ab%23c.script"},
      {"-p -fdiagnostics-format=sarif-stderr missing.script", 1,
       "missing.script"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<json> docs = documents(c.args, c.status);
    ASSERT_EQ(docs.size(), 1u);
    const json &loc = docs[0]["runs"][0]["results"][0]["locations"][0];
    EXPECT_EQ(loc["physicalLocation"]["artifactLocation"]["uri"], c.uri);
  }
  // A file that could not be opened: the file alone, no region, and no
  // artifact.
  json missing = documents("-p -fdiagnostics-format=sarif missing.script", 1)
                     .at(0)["runs"][0];
  EXPECT_FALSE(missing.contains("artifacts"));
  EXPECT_FALSE(
      missing["results"][0]["locations"][0]["physicalLocation"].contains(
          "region"));
  // The stop and an unknown -Wno- go to the invocation.
  json stopped = documents(
                     "-p -fdiagnostics-format=sarif -Wfatal-errors -Wno-frob "
                     "three.script",
                     1)
                     .at(0)["runs"][0];
  // -Wfatal-errors stops after the first of three.script's three errors. The stop is an event of
  // the run and goes to the execution notifications; the unknown option is a matter of the command
  // line and goes to the configuration ones.
  EXPECT_EQ(stopped["results"].size(), 1u);
  EXPECT_EQ(stopped["invocations"][0]["toolExecutionNotifications"][0]
                   ["message"]["text"],
            "compilation terminated due to -Wfatal-errors.");
  EXPECT_EQ(stopped["invocations"][0]["toolConfigurationNotifications"][0]
                   ["message"]["text"],
            "unrecognized command-line option '-Wno-frob' may have been "
            "intended to silence earlier diagnostics");
  json clean = documents("-p -fdiagnostics-format=sarif demo.script", 0)
                   .at(0)["runs"][0];
  // The results must be present and empty, not left out. The invocation is compared whole, so
  // neither list of notifications may appear in a clean run.
  EXPECT_EQ(clean["results"], json::array());
  EXPECT_EQ(clean["invocations"],
            json::parse(R"([{"executionSuccessful": true}])"));
}

// Note kinds the compile may send, straight to the writers: a spelling to
// put in place of a token, a note, and a kind of no known edit.
TEST(Report, NoteKinds) {
  Diagnostics sources;
  // Columns in this line: slot is 5 to 8; the wide character is bytes 12 to 14, display 12 and 13,
  // code point 12; the ';' is byte 15, display 14, code point 13.
  const std::string text = "x = slot + \xE4\xB8\xAD;\n";
  void *block = std::malloc(text.size());
  std::memcpy(block, text.data(), text.size());
  sources.Keep("k.script", block, static_cast<unsigned char *>(block),
               static_cast<uint32_t>(text.size()));
  Report report(sources);
  const OrvelLocation slot = {"k.script", 1, 5, nullptr};
  const OrvelLocation wide = {"k.script", 1, 12, nullptr};
  const OrvelLocation decl = {"k.script", 1, 1, nullptr};
  report.Add(&slot, true, WARN_COUNT,
             "Undefined 'slot'; did you mean 'slots'?");
  // Notes belong to the diagnostic added last. A "replace" note becomes a fix-it over the token at
  // its place, here columns 5 up to 9 for the four letters of slot, and is no child; the other two
  // notes become children, the unknown kind as a plain note.
  report.Note(&slot, "replace", "slots");
  report.Note(&decl, "note", "declared here");
  report.Note(&wide, "future-kind", "wide");
  json doc = json::parse(report.Json())[0];
  json replaced = {{"start", at("k.script", 1, 5, 5)},
                   {"next", at("k.script", 1, 9, 9)},
                   {"string", "slots"}};
  EXPECT_EQ(doc["fixits"], json::array({replaced}));
  ASSERT_EQ(doc["children"].size(), 2u);
  EXPECT_EQ(doc["children"][0]["message"], "declared here");
  // A wide character takes two columns on a terminal.
  EXPECT_EQ(doc["children"][1],
            json({{"kind", "note"},
                  {"message", "wide"},
                  {"locations", caretOnly("k.script", 1, 12, 12)}}));
  json log = json::parse(report.Sarif());
  checkSarif(log);
  const json &result = log["runs"][0]["results"][0];
  EXPECT_EQ(result["fixes"][0]["artifactChanges"][0]["replacements"][0],
            json::parse(R"({"deletedRegion": {"startLine": 1,
                              "startColumn": 5, "endColumn": 9},
                            "insertedContent": {"text": "slots"}})"));
  ASSERT_EQ(result["relatedLocations"].size(), 2u);
  // The region covers one code point, so its end is 13, although the character fills two display
  // columns and three bytes.
  EXPECT_EQ(result["relatedLocations"][1]["physicalLocation"]["region"],
            json::parse(R"({"startLine": 1, "startColumn": 12,
                            "endColumn": 13})"));
  // A place after the wide character: display 15 (two for it), code
  // points 13.
  const OrvelLocation after = {"k.script", 1, 15, nullptr};
  // Reset drops the first diagnostic, so index 0 below is the new one; the text kept in sources is
  // still there for its columns. The new place is the ';', given as byte 15: JSON must show
  // display 14 and byte 15, SARIF code point 13.
  report.Reset();
  report.Add(&after, false, WARN_unused_value, "after");
  EXPECT_EQ(json::parse(report.Json())[0]["locations"],
            caretOnly("k.script", 1, 14, 15));
  EXPECT_EQ(
      json::parse(report.Sarif())["runs"][0]["results"][0]["locations"][0]
                                 ["physicalLocation"]["region"]["startColumn"],
      13);
}

}  // namespace
