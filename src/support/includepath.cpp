/* includepath.cpp: the include search, on Linux and Windows. */
#include "support/includepath.h"

#include <cstring>

#ifdef _WIN32
static const char kSeparators[] = "/\\:";

bool IsAbsolute(const char *name) {
  // Setting bit 0x20 folds capitals to small letters, so "C:" and "c:" both pass as a drive.
  return name[0] == '/' || name[0] == '\\' ||
         (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') &&
          name[1] == ':');
}
#else
static const char kSeparators[] = "/";

bool IsAbsolute(const char *name) { return name[0] == '/'; }
#endif

std::string DirectoryOf(const std::string &path) {
  // With no separator find_last_of gives npos, and adding 1 wraps it to 0: the result is "". For
  // "a/b" it gives 1, so two characters, "a/", are kept.
  return path.substr(0, path.find_last_of(kSeparators) + 1);
}

static std::string joined(const std::string &dir, const std::string &name) {
  // The empty test comes first because back() needs a character. "inc" and "inc/" both give
  // "inc/x", and "" gives plain "x".
  bool separated = dir.empty() || std::strchr(kSeparators, dir.back());
  return dir + (separated ? "" : "/") + name;
}

std::string FindInclude(const std::string &name, const std::string &here,
                        const std::string &mainDir,
                        const std::vector<std::string> &dirs,
                        const std::function<bool(const std::string &)> &exists) {
  if (exists(name)) return name;
  /* An empty name would name the directories themselves. */
  if (name.empty() || IsAbsolute(name.c_str())) return std::string();
  std::vector<std::string> places = {here, mainDir};
  places.insert(places.end(), dirs.begin(), dirs.end());
  for (const std::string &dir : places) {
    std::string path = joined(dir, name);
    if (exists(path)) return path;
  }
  return std::string();
}
