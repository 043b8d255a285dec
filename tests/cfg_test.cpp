/* Control-flow graphs: the blocks, edges and heights drawn for hand-made
** images, and the fault of a refused one in red. */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/instructions.h"
#include "image/cfg.h"
#include "image/image.h"
#include "image/verify.h"
#include "image_fixtures.h"

namespace {

/* What the dot text draws: each cluster's title and blocks, each block's
** label and other attributes, each edge as "bA -> bB label". */
struct Drawn {
  std::map<std::string, std::vector<std::string>> clusters;
  std::map<std::string, std::string> labels, styles;
  std::set<std::string> edges, red;
};

Drawn Draw(const std::vector<unsigned char> &bytes) {
  Image image;
  std::string error;
  Verification verified;
  EXPECT_TRUE(ReadImage(bytes.data(), bytes.size(), image, error)) << error;
  VerifyCode(image, verified);
  std::istringstream dot(ControlFlowDot(image, verified));
  const std::string quoted = "\"((?:[^\"\\\\]|\\\\.)*)\"";
  const std::regex title("    label=" + quoted + ";");
  const std::regex node("    (b[0-9]+) \\[label=" + quoted + "(.*)\\];");
  const std::regex edge("  (b[0-9]+) -> (b[0-9]+)(?: \\[label=" + quoted +
                        "(.*)\\])?;");
  Drawn d;
  std::string cluster;
  std::smatch m;
  for (std::string line; std::getline(dot, line);) {
    if (std::regex_match(line, m, title)) {
      cluster = m[1];
      d.clusters[cluster];
    } else if (std::regex_match(line, m, node)) {
      d.clusters[cluster].push_back(m[1]);
      d.labels[m[1]] = m[2];
      d.styles[m[1]] = m[3];
    } else if (std::regex_match(line, m, edge)) {
      std::string e = m[1].str() + " -> " + m[2].str() + " " + m[3].str();
      d.edges.insert(e);
      if (m[4].str().find("color=red") != std::string::npos) d.red.insert(e);
    }
  }
  return d;
}

/* PUSH_NULL, then while (x) { switch (x) { case 1: break; } } with that
** value below, DISCARD; and function f() { return null; } with its
** unreached end. Offsets by hand from 34, after the source name "t". */
std::vector<unsigned char> LoopImage() {
  ImageBytes b;
  b.dw(0xDEC0ADDE).dw(258).dw(34).dw(150).dw(160).dw(170).dw(174).dw(178);
  b.str("t");                      //  32
  b.dw(PUSH_NULL);                 //  34
  b.dw(LOAD_VAR).dw(0);            //  38 loop head: x
  b.dw(JUMP_IF_FALSE).dw(106);     //  46 exit
  b.dw(LOAD_VAR).dw(0);            //  54 switch (x)
  b.dw(SWITCH_HOLD);               //  62
  b.dw(PUSH_INT).dw(1);            //  66 case 1
  b.dw(SWITCH_RECALL).dw(EQ);      //  74, 78
  b.dw(JUMP_IF_FALSE).dw(98);      //  82
  b.dw(JUMP).dw(106);              //  90 break
  b.dw(JUMP).dw(38);               //  98 back to the loop head
  b.dw(DISCARD);                   // 106
  b.dw(JUMP).dw(146);              // 110 over f
  b.dw(ENTER);                     // 118 f
  b.dw(FORMAL_COUNT).dw(0);        // 122
  b.dw(PUSH_NULL).dw(RETURN);      // 130, 134
  b.dw(PUSH_NULL).dw(RETURN);      // 138, 142: no path
  b.dw(RETURN);                    // 146
  b.dw(1).dw(118).str("f");        // 150 functions: f
  b.dw(1).dw(0).str("x");          // 160 symbols: x
  b.dw(0).dw(0).dw(0);             // 170 events, 174 externals, 178 methods
  EXPECT_EQ(b.bytes.size(), 182u);
  return b.bytes;
}

TEST(ControlFlow, BlocksEdgesAndHeightsOfALoopWithASwitch) {
  Drawn d = Draw(LoopImage());
  const std::map<std::string, std::vector<std::string>> clusters = {
      {"top-level code",
       {"b34", "b38", "b54", "b90", "b98", "b106", "b146"}},
      {"function f", {"b118", "b138"}},
  };
  EXPECT_EQ(d.clusters, clusters);
  const std::set<std::string> edges = {
      "b34 -> b38 ",          "b38 -> b106 exit",   "b38 -> b54 true",
      "b54 -> b98 no match",  "b54 -> b90 match",   "b90 -> b106 jump",
      "b98 -> b38 back",      "b106 -> b146 jump",
  };
  EXPECT_EQ(d.edges, edges);
  EXPECT_TRUE(d.red.empty());
  /* The height at each block's entry: one value below the loop. */
  const std::map<std::string, std::string> heights = {
      {"b34", "stack 0"}, {"b38", "stack 1"}, {"b54", "stack 1"},
      {"b90", "stack 1"}, {"b98", "stack 1"}, {"b106", "stack 1"},
      {"b146", "stack 0"}, {"b118", "stack 0"}, {"b138", "not reached"}};
  for (const auto &h : heights)
    EXPECT_EQ(d.labels[h.first].substr(0, d.labels[h.first].find("\\l")),
              h.second) << h.first;
  EXPECT_EQ(d.styles["b138"], ", style=dashed");
  EXPECT_EQ(d.styles["b38"], "");
  /* The rows of the listing, one per instruction. */
  EXPECT_EQ(d.labels["b38"],
            "stack 1\\l"
            "    38        LOAD_VAR        0  ; x\\l"
            "    46        JUMP_IF_FALSE   106\\l");
}

/* A LINE shows in the line column of the row after it, in its block. */
TEST(ControlFlow, FoldsLinesAndNamesTheUnits) {
  Drawn d = Draw(DemoImage());
  EXPECT_EQ(d.clusters["function f"], (std::vector<std::string>{"b84", "b124"}));
  EXPECT_EQ(d.clusters["on \\\"go\\\""], std::vector<std::string>{"b140"});
  EXPECT_EQ(d.labels["b44"].substr(0, 47),
            "stack 0\\l    52     1  DECLARE_LOCAL   0  ; a\\l");
  EXPECT_NE(d.labels["b140"].find("CALL_SCRIPT     84  ; function f\\l"),
            std::string::npos);
}

TEST(ControlFlow, DrawsTheFaultOfARefusedImageInRed) {
  /* The handler's STORE_VAR at 168 turned into JUMP 44, back out of it. */
  std::vector<unsigned char> out = DemoImage();
  PutDW(out, 168, JUMP);
  PutDW(out, 172, 44);
  Drawn d = Draw(out);
  EXPECT_EQ(d.red, std::set<std::string>{
                       "b140 -> b44 back\\noffset 168: JUMP to 44 leaves "
                       "the handler at 140"});
  /* A fault of one instruction marks its block, with the message. */
  std::vector<unsigned char> kept = DemoImage();
  kept[168] = LOAD_VAR;
  d = Draw(kept);
  EXPECT_TRUE(d.red.empty());
  EXPECT_NE(d.styles["b140"].find("color=red"), std::string::npos);
  const std::string why = "offset 176: EVENT_EXIT with 2 values on the "
                          "stack; the handler at 140 must leave none\\l";
  const std::string &label = d.labels["b140"];
  EXPECT_EQ(label.substr(label.size() - why.size()), why);
  EXPECT_EQ(d.styles["b84"], ""); /* walked before the fault: no red */
}

}  // namespace
