/* report.h: the diagnostics of one compile as one document for tools:
** gcc's JSON array, or a SARIF 2.1.0 log. Each place is taken with its
** source line as it comes, since the texts are gone once the compile
** returns. */
#ifndef ORVEL_REPORT_H
#define ORVEL_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/diagnostics.h"

class Report {
 public:
  /* A place with its source line, when that is kept. */
  struct Place {
    std::string file;
    int32_t line = 0, column = 0; /* 0: no position */
    bool kept = false;            /* `text` is the source line */
    std::string text;
  };

  explicit Report(Diagnostics &sources) : sources(sources) {}

  /* Forget the last compile. */
  void Reset();
  /* A file the compile loaded, under the name its places carry. */
  void Loaded(const char *name, uint32_t size);
  /* An error, or a warning `warning` (WARN_COUNT: none) shown as an
  ** error or not. */
  void Add(const OrvelLocation *where, bool error, int warning,
           const char *message);
  /* What belongs to the last one added, by the note callback's kinds:
  ** "fix-it" and "replace" are edits, any other kind a note. */
  void Note(const OrvelLocation *where, const char *kind, const char *message);
  /* orvelc's own word on the compile, with no place: why it showed no
  ** more (`stop`), or an option it did not know. */
  void Notice(bool stop, const std::string &text);
  bool Empty() const { return entries.empty(); }

  std::string Json() const;
  std::string Sarif() const;

 private:
  struct Item {
    std::string kind, message;
    Place place;
  };
  struct Entry {
    bool error;
    int warning;
    std::string message;
    Place place;
    std::vector<Item> items;
  };
  struct Artifact {
    std::string name;
    uint32_t size;
  };

  Diagnostics &sources;
  std::vector<Entry> entries;
  std::vector<Artifact> artifacts;
  std::vector<std::string> stops, unknownOptions;

  Place placeOf(const OrvelLocation *where);
};

#endif
