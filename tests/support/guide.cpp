#include "support/guide.h"

#include <fstream>

namespace {

struct Block {
  int line;
  std::string tag, text;
};

std::vector<Block> readBlocks(const std::string &path) {
  std::ifstream in(path);
  std::vector<Block> blocks;
  std::string line;
  Block *open = nullptr;
  for (int n = 1; std::getline(in, line); n++) {
    if (line.compare(0, 3, "```") == 0) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back({n, line.substr(3), ""});
        open = &blocks.back();
      }
    } else if (open) {
      open->text += line + "\n";
    }
  }
  return blocks;
}

}  // namespace

std::vector<Example> guideExamples() {
  std::vector<Block> blocks =
      readBlocks(std::string(ORVEL_SOURCE_DIR) + "/docs/language.md");
  std::vector<Example> examples;
  std::map<std::string, std::string> files;
  for (size_t i = 0; i < blocks.size(); i++) {
    const Block &b = blocks[i];
    if (b.tag.compare(0, 11, "orvel-file ") == 0) {
      files[b.tag.substr(11)] = b.text;
    } else if (b.tag == "orvel") {
      examples.push_back({b.line, false, b.text, "", files});
    } else if (b.tag == "orvel-error") {
      bool shown = i + 1 < blocks.size() && blocks[i + 1].tag == "text";
      /* A missing expectation fails the example instead of passing it. */
      examples.push_back({b.line, true, b.text,
                          shown ? blocks[i + 1].text : "(no text block)\n",
                          files});
    }
  }
  return examples;
}
