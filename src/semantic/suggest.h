/* suggest.h: "did you mean" for a name that no table holds. */
#ifndef ORVEL_SUGGEST_H
#define ORVEL_SUGGEST_H

#include <cstdint>

#include "semantic/symtab.h"

/* Tell the host, as a "replace" note at `pos`, the name of `kind` that a
** use in `t` sees and that is spelt most nearly as `name`: nothing when
** none is near enough or two are equally near. Runs only when the note
** would reach a host. */
void suggestName(Compiler *C, const SymbolTable *t, uint32_t pos,
                 uint32_t name, int32_t kind);

#endif
