#include "platform/savekey.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/winfolder.h"

using namespace fileimpl;

namespace savekey {

namespace {

constexpr size_t kKeyLen = 32;

std::atomic<bool> gMayMake{true};

// What stands at the key's name: Missing (nothing), Ok (the key, read), or
// a fault of KeyFault's.
enum class Read { Ok, Missing, Fault };

// Reads the key file: this user's regular file (not a link), readable and
// writable by no one else, of exactly 32 bytes.
Read ReadKey(const std::string& path, std::string& key, KeyFault& fault) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    // A link, or a file this user may not read: whose it is tells why.
    struct stat st {};
    fault = ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid() ? KeyFault::OthersFile : KeyFault::NotAKey;
    return Read::Fault;
  }
  struct stat st {};
  Read result = Read::Fault;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fault = st.st_uid != ::geteuid() ? KeyFault::OthersFile : KeyFault::NotAKey;
  } else if (st.st_uid != ::geteuid()) {
    fault = KeyFault::OthersFile;
  } else if ((st.st_mode & 077) != 0) {
    fault = KeyFault::OpenToOthers;
  } else if (st.st_size != static_cast<off_t>(kKeyLen)) {
    fault = KeyFault::NotAKey;
  } else {
    std::string data;
    if (ReadAllFd(fd, data) && data.size() == kKeyLen) {
      key = data;
      result = Read::Ok;
    } else {
      fault = KeyFault::NotAKey;
    }
  }
  ::close(fd);
  return result;
}

// Whether gid is the private group of uid: the user's primary group, named
// as the user, with no other member listed.
bool PrivateGroupOf(gid_t gid, uid_t uid) {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* pwr = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &pwr) != 0 || !pwr || pw.pw_gid != gid) return false;
  const std::string user = pw.pw_name;
  std::vector<char> gbuf(65536);
  struct group gr {};
  struct group* grr = nullptr;
  if (::getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &grr) != 0 || !grr) return false;
  if (user != gr.gr_name) return false;
  for (char** m = gr.gr_mem; m && *m; ++m)
    if (user != *m) return false;
  return true;
}

// Whether anyone but the folder's owner and this user may add, remove or
// rename names in the open folder fd: another user owns it, or, without the
// sticky bit, its mode or its access list lets another user or a group
// write there (a group counts as no one else when it is the private group
// of the owner or of this user).
bool OthersMayWrite(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  const uid_t me = ::geteuid();
  if (st.st_uid != me && st.st_uid != 0) return true;
  if ((st.st_mode & S_ISVTX) != 0) return false;
  if ((st.st_mode & S_IWOTH) != 0) return true;
  const auto foreignGroup = [&](gid_t gid) { return !PrivateGroupOf(gid, st.st_uid) && !PrivateGroupOf(gid, me); };
  // The access list, where the folder has one: its entries, each a tag, a
  // permission and an id (the kernel's layout, little-endian, after a
  // 4-byte version). The group bits of the mode are then its mask.
  char acl[4096];
  const ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", acl, sizeof acl);
  if (n < 0) {
    if (errno == ERANGE) return true;  // too long to be read here: not counted on
    return (st.st_mode & S_IWGRP) != 0 && foreignGroup(st.st_gid);
  }
  if ((st.st_mode & S_IWGRP) == 0) return false;  // the mask lets no entry write
  constexpr size_t kHeader = 4, kEntry = 8;
  constexpr unsigned kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kWrite = 0x02;
  const auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8);
  };
  const auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
  if (static_cast<size_t>(n) < kHeader || (static_cast<size_t>(n) - kHeader) % kEntry != 0) return true;
  for (size_t at = kHeader; at < static_cast<size_t>(n); at += kEntry) {
    const unsigned tag = u16(at);
    if ((u16(at + 2) & kWrite) == 0) continue;
    const uint32_t id = u32(at + 4);
    if (tag == kUser && id != st.st_uid && id != me) return true;
    if (tag == kGroupObj && foreignGroup(st.st_gid)) return true;
    if (tag == kGroup && foreignGroup(id)) return true;
  }
  return false;
}

bool RandomBytes(char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::getrandom(out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// Makes the key file: the bytes go whole to a private file beside it, which
// then takes the key's name only where nothing stands there. Missing when
// another copy made it first (to be read); err is the error number when
// the folder takes no file.
Read MakeKey(const std::string& folder, const std::string& path, std::string& key, int& err) {
  err = kErrDeviceIO;
  std::string fresh(kKeyLen, '\0');
  if (!RandomBytes(fresh.data(), fresh.size())) return Read::Fault;
  std::string name(8, '\0');
  if (!RandomBytes(name.data(), name.size())) return Read::Fault;
  std::string temp = InFolder(folder, std::string(".") + kKeyFileName + "~");
  for (const char c : name) temp += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = FileErrorFromErrno(errno);
    return Read::Fault;
  }
  bool ok = WriteAll(fd, fresh.data(), fresh.size()) && ::fsync(fd) == 0;
  if (!ok) err = FileErrorFromErrno(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = FileErrorFromErrno(errno);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return Read::Fault;
  }
  // A second name where the file system has them (it fails where one
  // stands already), else a rename that replaces nothing.
  int linkErr = 0;
  if (::link(temp.c_str(), path.c_str()) != 0) {
    linkErr = errno;
    if (linkErr != EEXIST)
      linkErr = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
  ::unlink(temp.c_str());
  if (linkErr == EEXIST) return Read::Missing;
  if (linkErr != 0) {
    err = FileErrorFromErrno(linkErr);
    return Read::Fault;
  }
  SyncFolder(folder);
  key = fresh;
  err = 0;
  return Read::Ok;
}

// The key, or why there is none: what stands at its name first, then the
// folder it stands in.
KeyState FindKey(bool make, std::string& key) {
  key.clear();
  KeyState state;
  const std::string folder = WinFolderPath();
  state.path = InFolder(folder, kKeyFileName);
  make = make && gMayMake;
  if (folder.empty()) {
    state.fault = KeyFault::NotMade;
    return state;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 && errno == ENOENT && make) {
    if (const int err = MakeWinFolder()) {
      state.fault = KeyFault::CannotMake;
      state.err = err;
      return state;
    }
    dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (dir < 0) {
    // A folder that cannot be opened holds no key of use.
    state.fault = make ? KeyFault::CannotMake : KeyFault::NotMade;
    state.err = make ? FileErrorFromErrno(errno) : 0;
    return state;
  }
  const bool shared = OthersMayWrite(dir);
  ::close(dir);
  for (int attempt = 0; attempt < 3; ++attempt) {
    Read r = ReadKey(state.path, key, state.fault);
    if (r == Read::Fault) return state;
    if (shared) {
      key.clear();
      state.fault = KeyFault::SharedFolder;
      return state;
    }
    if (r == Read::Ok) return state;
    if (!make) {
      state.fault = KeyFault::NotMade;
      return state;
    }
    r = MakeKey(folder, state.path, key, state.err);
    if (r == Read::Ok) return state;
    if (r == Read::Fault) {
      state.fault = KeyFault::CannotMake;
      return state;
    }
    // Another copy made it meanwhile: read it.
  }
  key.clear();
  state.fault = KeyFault::NotAKey;
  return state;
}

}  // namespace

std::string Key(bool make) {
  // Read afresh each time (a few small reads a save), so that a key removed
  // or replaced meanwhile is never used from memory.
  std::string key;
  FindKey(make, key);
  return key;
}

KeyState KeyAtStart(bool make) {
  std::string key;
  return FindKey(make, key);
}

std::string Mac(const std::string& key, const std::string& bytes) {
  const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromRawData(bytes.data(), bytes.size()),
                                                          QByteArray::fromRawData(key.data(), key.size()),
                                                          QCryptographicHash::Sha256);
  return std::string(mac.constData(), static_cast<size_t>(mac.size()));
}

std::string ContentHash(const char* data, size_t size) {
  const QByteArray h = QCryptographicHash::hash(QByteArrayView(data, static_cast<qsizetype>(size)),
                                                QCryptographicHash::Blake2b_256)
                           .toHex();
  return std::string(h.constData(), static_cast<size_t>(h.size()));
}

}  // namespace savekey

void SetSaveKeyMayBeMade(bool may) { savekey::gMayMake = may; }
