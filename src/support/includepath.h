/* includepath.h: where an #include is found, the one rule of every host
** that reads files (orvelc, orvel-lsp). */
#ifndef ORVEL_INCLUDEPATH_H
#define ORVEL_INCLUDEPATH_H

#include <functional>
#include <string>
#include <vector>

/* Whether a file name names its file from the root (or a drive). */
bool IsAbsolute(const char *name);

/* The directory part of `path` with its separator; "" when it has none. */
std::string DirectoryOf(const std::string &path);

/* The first place that `exists` accepts for the #include `name`: the name
** as written, then in the directory of the file that holds the #include
** (`here`), then the main script's (`mainDir`), then each of `dirs` in
** order; "" when none. An absolute or empty name is tried only as
** written.
** Directories are "" for the current one, with or without a separator. */
std::string FindInclude(const std::string &name, const std::string &here,
                        const std::string &mainDir,
                        const std::vector<std::string> &dirs,
                        const std::function<bool(const std::string &)> &exists);

#endif
