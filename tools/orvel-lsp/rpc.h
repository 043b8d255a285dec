/* rpc.h: JSON-RPC messages framed by Content-Length headers, as the
** Language Server Protocol sends them over a pipe. */
#ifndef ORVEL_LSP_RPC_H
#define ORVEL_LSP_RPC_H

#include <cstddef>
#include <string>

/* Messages written to a file descriptor without ever blocking the
** reader: what the other side has not taken yet waits in a queue, which
** the reader empties while it waits for input. */
class RpcWriter {
 public:
  explicit RpcWriter(int fd) : fd_(fd) {}
  /* Queues one framed message and writes what can go now; false when the
  ** other side has gone. */
  bool send(const std::string &body);
  /* Writes what can go without blocking, or with `wait` all of it. */
  bool flush(bool wait);
  int fd() const { return fd_; }
  bool pending() const { return at_ < queue_.size(); }

 private:
  int fd_;
  std::string queue_;
  size_t at_ = 0; /* bytes of the queue already written */
};

/* Messages read from a file descriptor, with a look-ahead that never
** blocks: the server drains what is waiting before it compiles. */
class RpcReader {
 public:
  enum Status {
    Message, /* `body` holds one message */
    None,    /* nothing waiting (only when not asked to wait) */
    Bad,     /* a header block without a usable length, or a body over the
             ** limit, was skipped: after a bad length, everything up to
             ** the next "Content-Length:" */
    End      /* end of input */
  };
  RpcReader(int fd, size_t limit) : fd_(fd), limit_(limit) {}
  /* While it waits it writes what `out` has queued. */
  Status next(std::string &body, bool wait, RpcWriter &out);

 private:
  int fill(bool wait, RpcWriter &out);
  bool resync();
  Status parse(std::string &body);

  int fd_;
  size_t limit_;
  std::string buf_;
  size_t skip_ = 0;     /* bytes of an oversized body still to drop */
  bool lost_ = false;   /* dropping up to the next header */
  bool end_ = false;
};

#endif
