// The record of a save: its bytes and its parser (saverecord.h).
#include "platform/saverecord.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/savekey.h"

namespace saveengine {

// A name is rejected when it is empty, is "." or "..", or holds a "/" or NUL byte; CleanPath uses
// this for each part of a path.
bool CleanName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

// "/" alone is accepted; otherwise the path must start with "/", must not end with one, and every
// part between slashes must pass CleanName. For example, "/a/b" checks "a" and then "b", while
// "/a//b" fails on its empty middle part.
bool CleanPath(const std::string& p) {
  if (p == "/") return true;
  if (p.size() < 2 || p[0] != '/' || p.back() == '/') return false;
  // The loop runs to size() inclusive so that the last part, which has no slash after it, is
  // checked too.
  size_t at = 1;
  while (at <= p.size()) {
    size_t end = p.find('/', at);
    if (end == std::string::npos) end = p.size();
    if (!CleanName(p.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

namespace {

// (d)
void AppendBytes(std::string& out, const std::string& p) { out += std::to_string(p.size()) + ":" + p; }
// (e)
void AppendIdent(std::string& out, const Ident& id) {
  // An identity is written as three decimal numbers separated by spaces, which
  // RecordReader::Identity reads back in the same order.
  out += std::to_string(id.ino) + " " + std::to_string(id.bsec) + " " + std::to_string(id.bnsec);
}
// (b)
void AppendFolder(std::string& out, int folder) { out += folder < 0 ? "-" : std::to_string(folder); }
// (c)
void AppendSide(std::string& out, const Side& s) {
  AppendFolder(out, s.folder);
  out += ' ';
  AppendBytes(out, s.name);
  out += ' ';
  AppendIdent(out, s.id);
}

// Each byte becomes two lower-case hex digits, high nibble first, so a byte of value 0xA3 gives
// "a3".
std::string HexBytes(const std::string& raw) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const unsigned char c : raw) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

// The bytes of a record up to its mac: lines 1 to 4.
std::string RecordBody(const Record& r) {
  // kRecordHead already ends with its LF, so the first folder line follows it directly.
  std::string out = kRecordHead;
  for (const RecFolder& f : r.folders) {  // line 2
    // A folder line looks like "folder doc 4:/tmp" then LF, with the path length-prefixed so it
    // can hold spaces.
    out += f.settings ? "folder settings " : "folder doc ";
    AppendBytes(out, f.hint);
    out += '\n';
  }
  for (const Side& c : r.copies) {  // line 3
    out += "copy ";
    AppendSide(out, c);
    out += '\n';
  }
  for (const RecordEntry& e : r.entries) {  // line 4
    // The op word is looked up by enum value, so RecordOp's order must match kOpNames; the parser
    // relies on the same order in reverse.
    out += kOpNames[static_cast<int>(e.op)];
    out += ' ';
    AppendFolder(out, e.nameFolder);
    out += ' ';
    AppendBytes(out, e.nameName);
    out += ' ';
    AppendFolder(out, e.folder);
    out += ' ';
    AppendBytes(out, e.fileName);
    out += ' ';
    AppendIdent(out, e.old);
    // The parser's Hash accepts only exactly 64 lower-case hex digits, so oldHash and hash must
    // have that form for the record to read back.
    out += ' ' + std::to_string(e.oldSize) + ' ' + e.oldHash + ' ' + std::to_string(e.size) + ' ' + e.hash + ' ';
    AppendSide(out, e.temp);
    out += ' ';
    AppendSide(out, e.aside);
    // The attribute count comes before the pairs; a count of 0 ends the line, and the parser
    // rejects counts above 1000.
    out += ' ' + std::to_string(e.attrs.mode) + ' ' + std::to_string(e.attrs.uid) + ' ' + std::to_string(e.attrs.gid) +
           ' ' + std::to_string(e.attrs.xattrs.size());
    for (const auto& [name, value] : e.attrs.xattrs) {
      out += ' ';
      AppendBytes(out, name);
      out += ' ';
      AppendBytes(out, value);
    }
    out += '\n';
  }
  return out;
}

}  // namespace

std::string RecordBytes(const Record& r, const std::string& key) {
  const std::string body = RecordBody(r);
  // The mac covers exactly the body bytes, so ParseRecord can recompute it over everything before
  // "mac ".
  return body + "mac " + HexBytes(savekey::Mac(key, body)) + "\n";  // line 5, (i)
}

namespace {

// Reads the words of a record, each followed by the one separator it must
// have; every length is checked against what is there.
class RecordReader {
 public:
  RecordReader(const std::string& bytes, size_t pos, size_t end) : b_(bytes), pos_(pos), end_(end) {}
  bool AtEnd() const { return pos_ >= end_; }
  // Scans to the next space or LF. It fails when the input ends first, or when the separator found
  // is not sep, so "abc\n" read with sep ' ' fails.
  bool Word(std::string& w, char sep) {
    size_t at = pos_;
    while (at < end_ && b_[at] != ' ' && b_[at] != '\n') ++at;
    if (at >= end_ || b_[at] != sep) return false;
    w = b_.substr(pos_, at - pos_);
    pos_ = at + 1;
    return true;
  }
  bool Number(uint64_t& v, char sep) {
    std::string w;
    // At most 19 digits are allowed, because 10^19-1 still fits in uint64_t and the loop below
    // cannot overflow.
    if (!Word(w, sep) || w.empty() || w.size() > 19) return false;
    v = 0;
    for (const char c : w) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  }
  // A number followed by a space or the line's end, which sep tells.
  bool NumberThen(uint64_t& v, char& sep) {
    size_t at = pos_;
    while (at < end_ && b_[at] >= '0' && b_[at] <= '9') ++at;
    // The digits are scanned first only to learn which separator follows them; Number then reads
    // the same word again with that separator.
    if (at == pos_ || at - pos_ > 19 || at >= end_ || (b_[at] != ' ' && b_[at] != '\n')) return false;
    sep = b_[at];
    return Number(v, sep);
  }
  bool Size(long long& v, char sep) {
    uint64_t n = 0;
    // Sizes above 2^50 are rejected, so the cast to long long below cannot go negative.
    if (!Number(n, sep) || n > (1ull << 50)) return false;
    v = static_cast<long long>(n);
    return true;
  }
  bool Id32(uint32_t& v, char sep) {
    uint64_t n = 0;
    if (!Number(n, sep) || n > 0xffffffffull) return false;
    v = static_cast<uint32_t>(n);
    return true;
  }
  bool Hash(std::string& h, char sep) {
    if (!Word(h, sep) || h.size() != 64) return false;
    return std::all_of(h.begin(), h.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
  bool Bytes(std::string& p, char sep) {
    size_t colon = pos_;
    while (colon < end_ && colon - pos_ < 6 && b_[colon] >= '0' && b_[colon] <= '9') ++colon;
    if (colon == pos_ || colon >= end_ || b_[colon] != ':') return false;
    const size_t n = std::stoul(b_.substr(pos_, colon - pos_));
    // The n bytes may hold spaces or LFs and are taken verbatim. Exactly one byte equal to sep
    // must follow them inside end_, so "3:a b " read with sep ' ' yields "a b".
    if (n >= end_ - colon - 1 || b_[colon + 1 + n] != sep) return false;
    p = b_.substr(colon + 1, n);
    pos_ = colon + 2 + n;
    return true;
  }
  bool Folder(int& f, size_t count, char sep) {
    std::string w;
    if (!Word(w, sep)) return false;
    if (w == "-") {
      f = -1;
      return true;
    }
    if (w.empty() || w.size() > 3 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    f = std::stoi(w);
    return static_cast<size_t>(f) < count;
  }
  bool Identity(Ident& id, char sep) { return Number(id.ino, ' ') && Number(id.bsec, ' ') && Number(id.bnsec, sep); }
  bool SideOf(Side& s, size_t folders, char sep) {
    if (!Folder(s.folder, folders, ' ') || !Bytes(s.name, ' ') || !Identity(s.id, sep)) return false;
    // A side with no folder must have an empty name; a side in a folder must have a clean name.
    return s.folder < 0 ? s.name.empty() : CleanName(s.name);
  }
  bool Peek(const char* word) const {
    const size_t n = std::char_traits<char>::length(word);
    // Peek only compares and never advances pos_, so the loops in ParseBody can choose which kind
    // of line comes next.
    return end_ - pos_ >= n && b_.compare(pos_, n, word) == 0;
  }

 private:
  // b_ is only a reference, so the parsed string must outlive the reader.
  const std::string& b_;
  size_t pos_;
  size_t end_;
};

// Whether an entry has every field its step needs: the file, what stood
// there and its side files.
bool CompleteEntry(const RecordEntry& e) {
  // Every entry needs both its given name and its file in a folder, each with a clean name,
  // whatever its op.
  if (e.folder < 0 || e.nameFolder < 0 || !CleanName(e.fileName) || !CleanName(e.nameName)) return false;
  const bool old = e.old.Known(), temp = e.temp.folder >= 0 && e.temp.id.Known(),
             aside = e.aside.folder >= 0 && e.aside.id.Known();
  switch (e.op) {
    case RecordOp::Replace:
      return old && temp && aside;
    case RecordOp::Create:
      return temp && e.aside.folder < 0;
    case RecordOp::InPlace:
      return old && aside && temp;
    case RecordOp::Remove:
      // A removal keeps no temporary file, and what it set aside must be the very file that stood
      // at the name.
      return old && aside && e.temp.folder < 0 && SameFile(e.aside.id, e.old);
  }
  return false;
}

}  // namespace

bool StartsAsRecord(const std::string& bytes) {
  const std::string head = kRecordHead;
  // Input shorter than the head counts as a record start when it matches the head's beginning, so
  // a file cut off while its first line was being written is still recognised.
  return bytes.size() < head.size() ? head.compare(0, bytes.size(), bytes) == 0 : bytes.compare(0, head.size(), head) == 0;
}

namespace {

// The body of a record, lines 1 to 4: false for anything that is not a
// record with every field its files' steps need.
bool ParseBody(const std::string& bytes, size_t end, Record& r) {
  const std::string head = kRecordHead;
  RecordReader in(bytes, head.size(), end);
  // Folder lines must come first, then copies, then entries. A "folder" line that comes later is
  // read as an entry whose op word is unknown, so it fails.
  while (in.Peek("folder ")) {  // line 2
    std::string word, kind;
    RecFolder f;
    if (!in.Word(word, ' ') || !in.Word(kind, ' ') || !in.Bytes(f.hint, '\n')) return false;
    if (kind != "doc" && kind != "settings") return false;
    f.settings = kind == "settings";
    // Only doc folders need a clean absolute path; the path of a settings folder is not checked.
    if (!f.settings && !CleanPath(f.hint)) return false;
    r.folders.push_back(std::move(f));
  }
  const size_t folders = r.folders.size();
  while (in.Peek("copy ")) {  // line 3
    std::string word;
    Side c;
    if (!in.Word(word, ' ') || !in.SideOf(c, folders, '\n') || c.folder < 0) return false;
    r.copies.push_back(std::move(c));
  }
  while (!in.AtEnd()) {  // line 4
    RecordEntry e;
    std::string op;
    if (!in.Word(op, ' ')) return false;
    const auto named = std::find_if(std::begin(kOpNames), std::end(kOpNames), [&](const char* n) { return op == n; });
    if (named == std::end(kOpNames)) return false;
    e.op = static_cast<RecordOp>(named - std::begin(kOpNames));
    uint64_t count = 0;
    uint32_t mode = 0;
    char sep = 0;
    // A count of 0 must be followed by LF, and a nonzero count by a space; counts above 1000 fail.
    if (!in.Folder(e.nameFolder, folders, ' ') || !in.Bytes(e.nameName, ' ') || !in.Folder(e.folder, folders, ' ') ||
        !in.Bytes(e.fileName, ' ') || !in.Identity(e.old, ' ') || !in.Size(e.oldSize, ' ') ||
        !in.Hash(e.oldHash, ' ') || !in.Size(e.size, ' ') || !in.Hash(e.hash, ' ') || !in.SideOf(e.temp, folders, ' ') ||
        !in.SideOf(e.aside, folders, ' ') || !in.Id32(mode, ' ') || !in.Id32(e.attrs.uid, ' ') ||
        !in.Id32(e.attrs.gid, ' ') || !in.NumberThen(count, sep) || (count == 0) != (sep == '\n') || count > 1000)
      return false;
    // Only the permission, setuid, setgid and sticky bits of the parsed mode are kept.
    e.attrs.mode = static_cast<mode_t>(mode & 07777);
    for (uint64_t i = 0; i < count; ++i) {
      std::string name, value;
      // Every pair but the last ends with a space; the last ends the line. Empty attribute names
      // are rejected.
      if (!in.Bytes(name, ' ') || !in.Bytes(value, i + 1 == count ? '\n' : ' ') || name.empty()) return false;
      e.attrs.xattrs.emplace_back(std::move(name), std::move(value));
    }
    if (!CompleteEntry(e)) return false;
    r.entries.push_back(std::move(e));
  }
  // A record with no copy line or no entry is not accepted.
  return !r.copies.empty() && !r.entries.empty();
}

}  // namespace

Parsed ParseRecord(const std::string& bytes, const std::string& key, Record& r) {
  // r is reset first, so nothing from an earlier parse remains in it.
  r = Record{};
  const std::string head = kRecordHead;
  // A file that is too short to hold the head plus a mac line, or that has a different head, is
  // reported as cut short.
  if (bytes.size() < head.size() + kMacLen || bytes.compare(0, head.size(), head) != 0) return Parsed::CutShort;
  // end is where the mac line must begin, kMacLen (69) bytes before the end of the file.
  const size_t end = bytes.size() - kMacLen;
  // The body must end with LF, and the trailer must be "mac ", 64 lower-case hex digits and a
  // final LF.
  const bool trailer = bytes[end - 1] == '\n' && bytes.compare(end, 4, "mac ") == 0 && bytes.back() == '\n' &&
                       std::all_of(bytes.begin() + static_cast<long>(end) + 4, bytes.end() - 1,
                                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!trailer) return Parsed::CutShort;  // line 5
  // The mac is recomputed over the bytes before "mac " and compared as hex. With an empty key this
  // check is skipped, and the body is parsed without it.
  if (!key.empty() && bytes.compare(end + 4, 64, HexBytes(savekey::Mac(key, bytes.substr(0, end)))) != 0)
    return Parsed::NotOurs;
  // A trailer that is whole but sits on a body that does not parse is reported as NotOurs, not as
  // CutShort.
  return ParseBody(bytes, end, r) ? Parsed::Ok : Parsed::NotOurs;
}

}  // namespace saveengine
