#include "support/code.h"

#include <gtest/gtest.h>

#include <map>

#include "format/instructions.h"
#include "image/image.h"

std::vector<std::string> codeLines(const std::vector<unsigned char> &bytes) {
  Image image;
  std::string error;
  if (!ReadImage(bytes.data(), bytes.size(), image, error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::map<uint32_t, size_t> at;
  for (size_t i = 0; i < image.code.size(); i++) at[image.code[i].offset] = i;
  std::vector<std::string> text = CodeText(image);
  for (size_t i = 0; i < image.code.size(); i++) {
    const ImageInstruction &in = image.code[i];
    if (instructionInfo[in.opcode].operand != OPERAND_offset) continue;
    auto target = at.find(in.operand);
    text[i] = std::string(instructionInfo[in.opcode].name) + " @" +
              (target == at.end() ? "?" + std::to_string(in.operand)
                                  : std::to_string(target->second));
  }
  return text;
}
