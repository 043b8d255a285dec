/* index_dump SCRIPT: what the compiler's index says of every use in the
** script and its includes, as JSON lines for lsp_test.py to hold the
** server's definitions against: file, 1-based line and byte column of the
** use, and of the declaration it resolved to (null when none). Includes
** are read from the script's folder. */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "orvel/index.h"
#include "orvel/orvel.h"

static std::string script, folder;

static void *load(void *, const char *name, uint32_t *size) {
  std::string path = name == script || name[0] == '/' || folder.empty()
                         ? name : folder + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  char *block = static_cast<char *>(std::malloc(bytes.size() + 1));
  bytes.copy(block, bytes.size());
  *size = static_cast<uint32_t>(bytes.size());
  return block;
}

static void release(void *, void *data) { std::free(data); }
static void quiet(void *, const char *, uint32_t) {}

static std::string quote(const char *s) {
  std::string out = "\"";
  for (; *s; s++) {
    if (*s == '"' || *s == '\\') out += '\\';
    out += *s;
  }
  return out + "\"";
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  script = argv[1];
  size_t slash = script.rfind('/');
  folder = slash == std::string::npos ? "" : script.substr(0, slash);
  callbacks.LoadFile = load;
  callbacks.CloseFile = release;
  callbacks.Output = quiet;
  OrvelIndex *index = OrvelNewIndex();
  OrvelIndexNextCompile(index);
  std::free(CompileFile(argv[1], nullptr));
  int32_t n = 0;
  const OrvelDecl *decls = OrvelIndexDecls(index, &n);
  const OrvelUse *uses = OrvelIndexUses(index, &n);
  for (int32_t i = 0; i < n; i++) {
    const OrvelUse &u = uses[i];
    std::printf("{\"file\": %s, \"line\": %d, \"column\": %d, \"decl\": ",
                quote(u.where.file).c_str(), u.where.line, u.where.column);
    if (u.decl < 0 || decls[u.decl].where.line == 0) {
      std::printf("null}\n");
      continue;
    }
    const OrvelLocation &d = decls[u.decl].where;
    std::printf("{\"file\": %s, \"line\": %d, \"column\": %d}}\n",
                quote(d.file).c_str(), d.line, d.column);
  }
  OrvelFreeIndex(index);
  return 0;
}
