#include "rpc.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

/* Read what is there; with `wait`, block until something is. 1 when bytes
** came, 0 when none were waiting, -1 at the end of input. */
int RpcReader::fill(bool wait) {
  if (end_) return -1;
  if (!wait) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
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

static bool lengthHeader(const std::string &line, size_t &length) {
  static const char name[] = "content-length:";
  if (line.size() < sizeof name - 1 ||
      strncasecmp(line.c_str(), name, sizeof name - 1) != 0)
    return false;
  const char *p = line.c_str() + sizeof name - 1;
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
  if (skip_ > 0) return None;
  size_t end = buf_.find("\r\n\r\n");
  if (end == std::string::npos) {
    /* A header block never grows this large: drop what cannot frame. */
    if (buf_.size() > 65536) {
      buf_.clear();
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
  if (!known || !sane) {
    buf_.erase(0, start);
    return Bad;
  }
  if (length > limit_) {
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

RpcReader::Status RpcReader::next(std::string &body, bool wait) {
  for (;;) {
    Status s = parse(body);
    if (s != None) return s;
    int got = fill(wait);
    if (got < 0) return End;
    if (got == 0) return None;
  }
}

bool RpcWrite(int fd, const std::string &body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  for (size_t at = 0; at < out.size();) {
    ssize_t put = write(fd, out.data() + at, out.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += static_cast<size_t>(put);
  }
  return true;
}
