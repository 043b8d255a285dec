/* project.cpp: the scripts of the project beyond the open documents, for
** the requests that must see every use of a name declared in a shared
** include: references and rename. */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "server.h"

namespace {

/* Files visited at most while looking for the workspace's scripts: a
** workspace opened at / must not take the server's time. */
const size_t WalkLimit = 100000;

bool isScript(const std::filesystem::path &p) { return p.extension() == ".script"; }

}  // namespace

/* The scripts of the project: the compile database's, or else every
** .script file under the workspace's folders (hidden folders left out). */
std::vector<std::string> Server::projectScripts() {
  if (!database_.empty()) {
    std::vector<std::string> out;
    for (const auto &e : database_) out.push_back(e.first);
    return out;
  }
  std::vector<std::string> out;
  size_t seen = 0;
  for (const std::string &root : roots_) {
    std::error_code failed;
    std::filesystem::recursive_directory_iterator it(
        root, std::filesystem::directory_options::skip_permission_denied, failed), end;
    for (; !failed && it != end && seen < WalkLimit; it.increment(failed), seen++) {
      const std::filesystem::path &p = it->path();
      if (p.filename().string().compare(0, 1, ".") == 0) {
        if (it->is_directory(failed)) it.disable_recursion_pending();
        continue;
      }
      if (isScript(p) && it->is_regular_file(failed)) out.push_back(NormalPath(p.string()));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

/* What a file of a compile was when it was read: an open document's
** text, or the disk's size and time. */
std::string Server::stamp(const std::string &path) const {
  auto p = byPath_.find(path);
  if (p != byPath_.end()) {
    auto d = docs_.find(p->second);
    if (d != docs_.end())
      return "open " + std::to_string(std::hash<std::string>()(d->second.text));
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "gone";
  return "disk " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec);
}

/* The compile of project script `path`: an open document that is a
** script of its own gives its last; any other is compiled from disk once
** and kept until one of its files changes. Null when it cannot be read. */
std::shared_ptr<CheckResult> Server::projectCompile(const std::string &path) {
  auto open = byPath_.find(path);
  if (open != byPath_.end()) {
    Document &d = docs_.at(open->second);
    if (!includer(d)) return d.last;
  }
  auto cached = compiled_.find(path);
  if (cached != compiled_.end()) {
    bool fresh = true;
    for (const auto &f : cached->second.stamps)
      if (stamp(f.first) != f.second) fresh = false;
    if (fresh) return cached->second.result;
    compiled_.erase(cached);
  }
  Document d;
  d.path = path;
  if (!ReadSource(path, d.text)) return nullptr;
  Compiled c;
  c.result = Check(input(d));
  for (const SourceFile &f : c.result->files) c.stamps.emplace_back(f.path, stamp(f.path));
  compiled_[path] = c;
  return c.result;
}

/* Every compile that holds the declaration of entity `target` of `v`, each
** with the entity's number there: `v`'s own first, then each project
** script's that read the file the entity is declared in. */
std::vector<Server::Site> Server::sites(const View &v, int target) {
  std::vector<Site> out{{v.result, target}};
  const Entity &e = v.result->analysis->entities[target];
  /* A name of the script itself, or a function's own, is seen by no
  ** other script. */
  if (e.file <= 0 || e.parent >= 0) return out;
  const std::string &declared = v.result->files[e.file].path;
  for (const std::string &path : projectScripts()) {
    if (path == v.result->files[0].path) continue;
    std::shared_ptr<CheckResult> r = projectCompile(path);
    if (!r || !r->analysis) continue;
    int file = r->find(declared);
    if (file < 0) continue;
    const std::vector<Entity> &list = r->analysis->entities;
    for (size_t i = 0; i < list.size(); i++)
      if (list[i].file == file && list[i].nameStart == e.nameStart && list[i].name == e.name) {
        out.push_back({r, static_cast<int>(i)});
        break;
      }
  }
  return out;
}
