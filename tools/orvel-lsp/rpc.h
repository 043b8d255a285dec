/* rpc.h: JSON-RPC messages framed by Content-Length headers, as the
** Language Server Protocol sends them over a pipe. */
#ifndef ORVEL_LSP_RPC_H
#define ORVEL_LSP_RPC_H

#include <cstddef>
#include <string>

/* Messages read from a file descriptor, with a look-ahead that never
** blocks: the server drains what is waiting before it compiles. */
class RpcReader {
 public:
  enum Status {
    Message, /* `body` holds one message */
    None,    /* nothing waiting (only when not asked to wait) */
    Bad,     /* a header block without a usable length, or a body over the
             ** limit, was skipped */
    End      /* end of input */
  };
  RpcReader(int fd, size_t limit) : fd_(fd), limit_(limit) {}
  Status next(std::string &body, bool wait);

 private:
  int fill(bool wait);
  Status parse(std::string &body);

  int fd_;
  size_t limit_;
  std::string buf_;
  size_t skip_ = 0; /* bytes of an oversized body still to drop */
  bool end_ = false;
};

/* One framed message; false when the other side has gone. */
bool RpcWrite(int fd, const std::string &body);

#endif
