// The links a save follows (pathwalk.h).
#include "platform/pathwalk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/files_internal.h"
#include "platform/savefileops.h"

using namespace fileimpl;

namespace saveengine {

// The path with its folder as the file system knows it (no ".", ".." or
// linked folders), so that two spellings of one file meet; the path itself
// when its folder cannot be resolved.
std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(FolderOf(path).c_str(), buf)) return path;
  return InFolder(buf, NameOf(path));
}

// Whether a symbolic link may be followed for a write: this user made it,
// or its folder is this user's and no one else may write there, so that no
// one else can have put it there (the kernel's rule for links in sticky
// folders, applied in every folder, since the engine follows links
// itself).
bool MayFollow(const std::string& link, const Look& look) {
  const uid_t me = ::geteuid();
  if (look.uid == me) return true;
  struct stat folder {};
  return ::stat(FolderOf(link).c_str(), &folder) == 0 && folder.st_uid == me && (folder.st_mode & 022) == 0;
}

// The file a path names, through its symbolic links (at most 40 of them),
// each followed only where MayFollow allows: at a link that may not be
// followed, that link itself, with followed false.
std::string RealFileOf(const std::string& path, bool& followed) {
  followed = true;
  std::string p = path;
  for (int i = 0; i < 40; ++i) {
    Look look;
    if (LookAt(p, look) != 0 || !look.exists || !S_ISLNK(look.mode)) return p;
    if (!MayFollow(p, look)) {
      followed = false;
      return p;
    }
    std::string target;
    if (!LinkTarget(p, target)) return p;
    p = target;
  }
  return p;
}

std::string RealFileOf(const std::string& path) {
  bool followed = true;
  return RealFileOf(path, followed);
}


}  // namespace saveengine
