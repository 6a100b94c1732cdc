#include "platform/winfolder.h"

#include <QFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/pathsep.h"
#include "platform/files.h"
#include "platform/files_internal.h"

namespace {

std::mutex gMutex;
std::string gFolder;  // empty: not yet decided
bool gMade = false;

std::string DefaultFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString folder = base.isEmpty() ? QStringLiteral("Brenvolta") : base + QStringLiteral("/Brenvolta");
  return QFile::encodeName(folder).toStdString();
}

// Makes each missing folder of path, top down, private to this user (0700
// whatever the umask): the settings folder holds the save key and the locks
// only this user may open. A folder that stands already keeps its mode.
int MakePrivateDirs(const std::string& path) {
  if (const int fault = fileimpl::AskHook("mkdir", path)) return fault;
  if (!fileimpl::PathUsable(path)) return kErrBadFileName;
  if (DirExists(path)) return 0;
  size_t pos = 0;
  for (;;) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (!part.empty()) {
      if (::mkdir(part.c_str(), 0700) == 0) {
        // The umask may have taken bits away (never added any): put the
        // owner's back on the folder just made, not on what may stand at
        // its name by now.
        const int fd = ::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          struct stat st {};
          if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700) ::fchmod(fd, 0700);
          ::close(fd);
        }
      } else if (errno != EEXIST) {
        return fileimpl::LastError(part);
      }
    }
    if (pos == std::string::npos) break;
  }
  return DirExists(path) ? 0 : kErrPathFileAccess;  // a file stands in the way
}

}  // namespace

std::string WinFolder() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFolder.empty()) gFolder = DefaultFolder();
  if (!gMade) {
    MakePrivateDirs(gFolder);  // a failure shows up at the first file call inside it
    gMade = true;
  }
  return gFolder;
}

int MakeWinFolder() {
  return MakePrivateDirs(WinFolderPath());
}

std::string WinFolderPath() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFolder.empty()) gFolder = DefaultFolder();
  return gFolder;
}

std::string WinPath(const std::string& name) {
  return WinFolder() + kPathSep + name;
}

void SetWinFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFolder = path;
  while (gFolder.size() > 1 && gFolder.back() == '/') gFolder.pop_back();
  gMade = false;
}

int WinFolderProbe(bool& exists) {
  const std::string folder = WinFolder();
  int err = MakePrivateDirs(folder);
  exists = DirExists(folder);
  if (err != 0) return err;
  // Named after the process, so that two copies starting at once never
  // remove each other's.
  const std::string probe = folder + kPathSep + ".Brenvolta-probe-" + std::to_string(::getpid());
  const std::string text = "Brenvolta";
  RecordFile f;
  err = f.Open(probe, static_cast<int>(text.size()));
  if (err == 0) err = f.Put(1, text);
  const int closeErr = f.Close();
  if (err == 0) err = closeErr;
  if (FileExists(probe)) {
    const int killErr = KillFile(probe);
    if (err == 0) err = killErr;
  }
  return err;
}
