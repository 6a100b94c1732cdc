// The resolve of killed saves: finds what a killed save of a file left,
// and finishes or rolls it back (ResolveKilledSave, files.h). Not for use
// outside platform/.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/savehomes.h"
#include "platform/saverecord.h"

namespace saveengine {

// Removes a side file or a copy of a record, only where it is the one
// recorded.
void RemoveSide(const RecordEntry* e, const Side& side);
// Removes a record's copies, then the side files it names, each only where
// it is the one recorded: the folders of its files are flushed first, so
// that a finished or rolled back save does not come back after a power
// loss, and those of its copies once they are gone. 0, or the error number
// of the first flush, which keeps the record and everything it names.
int RemoveRecordAndSides(const Record& r);

// The resolve of killed saves for the files of one save, or of one open.
class Resolver {
 public:
  // Resolves every record of ours about path: finished or rolled back, or
  // kept when that fails. 0, or the error number of the first that could
  // not be resolved (kErrSaveInUse when its folders stayed locked), failed
  // then naming the file and, for a file a write in place left damaged,
  // oldCopy where its old content is.
  int Run(const std::string& path, std::string& failed, std::string& oldCopy);

  // Whether a side file is one that a record kept for a later resolve names.
  bool Keeps(const std::string& path) const { return keep_.count(path) != 0; }
  // Records of ours found stale or kept, for a save to remove once it has
  // put its own files in place.
  const std::vector<Record>& Stale() const { return stale_; }
  const std::vector<Record>& Kept() const { return kept_; }

 private:
  void Keep(const Record& r);

  // Without a key no record can be checked, so none is acted on. One that
  // looks like one of ours about this file (a private file of this user,
  // whole but for its mac, naming this file) is said, naming the first file
  // of its save, and its side files stay; where the folder cannot even be
  // listed, that is said, naming the folder.
  static int LookWithoutKey(const Subject& s, std::string& failed);

  std::set<std::string> done_;
  std::set<std::string> keep_;
  std::vector<Record> stale_;
  std::vector<Record> kept_;
};

}  // namespace saveengine
