/* files.cpp: file identity, safe replacement and names, per system. */
#include "cli/files.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Opens, identifies, writes and removes files by name behind one set of functions, with a Windows
// half and a POSIX half chosen at compile time. On Windows a name passes through widen first,
// which picks the wide or the narrow system call. SaveFile ties the parts together: Inspect
// decides between writing in place and filling a new file from openNew through writeAll, which
// renameOver then moves onto the target. Failures on the saving path return false with the reason
// in errno, so errno is copied before any cleanup call that could overwrite it.
static bool writeInPlace(const char *name, const unsigned char *bytes,
                         uint32_t size) {
  std::FILE *f = OpenByName(name, "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
  int reason = errno;
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write; an
  // earlier failure keeps its own reason.
  if (std::fclose(f) != 0 && ok) ok = false, reason = errno;
  errno = reason;
  return ok;
}

static bool writeAll(int fd, const unsigned char *bytes, uint32_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked: if 10 are left and 4 are taken, the next round
    // starts 4 bytes further on with 6.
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
  // The length -1 makes the count include the ending zero, which the last resize drops: a two-byte
  // "é" gives n = 2 and a string of length 1.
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

static bool handleId(HANDLE h, FileId *id, bool *directory) {
  BY_HANDLE_FILE_INFORMATION info;
  // Consoles and pipes have no file index, so they stop here with `id` unset.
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

PathKind Inspect(const char *name, FileId *id) {
  std::wstring wide;
  /* No access asked: enough for the attributes, and no sharing denied. */
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened and would count as missing.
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
  // _O_EXCL makes an existing name fail, and only that failure moves on to the next number:
  // "a.tmp-" in process 42 tries "a.tmp-42-0", then "a.tmp-42-1".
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
  // `from` begins with the target's name and adds only ASCII, so either both names widen or
  // neither does.
  bool ok =
      widen(from.c_str(), wfrom) && widen(to, wto)
          ? MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING)
          : MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING);
  // MoveFileEx reports through GetLastError, not errno, so a reason is set here for the caller.
  if (!ok) errno = EACCES;
  return ok;
}

bool RemoveFile(const char *name) {
  std::wstring wide;
  return (widen(name, wide) ? _wunlink(wide.c_str()) : _unlink(name)) == 0;
}

void SetBinary(std::FILE *f) { _setmode(_fileno(f), _O_BINARY); }

bool IsTerminal(std::FILE *f) { return _isatty(_fileno(f)) != 0; }

#else

std::FILE *OpenByName(const char *name, const char *mode) {
  return std::fopen(name, mode);
}

bool StreamId(std::FILE *f, FileId *id) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return false;
  id->device = st.st_dev, id->index = st.st_ino;
  return true;
}

// stat follows symbolic links, so a link to a regular file counts as regular.
PathKind Inspect(const char *name, FileId *id) {
  struct stat st;
  if (stat(name, &st) != 0) return PATH_MISSING;
  id->device = st.st_dev, id->index = st.st_ino;
  return S_ISREG(st.st_mode) ? PATH_REGULAR : PATH_OTHER;
}

static int openNew(std::string &name) {
  name += "XXXXXX";
  // mkstemp writes its choice over the six X's, leaving the real name in `name` for the later
  // rename.
  int fd = mkstemp(&name[0]);
  /* mkstemp makes it private; give it the mode a new file gets. */
  mode_t mask = umask(0);
  umask(mask);
  if (fd >= 0 && fchmod(fd, 0666 & ~mask) != 0) {
    int reason = errno;
    close(fd), unlink(name.c_str());
    errno = reason;
    return -1;
  }
  return fd;
}

static bool renameOver(const std::string &from, const char *to) {
  return std::rename(from.c_str(), to) == 0;
}

bool RemoveFile(const char *name) { return unlink(name) == 0; }

void SetBinary(std::FILE *) {}

bool IsTerminal(std::FILE *f) { return isatty(fileno(f)) != 0; }

#endif

bool SaveFile(const char *name, const unsigned char *bytes, uint32_t size) {
  FileId id;
  // A device or pipe must receive the bytes itself; a rename would put a plain file in its place.
  if (Inspect(name, &id) == PATH_OTHER) return writeInPlace(name, bytes, size);
  // The temporary file sits beside the target, so the rename stays within one directory.
  std::string temp = std::string(name) + ".tmp-";
  int fd = openNew(temp);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes, size);
  int reason = errno;
  if (close(fd) != 0 && ok) ok = false, reason = errno;
  // Renaming comes last, after a good write and close, so a failure before it leaves the old
  // file's contents untouched.
  if (ok && !renameOver(temp, name)) ok = false, reason = errno;
  if (!ok) {
    RemoveFile(temp.c_str());
    errno = reason;
  }
  return ok;
}
