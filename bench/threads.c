/*
** threads.c: compile every script of a directory on N threads of one
** process, each thread with a compiler of its own, and print the time.
**
**   threads SCRIPT_DIR INCLUDE_DIR THREADS
**
** Files come from disk as orvelc reads them: the script by its path, an
** #include name beside the script and then in INCLUDE_DIR. The listing is
** dropped, images are freed. Threads take the next script from one
** shared counter, so a long script does not hold the others up. Prints
** "SECONDS SCRIPTS FAILED" and exits with 1 when any compile failed.
*/
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <orvel/orvel.h>

static const char *script_dir, *include_dir;
static char **scripts;
static size_t count;
static atomic_size_t next_script;
static atomic_int failed;

static void *or_die(void *p) {
  if (p == NULL) {
    fputs("threads: out of memory\n", stderr);
    exit(2);
  }
  return p;
}

static void *read_file(const char *path, uint32_t *size) {
  FILE *f = fopen(path, "rb");
  char *data;
  long n;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) != 0 || (n = ftell(f)) < 0 ||
      fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return NULL;
  }
  data = or_die(malloc((size_t)n + 1)); /* a 0-byte file needs a block */
  if (fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = (uint32_t)n;
  return data;
}

/* The main script comes by its path; an include beside the scripts, then
** in the include directory. */
static void *load(void *data, const char *name, uint32_t *size) {
  char path[4096];
  void *text;
  (void)data;
  if (strchr(name, '/')) return read_file(name, size);
  snprintf(path, sizeof path, "%s/%s", script_dir, name);
  if ((text = read_file(path, size)) != NULL) return text;
  snprintf(path, sizeof path, "%s/%s", include_dir, name);
  return read_file(path, size);
}

static void release(void *data, void *block) {
  (void)data;
  free(block);
}

static void drop(void *data, const char *text, uint32_t length) {
  (void)data, (void)text, (void)length;
}

static void *work(void *unused) {
  OrvelCallbacks cb = {0};
  OrvelCompiler *c = or_die(OrvelNewCompiler());
  size_t i;
  (void)unused;
  cb.LoadFile = load;
  cb.CloseFile = release;
  cb.Output = drop;
  OrvelSetCallbacks(c, &cb, NULL);
  while ((i = atomic_fetch_add(&next_script, 1)) < count) {
    uint32_t size = 0;
    unsigned char *image = OrvelCompileFile(c, scripts[i], &size);
    if (image == NULL) atomic_fetch_add(&failed, 1);
    free(image);
  }
  OrvelFreeCompiler(c);
  return NULL;
}

static int by_name(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

static void list_scripts(void) {
  DIR *d = opendir(script_dir);
  struct dirent *e;
  size_t room = 0;
  if (d == NULL) {
    perror(script_dir);
    exit(2);
  }
  while ((e = readdir(d)) != NULL) {
    size_t n = strlen(e->d_name);
    if (n < 7 || strcmp(e->d_name + n - 7, ".script") != 0) continue;
    if (count == room) {
      room = room ? 2 * room : 256;
      scripts = or_die(realloc(scripts, room * sizeof *scripts));
    }
    scripts[count] = or_die(malloc(strlen(script_dir) + n + 2));
    sprintf(scripts[count++], "%s/%s", script_dir, e->d_name);
  }
  closedir(d);
  qsort(scripts, count, sizeof *scripts, by_name);
}

int main(int argc, char **argv) {
  struct timespec start, end;
  pthread_t *threads;
  int n, i;
  if (argc != 4 || (n = atoi(argv[3])) < 1) {
    fputs("usage: threads SCRIPT_DIR INCLUDE_DIR THREADS\n", stderr);
    return 2;
  }
  script_dir = argv[1];
  include_dir = argv[2];
  list_scripts();
  threads = or_die(malloc((size_t)n * sizeof *threads));
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (i = 0; i < n; i++)
    if (pthread_create(&threads[i], NULL, work, NULL) != 0) {
      fputs("threads: cannot start a thread\n", stderr);
      return 2;
    }
  for (i = 0; i < n; i++) pthread_join(threads[i], NULL);
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%.6f %zu %d\n",
         (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
         count, atomic_load(&failed));
  return atomic_load(&failed) ? 1 : 0;
}
