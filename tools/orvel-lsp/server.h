/* server.h: the language server: documents, compiles and the requests it
** answers, over one JSON-RPC connection. */
#ifndef ORVEL_LSP_SERVER_H
#define ORVEL_LSP_SERVER_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "rpc.h"

using json = nlohmann::json;

/* Thrown for a request the server cannot answer: becomes its error. */
struct Refusal {
  int code;
  std::string text;
};

/* Fields of a request's parameters; a missing or mistyped one is
** refused with its name. */
const json &field(const json &j, const char *key);
const json &object(const json &j, const char *key);
std::string text(const json &j, const char *key);
int32_t number(const json &j, const char *key); /* 0 to INT32_MAX */
std::string uriOf(const json &params);           /* the textDocument's */
/* The strings of an array; anything else in it, or a non-array, none. */
std::vector<std::string> strings(const json &j);
/* JSON text, or discarded when it is not JSON or, with `deep` set, nests
** too deeply to be walked safely. */
json parseJson(const std::string &text, bool &deep);
std::string text(const json &j, const char *key);

/* The operator that token k of `f` is, when it is one byte long, or 0. */
char Operator(const SourceFile &f, size_t k);

/* A diagnostic's fields but its range; a hint is tagged Unnecessary. */
json DiagnosticFields(const Diagnostic &d);

/* The protocol's SymbolKind of an entity. */
int SymbolKindOf(const Entity &e);

/* The token types and modifiers that semanticTokens numbers. */
json SemanticLegend();

struct Document {
  std::string uri, path, text;
  json version;                       /* the client's, as it last sent it */
  bool dirty = true;                  /* changed since its last compile */
  std::shared_ptr<CheckResult> last;  /* its last compile as a script */
  std::shared_ptr<CheckResult> good;  /* its last one that built a tree */
};

class Server {
 public:
  explicit Server(int out) : out_(out) {}
  /* Serves until `exit` or the end of input; the process's exit status. */
  int run(RpcReader &in);
  /* What run does with each message body, and after each batch. */
  void message(const std::string &body);
  void compile();

 private:
  void request(const std::string &method, const json &id, const json &params);
  void notification(const std::string &method, const json &params);
  json answer(const std::string &method, const json &params);
  void send(const json &j, const std::string &key = {},
            const std::string &superseded = {});
  void reply(const json &id, json result);
  void fail(const json &id, int code, const std::string &text);
  void log(const std::string &text);

  json initialize(const json &params);
  void configure(const json &settings);
  void open(const json &params);
  void change(const json &params);
  void close(const json &params);
  void watched(const json &params);

  /* compile() compiles what changed (only the newest text of each
  ** document) and publishes the diagnostics of the documents that changed
  ** and of those whose diagnostics differ. */
  void publish(const std::set<std::string> &affected,
               const std::set<std::string> &touched);
  CheckInput input(const Document &d) const;
  json diagnostics(const Document &d);
  json published(const CheckResult &r, const Diagnostic &g, int file,
                 bool own) const;
  void notifyDiagnostics(const std::string &uri, const json &version,
                         const json &list);
  bool included(const Document &d, const Document &by) const;
  const Document *includer(const Document &d) const;
  std::vector<Document *> includersOf(const Document &d) const;
  std::vector<Document *> openIncludes(const Document &by);
  void setLast(Document &d, std::shared_ptr<CheckResult> r);

  struct View {
    std::shared_ptr<CheckResult> result;
    int file = -1;
    Pos pos;
  };
  /* The document's last compile that knew its names, or with `latest`
  ** its last compile (whose tokens are those of its text). */
  View view(const json &params, bool latest = false);
  int entityAt(const View &v);
  json range(const Text &t, Pos start, Pos end) const;
  Pos position(const Text &t, const json &p) const; /* a Position's place */
  json symbols(const View &v);
  json definition(const View &v);
  json hover(const View &v);
  json completion(const View &typed, const View &v);
  json members(const View &v);
  /* navigate.cpp: requests over every use of a name, and over tokens. */
  json location(const CheckResult &r, int file, Pos start, Pos end) const;
  json references(const View &v, bool declaration);
  json highlights(const View &v);
  int renamable(const View &v);
  json prepareRename(const View &v);
  json rename(const View &v, const std::string &name);
  json signature(const View &v, const View &names);
  json semanticTokens(const View &v, const json &range = nullptr);
  json folding(const View &v);
  json workspaceSymbols(const std::string &query);
  /* project.cpp: the scripts beyond the open documents. */
  struct Site {
    std::shared_ptr<CheckResult> result;
    int target;
  };
  std::vector<std::string> projectScripts();
  void findDatabase(bool again);
  void readDatabase(const std::string &path);
  const std::vector<std::string> &includeDirsOf(const std::string &path) const;
  std::string stamp(const std::string &path) const;
  std::shared_ptr<CheckResult> projectCompile(const std::string &path);
  std::vector<Site> sites(const View &v, int target);
  std::string collision(const std::vector<Site> &all, const std::string &name) const;
  json codeActions(const View &v, const json &range);
  /* formatting.cpp: the edit that lays a document out, or `ranged` the
  ** statements of the lines a range touches. */
  json formatting(const json &params, bool ranged);
  /* calls.cpp: parameter names at arguments, and the call hierarchy. */
  struct Callee {
    std::shared_ptr<CheckResult> result;
    int file, entity;
  };
  json inlayHints(const View &v, const json &range);
  std::shared_ptr<CheckResult> namesOf(const std::string &script);
  json callItem(const CheckResult &r, int entity, int file) const;
  Callee callee(const json &item);
  json prepareCalls(const View &v);
  json incomingCalls(const json &item);
  json outgoingCalls(const json &item);
  /* structure.cpp */
  json selectionRanges(const View &v, const json &positions);
  json documentLinks(const View &v);

  RpcWriter out_;
  bool initialized_ = false, shutdown_ = false, exit_ = false;
  bool utf16_ = true;
  bool relatedInformation_ = false; /* the client takes it */
  std::map<std::string, Document> docs_;
  std::map<std::string, json> published_;
  std::map<std::string, std::string> byPath_; /* an open document's URI */
  /* For each file path, the documents whose last compile included it. */
  std::map<std::string, std::set<std::string>> includers_;
  std::vector<std::string> hostVariables_, hostFunctions_, includeDirs_;
  std::vector<std::string> roots_; /* the workspace's folders */
  bool includeAnywhere_ = false;   /* includes may read any file */
  bool parameterHints_ = true;     /* inlay hints of parameter names */
  std::string buildDirectory_;     /* where the compile database is */
  /* The compile database: each script with its include directories, read
  ** from these files as they were then (path, disk stamp). */
  std::map<std::string, std::vector<std::string>> database_;
  std::vector<std::pair<std::string, std::string>> databaseFiles_;
  struct Compiled {
    std::shared_ptr<CheckResult> result;
    std::vector<std::pair<std::string, std::string>> stamps; /* path, stamp */
  };
  std::map<std::string, Compiled> compiled_; /* project scripts not open */
};

#endif
