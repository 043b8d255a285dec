#include "rpc.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

/* Read what is there; with `wait`, block until something is, writing
** out's queue meanwhile. 1 when bytes came, 0 when none were waiting, -1 at
** the end of input. */
int RpcReader::fill(bool wait, RpcWriter &out) {
  if (end_) return -1;
  for (;;) {
    /* Over its limit, the queue is written before anything is read. */
    bool full = out.full();
    pollfd p[2] = {{out.fd(), POLLOUT, 0}, {fd_, POLLIN, 0}};
    int n = poll(full ? p : p + (out.pending() ? 0 : 1),
                 full ? 1 : out.pending() ? 2 : 1, wait ? -1 : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !full) break; /* read() tells */
    if (n < 0) return -1;
    if (p[0].revents && !out.flush(false)) return -1;
    if (!full && p[1].revents) break;
    if (!wait && n == 0) return 0;
  }
  char chunk[65536];
  ssize_t got;
  do got = read(fd_, chunk, sizeof chunk);
  while (got < 0 && errno == EINTR);
  if (got <= 0) {
    end_ = true;
    return -1;
  }
  if (skip_ > 0) {
    size_t dropped = static_cast<size_t>(got) < skip_ ? got : skip_;
    skip_ -= dropped;
    buf_.append(chunk + dropped, got - dropped);
  } else {
    buf_.append(chunk, got);
  }
  return 1;
}

static const char LengthName[] = "content-length:";

/* Drops what cannot frame, up to the next "Content-Length:"; true when
** one is found. */
bool RpcReader::resync() {
  const size_t n = sizeof LengthName - 1;
  for (size_t at = 0; at + n <= buf_.size(); at++)
    if (strncasecmp(buf_.c_str() + at, LengthName, n) == 0) {
      buf_.erase(0, at);
      lost_ = false;
      return true;
    }
  /* Keep what may be the start of the name. */
  if (buf_.size() >= n) buf_.erase(0, buf_.size() - (n - 1));
  return false;
}

static bool lengthHeader(const std::string &line, size_t &length) {
  const size_t name = sizeof LengthName - 1;
  if (line.size() < name || strncasecmp(line.c_str(), LengthName, name) != 0)
    return false;
  const char *p = line.c_str() + name;
  while (*p == ' ' || *p == '\t') p++;
  if (*p < '0' || *p > '9') return false;
  char *end;
  errno = 0;
  unsigned long long n = std::strtoull(p, &end, 10);
  while (*end == ' ' || *end == '\t') end++;
  if (errno || *end) return false;
  length = static_cast<size_t>(n);
  return true;
}

RpcReader::Status RpcReader::parse(std::string &body) {
  if (skip_ > 0 || (lost_ && !resync())) return None;
  size_t end = buf_.find("\r\n\r\n");
  if (end == std::string::npos) {
    /* A header block never grows this large: drop what cannot frame. */
    if (buf_.size() > 65536) {
      buf_.erase(0, 1);
      lost_ = true;
      return Bad;
    }
    return None;
  }
  bool known = false, sane = true;
  size_t length = 0;
  for (size_t at = 0; at < end;) {
    size_t eol = buf_.find("\r\n", at);
    std::string line = buf_.substr(at, eol - at);
    size_t n;
    if (lengthHeader(line, n)) {
      known = true;
      length = n;
    } else if (line.find(':') == std::string::npos) {
      sane = false;
    }
    at = eol + 2;
  }
  size_t start = end + 4;
  if (!known) {
    /* Its body, of a length unknown, is in front of the next header. */
    buf_.erase(0, start);
    lost_ = true;
    return Bad;
  }
  if (length > limit_) {
    /* Refused now, not once the body has come, which may never happen:
    ** reading goes on at the next header. */
    buf_.erase(0, start);
    lost_ = true;
    return Bad;
  }
  if (!sane) {
    size_t here = buf_.size() - start;
    if (here >= length) {
      buf_.erase(0, start + length);
    } else {
      skip_ = length - here;
      buf_.clear();
    }
    return Bad;
  }
  if (buf_.size() - start < length) return None;
  body.assign(buf_, start, length);
  buf_.erase(0, start + length);
  return Message;
}

RpcReader::Status RpcReader::next(std::string &body, bool wait,
                                  RpcWriter &out) {
  for (;;) {
    Status s = parse(body);
    if (s != None) return s;
    int got = fill(wait, out);
    if (got < 0) return End;
    if (got == 0) return None;
  }
}

void RpcWriter::frame(Entry &e, const std::string &body) {
  e.bytes = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  e.bytes += body;
}

bool RpcWriter::send(const std::string &body, const std::string &key,
                     const std::string &superseded) {
  if (!key.empty()) {
    auto it = keyed_.find(key);
    /* Not yet begun: the front may be half written. */
    if (it != keyed_.end() && (it->second > first_ || at_ == 0)) {
      Entry &old = queue_[it->second - first_];
      size_ -= old.bytes.size();
      if (old.superseded.empty()) old.bytes.clear();
      else frame(old, old.superseded);
      size_ += old.bytes.size();
      old.key.clear();
      old.superseded.clear();
    }
  }
  Entry e;
  frame(e, body);
  e.key = key;
  e.superseded = superseded;
  size_ += e.bytes.size();
  if (!key.empty()) keyed_[key] = first_ + queue_.size();
  queue_.push_back(std::move(e));
  return flush(false);
}

/* The descriptor stays blocking (it may be shared, a terminal even): a
** pipe that polls writable takes PIPE_BUF bytes without blocking. */
bool RpcWriter::flush(bool wait) {
  while (pending()) {
    Entry &e = queue_.front();
    if (at_ == e.bytes.size()) {
      queue_.pop_front();
      first_++;
      at_ = 0;
      continue;
    }
    pollfd p = {fd_, POLLOUT, 0};
    int n = poll(&p, 1, wait ? -1 : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0 || (p.revents & (POLLERR | POLLNVAL))) return false;
    if (at_ == 0 && !e.key.empty()) {
      /* Begun: no later message supersedes it now. */
      keyed_.erase(e.key);
      e.key.clear();
    }
    size_t size = std::min<size_t>(e.bytes.size() - at_, PIPE_BUF);
    ssize_t put = write(fd_, e.bytes.data() + at_, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at_ += static_cast<size_t>(put);
    size_ -= static_cast<size_t>(put);
  }
  return true;
}
