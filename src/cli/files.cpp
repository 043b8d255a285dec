/* files.cpp: file identity, safe replacement and names, per system. */
#include "cli/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

/* errno keeps the reason: ENOMEM is told apart. */
static void *failRead(const char **why, int reason) {
  // A reason of 0 becomes EIO, so errno is not left at 0 here. `*why` gets strerror's own text,
  // which a later strerror call may overwrite.
  errno = reason != 0 ? reason : EIO;
  *why = std::strerror(errno);
  return nullptr;
}

// Opening with "wb" empties the target at once, so a failure here can leave it partly written.
static bool writeInPlace(const char *name, const unsigned char *bytes,
                         uint32_t size) {
  std::FILE *f = OpenByName(name, "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
  // fclose may change errno, so the reason for a failed write is saved first. Buffered bytes may
  // reach the system only at fclose, hence its result counts too; the earlier failure's reason
  // wins.
  int reason = errno;
  if (std::fclose(f) != 0 && ok) ok = false, reason = errno;
  errno = reason;
  return ok;
}

static bool writeAll(int fd, const unsigned char *bytes, uint32_t size) {
  // One write may take fewer bytes than asked: the loop goes on with the rest, and repeats a call
  // that a signal interrupted.
  while (size > 0) {
    auto n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n, size -= static_cast<uint32_t>(n);
  }
  return true;
}

#ifdef _WIN32

/* A name that holds bytes beyond ASCII and is valid UTF-8, as UTF-16;
** false for any other name, which the narrow functions take as they
** always have. */
static bool widen(const char *name, std::wstring &wide) {
  bool ascii = true;
  for (const char *p = name; *p; p++)
    if (static_cast<unsigned char>(*p) >= 0x80) ascii = false;
  if (ascii) return false;
  // With length -1 the count includes the final zero: "é.txt" gives 6, and the last resize trims
  // the string to 5. Invalid UTF-8 gives 0, and the caller falls back to the narrow function.
  int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n) - 1);
  return true;
}

std::FILE *OpenByName(const char *name, const char *mode) {
  std::wstring wide;
  if (!widen(name, wide)) return std::fopen(name, mode);
  std::wstring wmode(mode, mode + std::strlen(mode));
  return _wfopen(wide.c_str(), wmode.c_str());
}

// Fails for pipes, consoles and other handles that are not disk files. Volume serial number and
// file index together identify a file, whatever name it was opened by.
static bool handleId(HANDLE h, FileId *id, bool *directory) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
    return false;
  id->device = info.dwVolumeSerialNumber;
  id->index =
      static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  *directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool StreamId(std::FILE *f, FileId *id) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  bool directory;
  return h != INVALID_HANDLE_VALUE && handleId(h, id, &directory);
}

// A directory opens only with FILE_FLAG_BACKUP_SEMANTICS. Every failure to open counts as
// PATH_MISSING, not just a name that does not exist.
PathKind Inspect(const char *name, FileId *id) {
  std::wstring wide;
  /* No access asked: enough for the attributes, and no sharing denied. */
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = widen(name, wide)
                 ? CreateFileW(wide.c_str(), 0, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                 : CreateFileA(name, 0, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PATH_MISSING;
  bool directory = false;
  PathKind kind =
      handleId(h, id, &directory) && !directory ? PATH_REGULAR : PATH_OTHER;
  CloseHandle(h);
  return kind;
}

/* Creates a file of a new name that starts with `name`, and sets `name`
** to it. */
static int openNew(std::string &name) {
  const std::string prefix = name + std::to_string(GetCurrentProcessId());
  int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
  // _O_EXCL refuses an existing file, so only EEXIST moves on to the next number; other errors
  // return at once. With "out.tmp-" and process 42 the first try is "out.tmp-42-0".
  for (int n = 0; n < 100; n++) {
    name = prefix + "-" + std::to_string(n);
    std::wstring wide;
    int fd = widen(name.c_str(), wide)
                 ? _wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE)
                 : _open(name.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

static bool renameOver(const std::string &from, const char *to) {
  std::wstring wfrom, wto;
  bool ok =
      widen(from.c_str(), wfrom) && widen(to, wto)
          ? MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING)
          : MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING);
  // MoveFileEx reports through GetLastError and leaves errno alone, so errno is set here for
  // callers that read it.
  if (!ok) errno = EACCES;
  return ok;
}

bool RemoveFile(const char *name) {
  std::wstring wide;
  return (widen(name, wide) ? _wunlink(wide.c_str()) : _unlink(name)) == 0;
}

void SetBinary(std::FILE *f) { _setmode(_fileno(f), _O_BINARY); }

bool IsTerminal(std::FILE *f) { return _isatty(_fileno(f)) != 0; }

/* As the POSIX version says; a stream that is not a disk file has no
** identity, and no length to read it by. */
void *ReadRegular(const char *name, uint32_t limit, uint32_t spare,
                  uint32_t *size, FileId *id, bool *known, const char **why) {
  *known = false;
  std::FILE *f = OpenByName(name, "rb");
  if (f == nullptr) return failRead(why, errno);
  *known = StreamId(f, id);
  if (!*known) {
    std::fclose(f);
    return failRead(why, 0);
  }
  void *data = nullptr;
  // Stays -1 when the seek fails, so the branch that reads is skipped and the reason remains EIO.
  long length = -1;
  int reason = EIO;
  /* A directory may open, but its first read fails and says why. */
  if (std::fgetc(f) == EOF && std::ferror(f))
    reason = errno;
  else if (std::fseek(f, 0, SEEK_END) == 0 && (length = std::ftell(f)) >= 0 &&
           static_cast<unsigned long>(length) > limit)
    reason = EFBIG;
  else if (length >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    size_t n = static_cast<size_t>(length);
    // The `spare` bytes after the content are allocated but not filled. The limit was tested
    // above, before any memory is asked for.
    data = std::malloc(n + spare);
    reason = ENOMEM;
    // Getting all n bytes is not enough: one more fgetc has to meet the end, or the file grew
    // after it was measured.
    if (data != nullptr && (std::fread(data, 1, n, f) != n ||
                            std::fgetc(f) != EOF || std::ferror(f))) {
      std::free(data);
      data = nullptr;
      reason = EIO;
    }
    *size = static_cast<uint32_t>(n);
  }
  std::fclose(f);
  return data != nullptr ? data : failRead(why, reason);
}

void ReserveStandardStreams() {}

// Plain SaveFile here; the POSIX version also resolves links and carries the mode over.
bool SaveInPlace(const char *name, const unsigned char *bytes, uint32_t size) {
  return SaveFile(name, bytes, size);
}

#else

std::FILE *OpenByName(const char *name, const char *mode) {
  return std::fopen(name, mode);
}

// Device and inode together identify the file, so two names or links for one file compare equal.
bool StreamId(std::FILE *f, FileId *id) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return false;
  id->device = st.st_dev, id->index = st.st_ino;
  return true;
}

// stat follows symbolic links: the kind and identity are the target's, and a dangling link is
// PATH_MISSING, as is any other path stat fails on.
PathKind Inspect(const char *name, FileId *id) {
  struct stat st;
  if (stat(name, &st) != 0) return PATH_MISSING;
  id->device = st.st_dev, id->index = st.st_ino;
  return S_ISREG(st.st_mode) ? PATH_REGULAR : PATH_OTHER;
}

static int openNew(std::string &name) {
  name += "XXXXXX";
  // mkstemp replaces the six X in place, so `name` then holds the real name, which the caller
  // renames or removes.
  int fd = mkstemp(&name[0]);
  /* mkstemp makes it private; give it the mode a new file gets. */
  mode_t mask = umask(0);
  // umask can be read only by setting it, so the old value is put back at once. A mask of 022
  // gives the file mode 0644.
  umask(mask);
  if (fd >= 0 && fchmod(fd, 0666 & ~mask) != 0) {
    int reason = errno;
    close(fd), unlink(name.c_str());
    errno = reason;
    return -1;
  }
  return fd;
}

// rename replaces the directory entry in one step. If `to` is a symbolic link, the link itself is
// replaced, not the file it points to.
static bool renameOver(const std::string &from, const char *to) {
  return std::rename(from.c_str(), to) == 0;
}

bool RemoveFile(const char *name) { return unlink(name) == 0; }

bool SaveInPlace(const char *name, const unsigned char *bytes, uint32_t size) {
  // Resolving links first keeps the link and replaces the file behind it. When realpath fails the
  // name is used as given, and the stat below then fails for a missing file.
  char *real = realpath(name, nullptr);
  std::string target = real ? real : name;
  std::free(real);
  struct stat st;
  // Read before SaveFile, which puts a new file with a default mode under this name. The mask
  // 07777 keeps the permission, set-id and sticky bits and drops the file type.
  if (stat(target.c_str(), &st) != 0) return false;
  return SaveFile(target.c_str(), bytes, size) &&
         chmod(target.c_str(), st.st_mode & 07777) == 0;
}

void SetBinary(std::FILE *) {}

bool IsTerminal(std::FILE *f) { return isatty(fileno(f)) != 0; }

/* Non-blocking: a FIFO or a device must not stall the open. */
void *ReadRegular(const char *name, uint32_t limit, uint32_t spare,
                  uint32_t *size, FileId *id, bool *known, const char **why) {
  *known = false;
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failRead(why, errno);
  struct stat st;
  void *data = nullptr;
  int reason = 0;
  // The tests run in order and the first that fits sets `reason`. `id` and `*known` are set as
  // soon as fstat succeeds, so a caller has the identity even when the file is then refused as a
  // directory, a special file or too large.
  if (fstat(fd, &st) != 0) {
    reason = errno;
  } else if (id->device = st.st_dev, id->index = st.st_ino, *known = true,
             S_ISDIR(st.st_mode)) {
    reason = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    reason = 0; /* "not a regular file" */
  } else if (st.st_size > static_cast<off_t>(limit)) {
    reason = EFBIG;
  } else if ((data = std::malloc(static_cast<size_t>(st.st_size) + spare)) ==
             nullptr) {
    reason = ENOMEM;
  } else {
    /* Read to the end: a file whose bytes differ from its length (one of
    ** /proc, or one being written) is refused, not cut. */
    size_t n = static_cast<size_t>(st.st_size), got = 0;
    char extra;
    ssize_t r = 0;
    // Stops at n bytes, at an early end (r is 0) or at an error; an interrupted read adds nothing
    // and is repeated.
    while (got < n && ((r = read(fd, static_cast<char *>(data) + got,
                                 n - got)) > 0 ||
                       (r < 0 && errno == EINTR)))
      got += r > 0 ? static_cast<size_t>(r) : 0;
    if (got == n) {
      // Asks for one byte beyond the measured length. Only 0, the end of the file, is accepted: a
      // file that reports length 0 but yields a byte is refused.
      do r = read(fd, &extra, 1);
      while (r < 0 && errno == EINTR);
    }
    if (got != n || r != 0) {
      // ESPIPE serves as a private mark for "the length changed"; it is turned into its own
      // message below and does not reach the caller as errno.
      reason = r < 0 && errno != EAGAIN ? errno : ESPIPE;
      std::free(data);
      data = nullptr;
    }
    *size = static_cast<uint32_t>(n);
  }
  close(fd);
  if (data != nullptr) return data;
  if (reason != 0 && reason != ESPIPE) return failRead(why, reason);
  // No system error describes these two cases, so errno is 0 and only `*why` tells the reason.
  errno = 0;
  *why = reason == 0 ? "not a regular file" : "its length changed while read";
  return nullptr;
}

/* A closed standard stream's number would go to the next file opened, and
** what is printed would land in it: each gets a stand-in that fails every
** transfer as the closed one did. */
void ReserveStandardStreams() {
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // The access is the reverse of the stream's use: reading from 0 fails because it is
      // write-only, writing to 1 or 2 because they are read-only.
      int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
      if (got >= 0 && got != fd) {
        dup2(got, fd);
        close(got);
      }
    }
}

#endif

// Returns at most `most` bytes from the start. A file that cannot be opened and an empty one both
// give an empty string.
std::string ReadStart(const char *name, size_t most) {
  std::string bytes;
#ifdef _WIN32
  std::FILE *f = OpenByName(name, "rb");
  if (f == nullptr) return bytes;
  bytes.resize(most);
  bytes.resize(std::fread(&bytes[0], 1, most, f));
  std::fclose(f);
#else
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return bytes;
  bytes.resize(most);
  size_t got = 0;
  // Short reads are joined until `most` bytes are there; the end or an error other than EINTR
  // stops the loop, and what came before it is kept.
  for (ssize_t r; got < most && ((r = read(fd, &bytes[got], most - got)) > 0 ||
                                 (r < 0 && errno == EINTR));)
    got += r > 0 ? static_cast<size_t>(r) : 0;
  bytes.resize(got);
  close(fd);
#endif
  return bytes;
}

// Writes a temporary file beside the target, then renames it over, so the old content stays whole
// until the new is complete. Both names share a directory, which keeps the rename within one file
// system.
bool SaveFile(const char *name, const unsigned char *bytes, uint32_t size) {
  FileId id;
  // A device or pipe has to be written directly: a rename would put a regular file in its place.
  if (Inspect(name, &id) == PATH_OTHER) return writeInPlace(name, bytes, size);
  std::string temp = std::string(name) + ".tmp-";
  int fd = openNew(temp);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes, size);
  int reason = errno;
  // close can report a late write error, so the rename happens only after it succeeds.
  if (close(fd) != 0 && ok) ok = false, reason = errno;
  if (ok && !renameOver(temp, name)) ok = false, reason = errno;
  if (!ok) {
    RemoveFile(temp.c_str());
    // RemoveFile may change errno; the caller gets the reason of the first failure.
    errno = reason;
  }
  return ok;
}
