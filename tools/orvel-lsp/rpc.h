/* rpc.h: JSON-RPC messages framed by Content-Length headers, as the
** Language Server Protocol sends them over a pipe. */
#ifndef ORVEL_LSP_RPC_H
#define ORVEL_LSP_RPC_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

/* Messages written to a file descriptor without ever blocking the
** reader: what the other side has not taken yet waits in a queue, which
** the reader empties while it waits for input. A message sent with a key
** supersedes the unsent one of the same key: that one goes, or becomes
** the short text it was queued with. Past `limit` queued bytes the reader
** reads nothing more until the other side takes some. */
class RpcWriter {
 public:
  explicit RpcWriter(int fd, size_t limit = 64u << 20) : fd_(fd), limit_(limit) {}
  /* Queues one framed message and writes what can go now; false when the
  ** other side has gone. */
  bool send(const std::string &body, const std::string &key = {},
            const std::string &superseded = {});
  /* Writes what can go without blocking, or with `wait` all of it. */
  bool flush(bool wait);
  int fd() const { return fd_; }
  bool pending() const { return !queue_.empty(); }
  bool full() const { return size_ > limit_; }
  size_t queued() const { return size_; }

 private:
  struct Entry {
    std::string bytes, key, superseded;
  };
  void frame(Entry &e, const std::string &body);
  int fd_;
  size_t limit_;
  std::deque<Entry> queue_;
  uint64_t first_ = 0;  /* the number of queue_.front() among all sent */
  size_t at_ = 0;       /* bytes of the front already written */
  size_t size_ = 0;     /* bytes queued, less at_ */
  std::unordered_map<std::string, uint64_t> keyed_; /* unsent, by key */
};

/* Messages read from a file descriptor, with a look-ahead that never
** blocks: the server drains what is waiting before it compiles. */
class RpcReader {
 public:
  enum Status {
    Message, /* `body` holds one message */
    None,    /* nothing waiting (only when not asked to wait) */
    Bad,     /* a header block without a usable length or with one over
             ** the limit was skipped, and everything after it up to the
             ** next "Content-Length:" */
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
