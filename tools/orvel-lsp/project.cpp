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

/* The compile database orvel_add_scripts writes at the top of a build tree. */
const char DatabaseName[] = "orvel_scripts.json";

/* A file's size and time on disk, or "gone". */
std::string diskStamp(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "gone";
  return "disk " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

/* The compile database of each workspace folder: in `buildDirectory`
** (relative, in the folder) when set, else in the folder or its build/.
** Read again when one of them appears, goes or changes on disk, or with
** `again`; what is compiled then follows it. */
void Server::findDatabase(bool again) {
  std::vector<std::vector<std::string>> places;
  if (!buildDirectory_.empty() && buildDirectory_[0] == '/')
    places.push_back({buildDirectory_});
  else
    for (const std::string &root : roots_)
      places.push_back(buildDirectory_.empty()
                           ? std::vector<std::string>{root, root + "/build"}
                           : std::vector<std::string>{root + "/" + buildDirectory_});
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::vector<std::string> &dirs : places)
    for (const std::string &dir : dirs) {
      std::string path = NormalPath(dir + "/" + DatabaseName), s = diskStamp(path);
      if (s == "gone") continue;
      found.emplace_back(path, s);
      break;
    }
  if (!again && found == databaseFiles_) return;
  databaseFiles_ = found;
  database_.clear();
  compiled_.clear();
  for (const auto &f : found) readDatabase(f.first);
  for (auto &d : docs_) d.second.dirty = true;
}

/* Files changed on disk: a compile database is read again, and the open
** scripts that include a changed file are compiled again. */
void Server::watched(const json &params) {
  for (const json &c : field(params, "changes")) {
    std::string path = UriToPath(text(c, "uri"));
    if (std::filesystem::path(path).filename() == DatabaseName) findDatabase(true);
    auto it = includers_.find(path);
    if (it != includers_.end())
      for (const std::string &uri : it->second) docs_.at(uri).dirty = true;
  }
}

/* A JSON array with, for each script, "file" and "includeDirs" (paths
** absolute, or relative to the database's folder); anything else in it
** is left alone, and the first entry of a file counts. */
void Server::readDatabase(const std::string &path) {
  std::string bytes;
  bool deep;
  json list;
  if (ReadSource(path, bytes)) list = parseJson(bytes, deep);
  if (!list.is_array()) return log(path + ": not a list of scripts, left out");
  std::string dir = DirName(path);
  auto full = [&dir](const std::string &p) { return NormalPath(p[0] == '/' ? p : dir + "/" + p); };
  size_t scripts = 0;
  for (const json &e : list) {
    if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) continue;
    std::string file = e["file"].get<std::string>();
    if (file.empty()) continue;
    std::vector<std::string> dirs;
    for (const std::string &d : strings(e.value("includeDirs", json())))
      if (!d.empty()) dirs.push_back(full(d));
    scripts += database_.emplace(full(file), std::move(dirs)).second;
  }
  log(path + ": " + std::to_string(scripts) + " scripts");
}

/* Where the #include lines of script `path` are looked up: its entry's
** directories in the database, or else the setting includeDirs. */
const std::vector<std::string> &Server::includeDirsOf(const std::string &path) const {
  auto it = database_.find(path);
  return it != database_.end() ? it->second : includeDirs_;
}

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
  return diskStamp(path);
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
