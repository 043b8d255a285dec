/*
** threads.c: many compilers at once. Compiles every script named on the
** command line once through the host globals, serially, and keeps each
** image and the sequence of callbacks it made; then 16 threads, each with
** a compiler of its own, compile the whole list 20 times over and demand
** the same image and the same callbacks every time; every other round
** also fills an index, which must hold as many records as the serial
** compile's. Exit status 0 when all match.
**   threads SCRIPT...
** Each script's includes are read from its own directory.
*/
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvel/index.h>
#include <orvel/orvel.h>

enum { THREADS = 16, ROUNDS = 20 };

static void *need(void *p) {
  if (p == NULL) {
    fputs("threads: out of memory\n", stderr);
    exit(2);
  }
  return p;
}

static char *copyOf(const char *text) {
  size_t n = strlen(text) + 1;
  return memcpy(need(malloc(n)), text, n);
}

/* A growing byte string. */
struct text {
  char *bytes;
  size_t length, room;
};

static void append(struct text *t, const char *bytes, size_t n) {
  if (t->length + n + 1 > t->room) {
    t->room = 2 * (t->length + n + 1);
    t->bytes = need(realloc(t->bytes, t->room));
  }
  memcpy(t->bytes + t->length, bytes, n);
  t->length += n;
  t->bytes[t->length] = '\0';
}

static void appendf(struct text *t, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

static void appendf(struct text *t, const char *format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  size_t len = n < 0 ? 0 : (size_t)n;
  append(t, line, len < sizeof line ? len : sizeof line - 1);
}

/* Files read once, in the serial pass, and only read afterwards. */
struct file {
  char *path;
  unsigned char *data;
  uint32_t size;
};
static struct file files[4096];
static int nfiles;

static struct file *readFile(const char *path) {
  for (int i = 0; i < nfiles; i++)
    if (strcmp(files[i].path, path) == 0) return &files[i];
  FILE *f = fopen(path, "rb");
  if (f == NULL) return NULL;
  struct text t = {0};
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) append(&t, chunk, got);
  fclose(f);
  if (t.bytes == NULL) append(&t, "", 0); /* 0 bytes still need a block */
  if (nfiles == (int)(sizeof files / sizeof files[0])) return NULL;
  struct file *file = &files[nfiles++];
  file->path = copyOf(path);
  file->data = (unsigned char *)t.bytes;
  file->size = (uint32_t)t.length;
  return file;
}

static const struct file *findFile(const char *path) {
  for (int i = 0; i < nfiles; i++)
    if (strcmp(files[i].path, path) == 0) return &files[i];
  return NULL;
}

/* One compile: where its includes are and what its callbacks saw. */
struct run {
  const char *dir;
  int serial; /* read files from disk (only the serial pass does) */
  struct text trace;
};

static void *onLoad(void *ext, const char *name, uint32_t *size) {
  struct run *r = ext;
  struct text path = {0};
  if (name[0] == '/') {
    append(&path, name, strlen(name));
  } else {
    appendf(&path, "%s/", r->dir);
    append(&path, name, strlen(name));
  }
  const struct file *f = r->serial ? readFile(path.bytes) : findFile(path.bytes);
  free(path.bytes);
  appendf(&r->trace, "load %s %s\n", name, f ? "ok" : "missing");
  if (f == NULL) return NULL;
  *size = f->size;
  /* A copy of its own, so that a block handed back twice or kept too long
  ** shows under the sanitizers. */
  unsigned char *copy = need(malloc(f->size ? f->size : 1));
  memcpy(copy, f->data, f->size);
  return copy;
}

static void onClose(void *ext, void *data) {
  struct run *r = ext;
  append(&r->trace, "close\n", 6);
  free(data);
}

static void onErrorAt(void *ext, const OrvelLocation *where, int32_t line,
                      const char *msg) {
  struct run *r = ext;
  appendf(&r->trace, "error %s:%d:%d (%d) %s\n", where->file, where->line,
          where->column, line, msg);
}

static void onLiteral(void *ext, int32_t line, int32_t zero,
                      const char *text) {
  struct run *r = ext;
  appendf(&r->trace, "literal %d %d %s\n", line, zero, text);
}

static void onWarning(void *ext, const OrvelLocation *where, const char *name,
                      const char *msg) {
  struct run *r = ext;
  appendf(&r->trace, "warning %s:%d:%d %s %s\n", where->file, where->line,
          where->column, name, msg);
}

static void onOutput(void *ext, const char *text, uint32_t length) {
  struct run *r = ext;
  append(&r->trace, text, length);
}

static const OrvelCallbacks hostCallbacks = {
    onLoad, onClose, NULL, onLiteral, onErrorAt, onOutput, NULL, onWarning};

/* Names the host's runtime provides, for every compile. */
static const char *const hostVariables[] = {"score", "player"};
static const char *const hostFunctions[] = {"play", "print"};

static OrvelName *entry(const char *name, int32_t value, OrvelName *next) {
  OrvelName *n = need(malloc(sizeof *n));
  n->name = copyOf(name);
  n->value = value;
  n->next = next;
  return n;
}

/* What one script compiled to. */
struct result {
  unsigned char *image;
  uint32_t size;
  struct text trace;
  int32_t counts[4]; /* of the index's records, by kind */
};

static void countIndex(const OrvelIndex *x, int32_t counts[4]) {
  OrvelIndexDecls(x, &counts[0]);
  OrvelIndexUses(x, &counts[1]);
  OrvelIndexTokens(x, &counts[2]);
  OrvelIndexIncludes(x, &counts[3]);
}

static char **scripts;
static int nscripts;
static struct result *expected;

static char *dirOf(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == NULL) return copyOf(".");
  size_t n = (size_t)(slash - path);
  char *dir = need(malloc(n + 1));
  memcpy(dir, path, n);
  dir[n] = '\0';
  return dir;
}

static void compileSerially(int i) {
  struct run r = {0};
  char *dir = dirOf(scripts[i]);
  r.dir = dir;
  r.serial = 1;
  callbacks = hostCallbacks;
  ExtData = &r;
  ExternalVars = entry(hostVariables[1], 1, entry(hostVariables[0], 1, NULL));
  ExternalFuncs = entry(hostFunctions[1], 0, entry(hostFunctions[0], 0, NULL));
  OrvelIndex *index = need(OrvelNewIndex());
  OrvelIndexNextCompile(index);
  expected[i].image = CompileFile(scripts[i], &expected[i].size);
  expected[i].trace = r.trace;
  countIndex(index, expected[i].counts);
  OrvelFreeIndex(index);
  free(dir);
}

static int same(const struct result *want, const unsigned char *image,
                uint32_t size, const struct text *trace) {
  if (size != want->size || (image == NULL) != (want->image == NULL))
    return 0;
  if (size && memcmp(image, want->image, size) != 0) return 0;
  if (trace->length != want->trace.length) return 0;
  return trace->length == 0 ||
         memcmp(trace->bytes, want->trace.bytes, trace->length) == 0;
}

static void *compileAll(void *arg) {
  long *failures = arg;
  OrvelCompiler *c = OrvelNewCompiler();
  OrvelIndex *index = OrvelNewIndex();
  if (c == NULL || index == NULL) {
    OrvelFreeCompiler(c);
    OrvelFreeIndex(index);
    ++*failures;
    return NULL;
  }
  for (int round = 0; round < ROUNDS; round++) {
    for (int i = 0; i < nscripts; i++) {
      struct run r = {0};
      char *dir = dirOf(scripts[i]);
      r.dir = dir;
      OrvelSetCallbacks(c, &hostCallbacks, &r);
      /* The globals' lists are read head first. */
      OrvelAddHostName(c, hostVariables[1], 1);
      OrvelAddHostName(c, hostVariables[0], 1);
      OrvelAddHostName(c, hostFunctions[1], 0);
      OrvelAddHostName(c, hostFunctions[0], 0);
      int indexed = round % 2;
      if (indexed) OrvelIndexNextCompileOn(c, index);
      uint32_t size = 0;
      unsigned char *image = OrvelCompileFile(c, scripts[i], &size);
      int32_t counts[4];
      if (indexed) countIndex(index, counts);
      if (!same(&expected[i], image, size, &r.trace) ||
          (indexed && memcmp(counts, expected[i].counts, sizeof counts))) {
        if (*failures == 0)
          fprintf(stderr, "round %d: %s differs from the serial compile\n",
                  round, scripts[i]);
        ++*failures;
      }
      free(image);
      free(r.trace.bytes);
      free(dir);
    }
  }
  OrvelFreeCompiler(c);
  OrvelFreeIndex(index);
  return NULL;
}

int main(int argc, char **argv) {
  scripts = argv + 1;
  nscripts = argc - 1;
  if (nscripts == 0) {
    fprintf(stderr, "usage: %s SCRIPT...\n", argv[0]);
    return 2;
  }
  expected = need(calloc((size_t)nscripts, sizeof *expected));
  for (int i = 0; i < nscripts; i++) compileSerially(i);
  callbacks = (OrvelCallbacks){0};
  ExtData = NULL;

  pthread_t threads[THREADS];
  long failures[THREADS] = {0};
  for (int t = 0; t < THREADS; t++)
    if (pthread_create(&threads[t], NULL, compileAll, &failures[t]) != 0) {
      fputs("threads: cannot start a thread\n", stderr);
      return 2;
    }
  long total = 0;
  for (int t = 0; t < THREADS; t++) {
    pthread_join(threads[t], NULL);
    total += failures[t];
  }
  for (int i = 0; i < nscripts; i++) {
    free(expected[i].image);
    free(expected[i].trace.bytes);
  }
  free(expected);
  for (int i = 0; i < nfiles; i++) {
    free(files[i].path);
    free(files[i].data);
  }
  if (total) {
    fprintf(stderr, "%ld of %d compiles differ\n", total,
            THREADS * ROUNDS * nscripts);
    return 1;
  }
  printf("%d compiles on %d threads match the serial ones\n",
         THREADS * ROUNDS * nscripts, THREADS);
  return 0;
}
