/* files.h: what orvelc needs of the file system, on Linux and Windows.
** Names are byte strings; on Windows a name that is valid UTF-8 is opened
** as UTF-8, any other as the system's code page has it. */
#ifndef ORVEL_FILES_H
#define ORVEL_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/* Which file a name or a stream denotes: device and inode, or on Windows
** volume serial number and file index. */
struct FileId {
  uint64_t device = 0, index = 0;
  bool operator==(const FileId &o) const {
    return device == o.device && index == o.index;
  }
};

std::FILE *OpenByName(const char *name, const char *mode);

/* The identity of an open stream; false when the system cannot tell. */
bool StreamId(std::FILE *f, FileId *id);

enum PathKind { PATH_MISSING, PATH_REGULAR, PATH_OTHER };
/* What `name` is now; `id` is set for an existing file. */
PathKind Inspect(const char *name, FileId *id);

/* Writes the file `name` with `size` bytes: into a new file beside it that
** is then renamed over it, so that no reader ever sees half of it. A name
** that exists as something other than a regular file (a device) is
** written in place. Returns false with errno set. */
bool SaveFile(const char *name, const unsigned char *bytes, uint32_t size);

/* SaveFile for a file rewritten in place: a symbolic link is followed
** (the file it names is replaced, the link stays), and the file keeps its
** permissions. */
bool SaveInPlace(const char *name, const unsigned char *bytes, uint32_t size);

/* Removes the file `name`; false with errno set. */
bool RemoveFile(const char *name);

/* The whole of the regular file `name` in a malloc'd block with `spare`
** bytes more after it, its length in *size and its identity in *id
** (*known when set); or null with *why, the reason: a FIFO, a device or a
** directory is refused (and never waited for), so is a file of more than
** `limit` bytes ("File too large") or one whose length changes while it
** is read. A block that cannot be allocated is "Cannot allocate memory". */
void *ReadRegular(const char *name, uint32_t limit, uint32_t spare,
                  uint32_t *size, FileId *id, bool *known, const char **why);

/* At most the first `most` bytes of the file `name`; none when it cannot
** be read. */
std::string ReadStart(const char *name, size_t most);

/* Opens a stand-in for each of standard input, output and error that the
** process started with closed. */
void ReserveStandardStreams();

/* A standard stream's bytes, unchanged. */
void SetBinary(std::FILE *f);

/* Whether the stream is a terminal. */
bool IsTerminal(std::FILE *f);

#endif
