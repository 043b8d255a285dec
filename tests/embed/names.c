/*
** names.c: a host that defines, for its own use, names that the compiler
** core also uses inside. It must link against the library, compile, and
** keep its own values. Built as C and as C++; in C++ it also instantiates
** a template over a type named like a record of the core, and throws.
*/
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvel/orvel.h>

#ifdef __cplusplus
#include <stdexcept>
#include <vector>
extern "C" {
#endif
static char text[] = "host";
int errors = 41;
int lineno = -7;
char *yytext = text;
double buffer[4] = {1.5};
int yyparse(void) { return 99; }
#ifdef __cplusplus
}

struct EXP { /* the core has a record of this name */
  int kind;
};

static int cxx_part(void) {
  std::vector<EXP *> list;
  EXP e = {3};
  list.push_back(&e);
  list.push_back(&e);
  try {
    throw std::runtime_error("host");
  } catch (const std::exception &) {
    return list.size() == 2 && list[1]->kind == 3;
  }
  return 0;
}
#else
static int cxx_part(void) { return 1; }
#endif

static const char *scripts[][2] = {
    {"good.script", "var a = 1;\non \"go\" { a = a + 1; }\n"},
    {"bad.script", "var a = ;\n"},
};

static void *load(void *ext, const char *name, uint32_t *size) {
  size_t i;
  (void)ext;
  for (i = 0; i < sizeof scripts / sizeof scripts[0]; i++)
    if (strcmp(name, scripts[i][0]) == 0) {
      *size = (uint32_t)strlen(scripts[i][1]);
      return (void *)scripts[i][1];
    }
  return NULL;
}

static int failures;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    failures++;
  }
}

static void host_names_unchanged(void) {
  check(errors == 41 && lineno == -7 && strcmp(yytext, "host") == 0 &&
            buffer[0] == 1.5 && yyparse() == 99,
        "the host's own names keep their values");
}

int main(void) {
  uint32_t size = 0;
  unsigned char *image;
  callbacks.LoadFile = load;
  image = CompileFile("good.script", &size);
  check(image != NULL && size > 32, "good.script compiles");
  free(image);
  host_names_unchanged();
  image = CompileFile("bad.script", &size);
  check(image == NULL && size == 0, "bad.script fails");
  host_names_unchanged();
  check(cxx_part(), "the host's templates and exceptions work");
  if (failures) return 1;
  printf("host names: all checks passed\n");
  return 0;
}
