/* format.h: orvelc --format. */
#ifndef ORVEL_CLI_FORMAT_H
#define ORVEL_CLI_FORMAT_H

#include "cli/diagnostics.h"
#include "cli/options.h"

/* Lays out each of o.inputs, on standard output or with -i in its place;
** a script with a syntax error is left as it is, its errors shown through
** `d`. Returns the exit status: 0, or 1 when any INPUT failed. */
int FormatInputs(const Options &o, Diagnostics &d);

#endif
