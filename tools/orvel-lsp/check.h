/* check.h: one compile of an editor's document, with its includes, and
** what the server learns from it: the errors, and from the compiler's
** index the tokens, the #include lines and the names. */
#ifndef ORVEL_LSP_CHECK_H
#define ORVEL_LSP_CHECK_H

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvel/index.h"
#include "text.h"

/* A token as the compiler's scanner saw it (OrvelToken kinds). */
struct Token {
  int32_t kind;
  uint32_t offset, length;
  uint32_t end() const { return offset + length; }
};

/* A file of the compile: the document itself first, then each included
** file once. `path` is normalised and absolute; `name` as the #include
** wrote it; `parent` the file whose #include first brought it in (-1: the
** document). `tokens` in the order of the text. */
struct SourceFile {
  std::string path, name;
  Text text;
  int parent = -1;
  std::vector<Token> tokens;
  /* The token that starts at `offset`, or else the first after it;
  ** tokens.size() when none does. */
  size_t tokenAt(uint32_t offset) const;
};

/* An #include line: in `file`, from "#include" to the name's closing
** quote; the quoted name from `nameStart`. `target`: the file it opened,
** or -1. */
struct Include {
  int file;
  Pos start, end;
  std::string name;
  Pos nameStart;
  int target = -1;
};

enum class EntityKind { Function, Method, Event, External, Variable, Formal,
                        HostVariable, HostFunction };

/* A declared thing, one per declaration of the compiler's index.
** Positions are in `file` (-1 for a host name). */
struct Entity {
  EntityKind kind;
  std::string name;
  std::string detail;     /* what hover shows */
  /* Functions and methods: the formals' names; externals: the parameter
  ** types. */
  std::vector<std::string> params;
  int file = -1;
  Pos nameStart, nameEnd; /* the name as written */
  Pos start, end;         /* the whole declaration */
  int parent = -1;        /* the function or handler it belongs to */
  bool constant = false;
  bool global = false;    /* a variable at top level or declared global */
};

/* The OrvelUse kinds, by their numbers. A member called by name
** ("o.m(...)") names the script's method of that name. */
enum class UseKind { Read, Write, Call, New, Receiver, Member };

/* A name that refers to an entity. */
struct Use {
  int file;
  Pos start, end;
  int target;
  UseKind kind;
};

struct Analysis {
  std::vector<Entity> entities; /* in source order, includes in place */
  std::vector<Use> uses;
};

/* A note of the compiler's: the other place a diagnostic is about. */
struct Related {
  int file;
  Pos start, end;
  std::string message;
};

/* An edit the compiler offers: `text` in place of [start, end) of the
** diagnostic's own file. */
struct Fix {
  std::string title, text;
  Pos start, end;
  bool replace; /* of the token at `start`, else an insertion */
};

struct Diagnostic {
  int file;
  Pos start, end;
  std::string message;
  int32_t line; /* the main script's line: an #include for an included file */
  int severity = 1; /* 1 error, 2 warning, 4 hint, as the protocol numbers them */
  std::string code; /* a warning's name */
  std::vector<Related> related;
  std::vector<Fix> fixes;
};

/* Texts larger than this, open or on disk, are not compiled: the server
** stays quick. */
const size_t SourceLimit = 16u << 20;

/* Errors kept of one compile: a script with a million errors needs no
** million diagnostics, only their count. */
const size_t DiagnosticLimit = 1000;

struct CheckResult {
  std::vector<SourceFile> files;
  std::vector<Include> includes;
  std::vector<Diagnostic> diagnostics; /* the first DiagnosticLimit */
  size_t more = 0;                     /* errors after those */
  /* Null when the symbol passes did not run (a syntax error). */
  std::shared_ptr<const Analysis> analysis;
  int find(const std::string &path) const; /* file index or -1 */
  int add(SourceFile f);                    /* its index */

 private:
  std::unordered_map<std::string, int> byPath_;
};

struct CheckInput {
  std::string path; /* normalised, absolute */
  std::string text;
  /* The editor's text of an open document, or null to read the disk. */
  std::function<const std::string *(const std::string &path)> openText;
  std::vector<std::string> hostVariables, hostFunctions;
  std::vector<std::string> includeDirs; /* searched as orvelc's -I */
  /* Folders whose files an #include may read; with `anywhere` any file. */
  std::vector<std::string> trusted;
  bool anywhere = false;
};

/* A file's bytes as an include is read: a regular file within SourceLimit,
** never waiting. */
bool ReadSource(const std::string &path, std::string &bytes);

/* Runs the whole compile. Not re-entrant: the core is not. */
std::shared_ptr<CheckResult> Check(const CheckInput &in);

#endif
