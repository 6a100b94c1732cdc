// The links a save follows, and the paths it works on. Not for use outside
// platform/.
#pragma once

#include <string>

namespace saveengine {

struct Look;

// The path with its folder as the file system knows it (no ".", ".." or
// linked folders), so that two spellings of one file meet; the path itself
// when its folder cannot be resolved.
std::string CanonicalPath(const std::string& path);
// Whether a symbolic link may be followed for a write.
bool MayFollow(const std::string& link, const Look& look);
// The file a path names, through its symbolic links (at most 40 of them),
// each followed only where MayFollow allows: at a link that may not be
// followed, that link itself, with followed false.
std::string RealFileOf(const std::string& path, bool& followed);
std::string RealFileOf(const std::string& path);

}  // namespace saveengine
