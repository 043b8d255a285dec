/* cfg.cpp: control-flow graphs. A basic block starts at the start of the
** code, at every entry and jump target, and after every jump, RETURN and
** EVENT_EXIT. Each block belongs to the first unit whose paths reach it,
** as in the verifier; a block no path reaches is drawn with the one before
** it. Every node and every edge is one line of the text. */
#include "image/cfg.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <vector>

#include "format/instructions.h"
#include "image/disassembly.h"

namespace {

struct Block {
  uint32_t first, last; /* instruction indices */
  int32_t unit;
};

struct Edge {
  uint32_t from, to; /* block indices */
  std::string label;
  bool fault;
};

struct Graph {
  const Image &image;
  const Verification &verified;
  std::vector<int32_t> indexOf; /* by code offset - code_start */
  std::vector<uint32_t> blockOf; /* by instruction */
  std::vector<Block> blocks;
  std::vector<Edge> edges;
  std::vector<std::string> units; /* titles; unit 0 the top-level code */
  int64_t faultBlock;              /* drawn red when no edge is */
};

uint32_t IndexOf(const Graph &g, uint32_t offset) {
  return static_cast<uint32_t>(g.indexOf[offset - g.image.code_start]);
}

void FindBlocks(Graph &g) {
  const std::vector<ImageInstruction> &code = g.image.code;
  std::vector<bool> leads(code.size() + 1);
  leads[0] = true;
  for (const std::vector<ImageEntry> *table :
       {&g.image.functions, &g.image.methods, &g.image.events})
    for (const ImageEntry &e : *table) leads[IndexOf(g, e.entry)] = true;
  for (uint32_t i = 0; i < code.size(); i++) {
    switch (code[i].opcode) {
      case JUMP:
      case JUMP_IF_FALSE: leads[IndexOf(g, code[i].operand)] = true;
      /* fall through */
      case RETURN:
      case EVENT_EXIT: leads[i + 1] = true;
    }
  }
  for (uint32_t i = 0; i < code.size(); i++) {
    if (leads[i]) g.blocks.push_back({i, i, -1});
    g.blocks.back().last = i;
    g.blockOf.push_back(static_cast<uint32_t>(g.blocks.size() - 1));
  }
}

/* A conditional jump is a switch's case test when EQ of SWITCH_RECALL
** comes before it, and a loop's exit when the instruction before its
** target jumps back to the start of its block. */
void Branch(Graph &g, uint32_t b, uint32_t target) {
  const std::vector<ImageInstruction> &code = g.image.code;
  uint32_t i = g.blocks[b].last;
  const char *taken = "false", *on = "true";
  if (i >= 2 && code[i - 1].opcode == EQ && code[i - 2].opcode == SWITCH_RECALL)
    taken = "no match", on = "match";
  if (target > 0 && code[target - 1].opcode == JUMP &&
      code[target - 1].operand == code[g.blocks[b].first].offset)
    taken = "exit";
  g.edges.push_back({b, g.blockOf[target], taken, false});
  if (b + 1 < g.blocks.size()) g.edges.push_back({b, b + 1, on, false});
}

void FindEdges(Graph &g) {
  const std::vector<ImageInstruction> &code = g.image.code;
  for (uint32_t b = 0; b < g.blocks.size(); b++) {
    const ImageInstruction &end = code[g.blocks[b].last];
    switch (end.opcode) {
      case RETURN:
      case EVENT_EXIT: break;
      case JUMP:
        g.edges.push_back({b, g.blockOf[IndexOf(g, end.operand)],
                           end.operand <= end.offset ? "back" : "jump", false});
        break;
      case JUMP_IF_FALSE: Branch(g, b, IndexOf(g, end.operand)); break;
      default:
        if (b + 1 < g.blocks.size()) g.edges.push_back({b, b + 1, "", false});
    }
  }
}

/* Entries first, so that a walk stops where another unit starts. */
void FindUnits(Graph &g) {
  std::multimap<uint32_t, std::string> names = EntryNames(g.image);
  std::vector<uint32_t> entries = {0};
  g.units.push_back("top-level code");
  g.blocks[0].unit = 0;
  for (const std::vector<ImageEntry> *table :
       {&g.image.functions, &g.image.methods, &g.image.events})
    for (const ImageEntry &e : *table) {
      uint32_t b = g.blockOf[IndexOf(g, e.entry)];
      if (g.blocks[b].unit >= 0) continue;
      g.blocks[b].unit = static_cast<int32_t>(g.units.size());
      g.units.push_back(EntriesAt(names, e.entry));
      entries.push_back(b);
    }
  std::vector<std::vector<uint32_t>> next(g.blocks.size());
  for (const Edge &e : g.edges) next[e.from].push_back(e.to);
  for (uint32_t entry : entries) {
    std::vector<uint32_t> work = {entry};
    while (!work.empty()) {
      uint32_t b = work.back();
      work.pop_back();
      for (uint32_t to : next[b])
        if (g.blocks[to].unit < 0) {
          g.blocks[to].unit = g.blocks[entry].unit;
          work.push_back(to);
        }
    }
  }
  for (uint32_t b = 1; b < g.blocks.size(); b++)
    if (g.blocks[b].unit < 0) g.blocks[b].unit = g.blocks[b - 1].unit;
}

/* The edge the fault is on, or else its block: a run past a unit's end
** may stay inside one block. */
void MarkFault(Graph &g) {
  const Verification &v = g.verified;
  g.faultBlock = -1;
  if (v.fault < 0) return;
  uint32_t from = g.blockOf[IndexOf(g, static_cast<uint32_t>(v.fault))];
  bool marked = false;
  if (v.fault_to >= 0) {
    uint32_t to = g.blockOf[IndexOf(g, static_cast<uint32_t>(v.fault_to))];
    for (Edge &e : g.edges)
      if (e.from == from && e.to == to) marked = e.fault = true;
  }
  if (!marked) g.faultBlock = from;
}

/* The text between the quotes of a dot string. */
std::string Dot(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

const char kRed[] = "color=red, fontcolor=red, penwidth=2";

int64_t Height(const Graph &g, uint32_t i) {
  return g.verified.heights.empty() ? -1 : g.verified.heights[i];
}

/* The rows of the listing, a LINE folded into the row after it. */
std::string BlockLabel(const Graph &g, const Block &block,
                       const std::vector<std::string> &texts) {
  const std::vector<ImageInstruction> &code = g.image.code;
  std::string label;
  int64_t height = Height(g, block.first);
  if (height >= 0) label = "stack " + std::to_string(height) + "\\l";
  else if (g.verified.why.empty()) label = "not reached\\l";
  for (uint32_t i = block.first; i <= block.last; i++) {
    std::string line;
    if (code[i].opcode == LINE && i < block.last &&
        code[i + 1].opcode != LINE) {
      line = std::to_string(static_cast<int32_t>(code[i].operand));
      i++;
    }
    char head[32];
    std::snprintf(head, sizeof head, "%6" PRIu32 "  %4s  ", code[i].offset,
                  line.c_str());
    label += Dot(head + texts[i]) + "\\l";
  }
  return label;
}

std::string Write(const Graph &g) {
  std::vector<std::string> texts = InstructionTexts(g.image);
  const Verification &v = g.verified;
  std::string out = "digraph image {\n  label=\"" +
                    Dot(QuoteText(g.image.source_name)) +
                    "\"; labelloc=t;\n"
                    "  node [shape=box, fontname=\"monospace\", "
                    "fontsize=10];\n"
                    "  edge [fontname=\"monospace\", fontsize=9];\n";
  for (size_t u = 0; u < g.units.size(); u++) {
    out += "  subgraph cluster_" + std::to_string(u) + " {\n    label=\"" +
           Dot(g.units[u]) + "\";\n";
    for (uint32_t b = 0; b < g.blocks.size(); b++) {
      const Block &block = g.blocks[b];
      if (block.unit != static_cast<int32_t>(u)) continue;
      std::string label = BlockLabel(g, block, texts);
      std::string style;
      if (b == g.faultBlock) {
        label += Dot(v.why) + "\\l";
        style = std::string(", ") + kRed;
      } else if (v.why.empty() && Height(g, block.first) < 0) {
        style = ", style=dashed";
      }
      out += "    b" + std::to_string(g.image.code[block.first].offset) +
             " [label=\"" + label + "\"" + style + "];\n";
    }
    out += "  }\n";
  }
  for (const Edge &e : g.edges) {
    std::string label = Dot(e.label);
    if (e.fault) label += (label.empty() ? "" : "\\n") + Dot(v.why);
    out += "  b" + std::to_string(g.image.code[g.blocks[e.from].first].offset) +
           " -> b" + std::to_string(g.image.code[g.blocks[e.to].first].offset);
    if (e.fault) out += " [label=\"" + label + "\", " + kRed + "]";
    else if (!label.empty()) out += " [label=\"" + label + "\"]";
    out += ";\n";
  }
  return out + "}\n";
}

}  // namespace

std::string ControlFlowDot(const Image &image, const Verification &verified) {
  Graph g{image, verified,
          std::vector<int32_t>(image.function_table - image.code_start, -1),
          {}, {}, {}, {}, -1};
  for (size_t i = 0; i < image.code.size(); i++)
    g.indexOf[image.code[i].offset - image.code_start] = static_cast<int32_t>(i);
  FindBlocks(g);
  FindEdges(g);
  FindUnits(g);
  MarkFault(g);
  return Write(g);
}
