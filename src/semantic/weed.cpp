/* weed.cpp: weeding. Reports misplaced break, continue and event handler
** return values and assignments whose value would be used. A declaration
** of several names stands for one declaration per name, all with its
** TYPE and initialiser, and later passes take it so; nested scopes are
** left as they are, since no pass gives a scope a meaning of its own. */
#include "semantic/weed.h"

#include "parser/walk.h"
#include "support/error.h"

namespace {

struct Weeder {
  Compiler *C;
  const Tree &T;
  int loops = 0, switches = 0;
  bool inEvent = false;
  /* An assignment leaves no value, so it may stand only where the value
  ** is dropped: a statement, a for's initialiser or update, or a cast of
  ** one of those. This is the node being walked in such a place. */
  NodeId dropped = 0;

  void statement(NodeId s) { dropped = s; }

  WALK_APART void walkDropped(NodeId e) {
    dropped = e;
    walk(C, e, *this);
  }

  WALK_APART void forLoop(NodeId s) {
    loops++;
    for (NodeId i : STM_for_inits(T, s)) walkDropped(i);
    walk(C, STM_for_condition(T, s), *this);
    for (NodeId u : STM_for_updates(T, s)) walkDropped(u);
    walkStatements(C, STM_for_body(T, s), *this);
    loops--;
  }

  template <uint8_t K> WALK_INLINE bool enter([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(TOPLEVEL, event): inEvent = true; break;
      case NODE_KIND(STM, while): loops++; break;
      case NODE_KIND(STM, for): forLoop(n); return false;
      case NODE_KIND(STM, switch): switches++; break;
      case NODE_KIND(STM, return):
        if (T.a[n] && inEvent) {
          reportErrorAt(C, T.pos[n], T.line[n],
                        "Event handler cannot return a value");
          return false;
        }
        break;
      case NODE_KIND(STM, break):
        if (!loops && !switches)
          reportErrorAt(C, T.pos[n], T.line[n], "Invalid break");
        break;
      case NODE_KIND(STM, continue):
        if (!loops) reportErrorAt(C, T.pos[n], T.line[n], "Invalid continue");
        break;
      case NODE_KIND(EXP, cast):
        if (n == dropped) dropped = EXP_cast_exp(T, n);
        break;
      case NODE_KIND(EXP, assignment):
        if (n != dropped)
          reportErrorAt(C, T.pos[n], T.line[n],
                        "Assignment cannot be used as a value");
        break;
      case NODE_KIND(TOPLEVEL, external): return false; /* nothing to weed */
    }
    return true;
  }

  template <uint8_t K> WALK_INLINE void leave([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(TOPLEVEL, event): inEvent = false; break;
      case NODE_KIND(STM, while): loops--; break;
      case NODE_KIND(STM, switch): switches--; break;
    }
  }
};

}  // namespace

void weedSCRIPTCOLLECTION(Compiler *C, NodeId root) {
  Weeder w{C, *C->tree};
  walk(C, root, w);
}
