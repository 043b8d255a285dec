/* verify.cpp: the verifier, an abstract interpretation of the code. The
** top-level code and every function, method and handler is walked from its
** entry over a worklist, carrying what later instructions rely on: the
** stack height, the current objects set and not restored, the switch value
** held, and which stack slots hold argument counts. Where paths meet, the
** facts must agree, or the hold is forgotten and the counts keep what the
** paths agree on, so every instruction is walked at most five times. */
#include "image/verify.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "format/instructions.h"
#include "orvel/verify.h"

namespace {

enum UnitKind { UNIT_top, UNIT_function, UNIT_event };

struct Unit {
  UnitKind kind;
  uint32_t start;   /* index into image.code */
  int32_t formals;  /* a function's FORMAL_COUNT, once walked */
  std::string what; /* for messages: "the function at 84" */
};

/* The argument counts still on the stack: the slots that a PUSH_INT
** filled, newest first, in lists that share their tails. Each list is made
** once, so paths that push the same counts meet with the same node. `jump`
** skips ahead so that a call dropping many slots at once takes a
** logarithmic number of steps. Node 0 ends every list. */
struct IntNode {
  int64_t slot;
  int32_t value;
  uint32_t next, jump, depth;
};

const int32_t HOLD_none = -1, HOLD_mixed = -2;

struct State {
  int64_t height;
  int32_t objects; /* THIS_FROM_TOP and THIS_FROM_VAR not yet restored */
  int32_t hold;    /* index of the SWITCH_HOLD in force, or HOLD_* */
  uint32_t ints;   /* IntNode list */
  bool formals;    /* a function's arguments not yet taken by FORMAL_COUNT */
};

struct Verifier {
  const Image &image;
  Verification &result;
  std::vector<int32_t> indexOf; /* by code offset - code_start */
  std::vector<int32_t> owner;   /* unit of each instruction, -1 none yet */
  std::vector<int32_t> unitAt;  /* unit that starts at an instruction */
  std::vector<bool> reached;
  std::vector<uint8_t> narrowed; /* times the counts lost detail here */
  std::vector<State> state;
  std::vector<Unit> units;
  std::vector<IntNode> nodes;
  std::map<std::tuple<uint32_t, int64_t, int32_t>, uint32_t> made;
  std::vector<uint32_t> work;
};

bool Fail(Verifier &v, uint32_t offset, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

bool Fail(Verifier &v, uint32_t offset, const char *format, ...) {
  char what[256];
  int at = std::snprintf(what, sizeof what, "offset %" PRIu32 ": ", offset);
  va_list args;
  va_start(args, format);
  std::vsnprintf(what + at, sizeof what - at, format, args);
  va_end(args);
  v.result.why = what;
  v.result.fault = offset;
  return false;
}

const char *Name(const ImageInstruction &ins) {
  return instructionInfo[ins.opcode].name;
}

uint32_t IndexOf(const Verifier &v, uint32_t offset) {
  return static_cast<uint32_t>(v.indexOf[offset - v.image.code_start]);
}

/* ---- argument counts ---- */

/* The list without the slots at or above `height`. */
uint32_t Drop(const Verifier &v, uint32_t list, int64_t height) {
  while (v.nodes[list].slot >= height) {
    uint32_t ahead = v.nodes[list].jump;
    list = v.nodes[ahead].slot >= height ? ahead : v.nodes[list].next;
  }
  return list;
}

uint32_t Push(Verifier &v, uint32_t list, int64_t slot, int32_t value) {
  auto known = v.made.emplace(std::make_tuple(list, slot, value),
                              static_cast<uint32_t>(v.nodes.size()));
  if (!known.second) return known.first->second;
  const IntNode &n = v.nodes[list];
  const IntNode &j = v.nodes[n.jump];
  uint32_t jump = n.depth - j.depth == j.depth - v.nodes[j.jump].depth
                      ? j.jump : list;
  uint32_t depth = n.depth + 1;
  v.nodes.push_back({slot, value, list, jump, depth});
  return static_cast<uint32_t>(v.nodes.size() - 1);
}

/* The counts both lists hold, on the list that they share. Only the top
** few entries are compared (a call's count lies near the top); below
** them the shared list is empty. */
const int SHARED_STEPS = 32;

uint32_t Shared(Verifier &v, uint32_t a, uint32_t b) {
  IntNode both[SHARED_STEPS];
  int n = 0;
  for (int step = 0; a != b && step < SHARED_STEPS; step++) {
    const IntNode &x = v.nodes[a], &y = v.nodes[b];
    if (x.slot == y.slot && x.value == y.value) both[n++] = x;
    if (x.slot >= y.slot) a = x.next;
    if (y.slot >= x.slot) b = y.next;
  }
  uint32_t list = a == b ? a : 0;
  while (n > 0) {
    n--;
    list = Push(v, list, both[n].slot, both[n].value);
  }
  return list;
}

/* Each narrowing of the counts walks the code after it again; the third
** at one instruction forgets them there, which keeps the walk linear. */
const uint8_t NARROWINGS = 2;

/* ---- flow ---- */

void Queue(Verifier &v, uint32_t i, const State &s) {
  v.reached[i] = true;
  v.state[i] = s;
  v.work.push_back(i);
}

/* Control passes from `from` to `to` with s: the first arrival queues it,
** later ones must agree or merge. */
bool Meet(Verifier &v, uint32_t from, uint32_t to, bool jumped,
          const State &s) {
  const std::vector<ImageInstruction> &code = v.image.code;
  int32_t u = v.owner[from];
  const char *what = v.units[u].what.c_str();
  uint32_t at = code[from].offset, target = code[to].offset;
  if (v.owner[to] >= 0 && v.owner[to] != u)
    return jumped ? Fail(v, at, "%s to %" PRIu32 " leaves %s", Name(code[from]),
                         target, what)
                  : Fail(v, at, "%s runs on past its end into %s at %" PRIu32,
                         what, v.units[v.owner[to]].what.c_str(), target);
  if (to == v.units[u].start && u > 0)
    return Fail(v, at, "%s to %" PRIu32 " goes back to the start of %s",
                Name(code[from]), target, what);
  v.owner[to] = u;
  if (!v.reached[to]) {
    Queue(v, to, s);
    return true;
  }
  State &t = v.state[to];
  if (t.formals != s.formals)
    return Fail(v, at, "%s to %" PRIu32 " goes back to the start of %s",
                Name(code[from]), target, what);
  if (t.height != s.height)
    return Fail(v, at, "reaches %" PRIu32 " with stack height %" PRId64
                ", another path with %" PRId64, target, s.height, t.height);
  if (t.objects != s.objects)
    return Fail(v, at, "reaches %" PRIu32 " with %" PRId32 " current object%s"
                " not restored, another path with %" PRId32, target,
                s.objects, s.objects == 1 ? "" : "s", t.objects);
  State merged = t;
  if (merged.hold != s.hold) merged.hold = HOLD_mixed;
  uint32_t shared = Shared(v, t.ints, s.ints);
  if (shared != t.ints)
    merged.ints = ++v.narrowed[to] > NARROWINGS ? 0 : shared;
  if (merged.hold != t.hold || merged.ints != t.ints) Queue(v, to, merged);
  return true;
}

/* Meet, with the edge noted for a fault. */
bool Flow(Verifier &v, uint32_t from, uint32_t to, bool jumped,
          const State &s) {
  if (Meet(v, from, to, jumped, s)) return true;
  v.result.fault_to = v.image.code[to].offset;
  return false;
}

/* Where control goes after instruction i. */
bool Successors(Verifier &v, uint32_t i, const State &s) {
  const ImageInstruction &ins = v.image.code[i];
  switch (ins.opcode) {
    case RETURN:
    case EVENT_EXIT: return true;
    case JUMP: return Flow(v, i, IndexOf(v, ins.operand), true, s);
    case JUMP_IF_FALSE:
      if (!Flow(v, i, IndexOf(v, ins.operand), true, s)) return false;
      break;
  }
  if (i + 1 == v.image.code.size())
    return Fail(v, ins.offset, "%s runs past the end of the code",
                v.units[v.owner[i]].what.c_str());
  return Flow(v, i, i + 1, false, s);
}

/* ---- one instruction ---- */

bool Leave(Verifier &v, uint32_t i, const State &s, int64_t want) {
  const ImageInstruction &ins = v.image.code[i];
  if (s.objects > 0)
    return Fail(v, ins.offset, "%s with a current object not restored",
                Name(ins));
  if (s.height == want) return true;
  return Fail(v, ins.offset, "%s with %" PRId64 " value%s on the stack; %s "
              "must leave %s", Name(ins), s.height, s.height == 1 ? "" : "s",
              v.units[v.owner[i]].what.c_str(), want ? "exactly one" : "none");
}

/* The count of the call at i, from the slot below its fixed operands. */
bool CallCount(Verifier &v, uint32_t i, const State &s, int32_t &count) {
  const ImageInstruction &ins = v.image.code[i];
  int64_t slot = s.height - instructionInfo[ins.opcode].pops;
  const IntNode &n = v.nodes[Drop(v, s.ints, slot + 1)];
  if (n.slot != slot)
    return Fail(v, ins.offset, "the argument count of %s is not pushed by a "
                "PUSH_INT", Name(ins));
  count = n.value;
  if (count < 0)
    return Fail(v, ins.offset, "%s with the negative argument count %" PRId32,
                Name(ins), count);
  return true;
}

bool CallTarget(Verifier &v, const ImageInstruction &ins) {
  int32_t u = v.unitAt[IndexOf(v, ins.operand)];
  if (u < 0 || v.units[u].kind != UNIT_function)
    return Fail(v, ins.offset, "CALL_SCRIPT calls %" PRIu32 ", which is not "
                "the entry of a function or method", ins.operand);
  return true;
}

/* The checks of the instructions with rules of their own. */
bool Special(Verifier &v, uint32_t i, State &s) {
  const ImageInstruction &ins = v.image.code[i];
  const Unit &u = v.units[v.owner[i]];
  switch (ins.opcode) {
    case ENTER:
      if (i != u.start || u.kind == UNIT_top)
        return Fail(v, ins.offset, "ENTER inside %s", u.what.c_str());
      break;
    case FORMAL_COUNT: {
      int32_t n = static_cast<int32_t>(ins.operand);
      if (!s.formals)
        return Fail(v, ins.offset, "FORMAL_COUNT is not at the start of a "
                    "function");
      if (n < 0)
        return Fail(v, ins.offset, "FORMAL_COUNT %" PRId32 " is negative", n);
      v.units[v.owner[i]].formals = n;
      s.formals = false;
      s.height = n;
      s.ints = 0;
      break;
    }
    case RETURN:
      if (u.kind == UNIT_event)
        return Fail(v, ins.offset, "RETURN in %s, which leaves with "
                    "EVENT_EXIT", u.what.c_str());
      return Leave(v, i, s,
                   u.kind == UNIT_top && i + 1 == v.image.code.size() ? 0 : 1);
    case EVENT_EXIT:
      if (u.kind != UNIT_event)
        return Fail(v, ins.offset, "EVENT_EXIT in %s", u.what.c_str());
      return Leave(v, i, s, 0);
    case THIS_RESTORE:
      if (s.objects == 0)
        return Fail(v, ins.offset, "THIS_RESTORE without a THIS_FROM_TOP or "
                    "THIS_FROM_VAR before it");
      break;
    case SWITCH_RECALL:
      if (s.hold == HOLD_none)
        return Fail(v, ins.offset, "SWITCH_RECALL without a SWITCH_HOLD "
                    "before it");
      if (s.hold == HOLD_mixed)
        return Fail(v, ins.offset, "SWITCH_RECALL where paths hold different "
                    "switch values");
      break;
    case CALL_SCRIPT: return CallTarget(v, ins);
  }
  return true;
}

bool Step(Verifier &v, uint32_t i) {
  const ImageInstruction &ins = v.image.code[i];
  const InstructionInfo &info = instructionInfo[ins.opcode];
  State s = v.state[i];
  if (s.formals && ins.opcode != ENTER && ins.opcode != LINE &&
      ins.opcode != FORMAL_COUNT)
    return Fail(v, ins.offset, "%s does not begin with FORMAL_COUNT",
                v.units[v.owner[i]].what.c_str());
  if (!Special(v, i, s)) return false;
  /* Leave has checked what a RETURN takes: one value, or none at the end. */
  int64_t pops = ins.opcode == RETURN ? s.height : info.pops;
  if (s.height < pops)
    return Fail(v, ins.offset, "%s takes %" PRId64 " value%s but the stack "
                "holds %" PRId64, info.name, pops, pops == 1 ? "" : "s",
                s.height);
  if (info.stack == STACK_call) {
    int32_t count = 0;
    if (!CallCount(v, i, s, count)) return false;
    pops += count;
    if (s.height < pops)
      return Fail(v, ins.offset, "%s takes %" PRId64 " values (%" PRId32
                  " argument%s) but the stack holds %" PRId64, info.name,
                  pops, count, count == 1 ? "" : "s", s.height);
  }
  s.height -= pops;
  s.ints = Drop(v, s.ints, s.height);
  if (ins.opcode == PUSH_INT)
    s.ints = Push(v, s.ints, s.height, static_cast<int32_t>(ins.operand));
  s.height += info.pushes;
  if (ins.opcode == THIS_FROM_TOP || ins.opcode == THIS_FROM_VAR) s.objects++;
  if (ins.opcode == THIS_RESTORE) s.objects--;
  if (ins.opcode == SWITCH_HOLD) s.hold = static_cast<int32_t>(i);
  return Successors(v, i, s);
}

/* ---- units ---- */

bool AddUnits(Verifier &v, const std::vector<ImageEntry> &entries,
              UnitKind kind, const char *what) {
  for (const ImageEntry &e : entries) {
    uint32_t i = IndexOf(v, e.entry);
    if (v.image.code[i].opcode != ENTER)
      return Fail(v, e.entry, "the %s entry is %s, not ENTER", what,
                  Name(v.image.code[i]));
    int32_t u = v.unitAt[i];
    if (u >= 0) {
      if (v.units[u].kind != kind)
        return Fail(v, e.entry, "entry of both an event handler and a "
                    "function or method");
      continue;
    }
    char name[48];
    std::snprintf(name, sizeof name, "the %s at %" PRIu32, what, e.entry);
    u = static_cast<int32_t>(v.units.size());
    v.units.push_back({kind, i, 0, name});
    v.unitAt[i] = u;
    v.owner[i] = u;
  }
  return true;
}

bool Walk(Verifier &v) {
  const std::vector<ImageInstruction> &code = v.image.code;
  v.units.push_back({UNIT_top, 0, 0, "the top-level code"});
  if (!AddUnits(v, v.image.functions, UNIT_function, "function") ||
      !AddUnits(v, v.image.methods, UNIT_function, "method") ||
      !AddUnits(v, v.image.events, UNIT_event, "handler"))
    return false;
  /* The final RETURN ends the top-level code and nothing else. */
  if (code.back().opcode == RETURN && v.owner[code.size() - 1] < 0)
    v.owner[code.size() - 1] = 0;
  if (v.unitAt[0] >= 0)
    return Fail(v, code[0].offset, "the top-level code starts with ENTER");
  v.owner[0] = 0;
  for (size_t u = 0; u < v.units.size(); u++) {
    const Unit &unit = v.units[u];
    Queue(v, unit.start, {0, 0, HOLD_none, 0, unit.kind == UNIT_function});
    while (!v.work.empty()) {
      uint32_t i = v.work.back();
      v.work.pop_back();
      if (!Step(v, i)) return false;
    }
  }
  return true;
}

/* Calls that pass another number of arguments than the callee declares. */
void Warn(Verifier &v) {
  const std::vector<ImageInstruction> &code = v.image.code;
  for (uint32_t i = 0; i < code.size(); i++) {
    if (!v.reached[i] || code[i].opcode != CALL_SCRIPT) continue;
    const State &s = v.state[i];
    int32_t count = v.nodes[Drop(v, s.ints, s.height)].value;
    const Unit &callee = v.units[v.unitAt[IndexOf(v, code[i].operand)]];
    if (count == callee.formals) continue;
    char line[160];
    std::snprintf(line, sizeof line, "offset %" PRIu32 ": CALL_SCRIPT passes "
                  "%" PRId32 " argument%s to %s, which declares %" PRId32,
                  code[i].offset, count, count == 1 ? "" : "s",
                  callee.what.c_str(), callee.formals);
    v.result.warnings.push_back(line);
  }
}

}  // namespace

bool VerifyCode(const Image &image, Verification &result) {
  result = Verification();
  size_t n = image.code.size();
  Verifier v{image, result, std::vector<int32_t>(image.function_table -
                                                  image.code_start, -1),
             std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1),
             std::vector<bool>(n), std::vector<uint8_t>(n),
             std::vector<State>(n), {}, {}, {}, {}};
  for (size_t i = 0; i < n; i++)
    v.indexOf[image.code[i].offset - image.code_start] = static_cast<int32_t>(i);
  v.nodes.push_back({-1, 0, 0, 0, 0});
  bool ok = Walk(v);
  if (ok) Warn(v);
  result.heights.assign(n, -1);
  for (size_t i = 0; i < n; i++)
    if (v.reached[i]) result.heights[i] = v.state[i].height;
  return ok;
}

extern "C" int OrvelVerifyImage(const unsigned char *image, uint32_t size,
                                char *why, uint32_t why_size,
                                OrvelVerifyWarning warn, void *data) {
  Image read;
  Verification result;
  std::string error;
  if (image == nullptr) size = 0;
  bool ok = ReadImage(image, size, read, error) && VerifyCode(read, result);
  if (ok) {
    if (warn)
      for (const std::string &line : result.warnings) warn(data, line.c_str());
    return 0;
  }
  if (error.empty()) error = result.why;
  if (why != nullptr && why_size > 0) {
    size_t n = error.size() < why_size - 1 ? error.size() : why_size - 1;
    std::memcpy(why, error.data(), n);
    why[n] = '\0';
  }
  return 1;
}
