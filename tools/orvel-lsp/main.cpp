/* main.cpp: orvel-lsp, the compiler as a language server on standard input
** and output. */
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "orvel/orvel.h"
#include "rpc.h"
#include "server.h"

/* Messages a client may send at most; a larger body is skipped. */
static const size_t MessageLimit = 64u << 20;

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("orvel-lsp %s\n", ORVEL_VERSION_STRING);
      return 0;
    }
    /* Clients that start servers this way say so; it is the only way. */
    if (std::strcmp(argv[i], "--stdio") != 0) {
      std::fprintf(stderr, "usage: %s [--stdio | --version]\n", argv[0]);
      return 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  /* The protocol owns standard output: anything else printed there would
  ** break its framing, so it goes to standard error instead. */
  int out = dup(STDOUT_FILENO);
  if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::perror("orvel-lsp");
    return 1;
  }
  RpcReader in(STDIN_FILENO, MessageLimit);
  Server server(out);
  return server.run(in);
}
