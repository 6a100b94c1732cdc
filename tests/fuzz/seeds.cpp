// Makes the seed inputs of every fuzz target with the fixture builders:
//
//   fuzz_seeds FOLDER
//
// writes FOLDER/fuzz_NAME/NAME-OF-SEED for each target, in the form the
// target takes its input (most put a byte that tells them what to do with
// the rest first). The files are the instrument's own: whole and good ones,
// cut and overlong ones, a wrong header, and the forms that reach a target's
// deeper paths. CTest runs each target over its seeds; run.sh starts the
// fuzzing engine from them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/dbarr.h"
#include "app/shareddev.h"
#include "app/sharedinfo.h"
#include "core/bytes.h"
#include "files/arrfile.h"
#include "files/datafiles.h"
#include "files/gblfile.h"
#include "files/prgfile.h"
#include "files/styfile.h"
#include "tests/fixtures/filebuilders.h"
#include "tests/fixtures/settingsimage.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // name, bytes

std::string Flag(int how) {
  return Chr(how);
}

// A byte changed: the file's own bytes with one wrong.
std::string With(std::string bytes, int pos, int value) {
  MidAssign(bytes, pos, Chr(value));
  return bytes;
}

Seeds ArrSeeds() {
  const std::string good = ArrFileBytes();
  // Records that use styles, in range and past it, some of them put in the
  // group: the style number at 18 of a record, the use flag at 19.
  std::string styles = good;
  for (int i = 0; i < kArrRecCount; ++i) {
    const int rec = kArrRecStart + kArrRecLen * i + 1;
    MidAssign(styles, rec + 17, Chr(i % 18));
    MidAssign(styles, rec + 18, Chr(i % 3 == 0 ? 1 : 0));
  }
  // Odd first byte: the rest is the whole file; even: the rest follows a
  // good header.
  return {{"good", Flag(1) + good},
          {"styles", Flag(1) + styles},
          {"cut", Flag(1) + Left(good, 5000)},
          {"overlong", Flag(1) + good + "past the end"},
          {"empty", Flag(1)},
          {"wrong-header", Flag(1) + With(good, 5, 0x4E)},
          {"body", Flag(0) + Mid(styles, static_cast<int>(kArrFileHeader.size()) + 1)}};
}

Seeds PrgSeeds() {
  Seeds seeds;
  // The first byte: 1 a good header before the rest (2: of a .pgg), 4 the
  // file named .pgg, 8 read by PrgFileRead (else loaded), 16 loaded by the
  // name with its extension.
  for (const int how : {8, 8 | 4, 0, 4, 16, 16 | 4}) {
    const bool pgg = how & 4;
    seeds.push_back({"whole-" + std::to_string(how), Flag(how) + PrgFileBytes(pgg)});
  }
  const std::string body = Mid(PrgFileBytes(), static_cast<int>(kPrgFileHeader.size()) + 1);
  seeds.push_back({"body-prg", Flag(1 | 8) + body});
  seeds.push_back({"body-pgg", Flag(1 | 2 | 4) + body});
  seeds.push_back({"pgg-header-as-prg", Flag(8) + PrgFileBytes(true)});
  seeds.push_back({"cut", Flag(8) + Left(PrgFileBytes(), 20000)});
  seeds.push_back({"empty", Flag(0)});
  return seeds;
}

Seeds GblSeeds() {
  return {{"good", Flag(1) + GblFileBytes()},
          {"block", Flag(1) + GblBlockBytes({{8, 1}, {9, 0x7F}, {100, 0x40}, {447, 0xFF}})},
          {"body", Flag(0) + Mid(GblFileBytes(), static_cast<int>(kGblFileHeader.size()) + 1)},
          {"cut", Flag(1) + Left(GblFileBytes(), 100)},
          {"overlong", Flag(1) + GblFileBytes() + "x"},
          {"empty", Flag(1)}};
}

std::vector<StySlotDef> Slots(int count, int length) {
  std::vector<StySlotDef> slots;
  for (int k = 0; k < count; ++k)
    slots.push_back(
        {"Style " + std::to_string(k), k % 5 == 4 ? 0 : length + 37 * k, static_cast<char>('a' + k)});
  return slots;
}

Seeds StySeeds() {
  const std::string one = StyGroupBytes({{"Pop 1", 1176}});
  const std::string full = StyGroupBytes(Slots(16, 1176));
  const std::string large = StyGroupBytes({{"Large", 30000}, {"", 0}, {"Small", 40}});
  // Even first byte: the target builds the header from 16 (low, high,
  // present) triplets, then data; 2 and 4 widen the lengths.
  std::string built = Flag(0);
  for (int k = 0; k < 16; ++k) built += Chr(0x98) + Chr(k % 3) + Chr(k % 4 ? 1 : 0);
  built += Chr(8) + "a style's data, repeated to the length";
  std::string wide = Flag(6);
  for (int k = 0; k < 16; ++k) wide += Chr(0xFF) + Chr(0x40 + k) + Chr(1);
  wide += Chr(200) + "data";
  return {{"one", Flag(1) + StyFileBytes(one)},
          {"full", Flag(1) + StyFileBytes(full)},
          {"large", Flag(1) + StyFileBytes(large)},
          {"cut", Flag(1) + Left(StyFileBytes(full), 9000)},
          {"empty-group", Flag(1) + StyFileBytes(StyGroupBytes({}))},
          {"template", Flag(1) + StyTemplateFileImage()},
          {"built", built},
          {"built-wide", wide}};
}

Seeds TemplateSeeds() {
  // Even first byte: the good template with (offset low, offset high,
  // value) triplets changed; 2 cuts it by the first byte's upper bits.
  std::string changed = Flag(0);
  for (const int at : {5, 30, 240, 1200, 4000}) changed += Chr(at & 0xFF) + Chr(at >> 8) + Chr(0x7F);
  return {{"good", Flag(1) + StyTemplateFileImage()},
          {"changed", changed},
          {"cut", Flag(2 | 4 << 2)},
          {"a-style-file", Flag(1) + StyFileBytes(StyGroupBytes(Slots(4, 500)))},
          {"short", Flag(1) + Left(StyTemplateFileImage(), 300)},
          {"empty", Flag(1)}};
}

Seeds DBArrSeeds() {
  const std::string db = DBArrBytes("/songs", {{"a", 3}, {"B", 4}, {"c", 5}, {"zz", 998}, {"d", 999}});
  // The first byte: 0-3 the form (0 the whole file; 1 records after the
  // magic; 2 entries named from the list the target keeps, with their IDs
  // (a high byte after an 8); 3 a nearly full database changed at (offset,
  // value) triplets), 4 the editor open, 8 the start-up check.
  std::string names = Flag(2) + Chr(6);
  for (int k = 0; k < 6; ++k) names += Chr(k) + Chr(k + 3) + (k % 2 ? Chr(8) + Chr(1) : Chr(1));
  std::string full = Flag(3) + Chr(7);
  for (const int at : {30, 25980, 26900}) full += Chr(at & 0xFF) + Chr(at >> 8) + Chr(0);
  full += std::string(16, '\x05');
  return {{"whole", Flag(0) + db},
          {"whole-at-start", Flag(8) + db},
          {"whole-editor-open", Flag(4) + db},
          {"new", Flag(0) + DBArrBytes("", {})},
          {"damaged", Flag(0) + Left(db, 1000)},
          {"records", Flag(1) + Mid(db, 9, 2000)},
          {"names", names},
          {"nearly-full", full}};
}

Seeds SettingsSeeds() {
  // An even first byte stands for the settings file's tag (its first 10
  // bytes); the rest follows it.
  const auto tagged = [](const SettingsImage& s) { return Flag(0) + Mid(s.bytes(), 11); };
  SettingsImage windows = SettingsImage::Valid(2);
  for (int kind = 1; kind <= 18; ++kind) windows.Window(kind, 100 * kind, 200, 3000, 4000, kind % 3);
  SettingsImage odd = SettingsImage::Valid(1);
  odd.Window(3, -20000, 70000, 0, 1, 7);
  return {{"english", tagged(SettingsImage::Valid(2))},
          {"italian", tagged(SettingsImage::Valid(1))},
          {"windows", tagged(windows)},
          {"odd-windows", tagged(odd)},
          {"cut", Left(tagged(windows), 300)},
          {"not-settings", Flag(1) + "not a settings file"},
          {"empty", ""}};
}

Seeds SharedDevSeeds() {
  SharedDevRecInit();
  const std::string fresh = gSharedDev.image;
  gSharedDev.SetOutHandle(0x01020304);
  gSharedDev.SetInHandle(0x0A0B0C0D);
  gSharedDev.SetUserCount(2);
  gSharedDev.SetRunning(1);
  const std::string inUse = gSharedDev.image;
  // The first byte: 1 puts the tag before the rest; 2 and 4 an output and
  // an input device; 8 the output held elsewhere, 16 (32) the input
  // missing (held); 64 the file cut before the exit.
  return {{"fresh", Flag(2 | 4) + fresh},
          {"in-use", Flag(2 | 4) + inUse},
          {"in-use-untagged", Flag(1 | 2 | 4) + Mid(inUse, 9)},
          {"output-held", Flag(2 | 4 | 8) + inUse},
          {"input-held", Flag(2 | 4 | 16 | 32) + fresh},
          {"no-devices", Flag(0) + inUse},
          {"cut-at-exit", Flag(2 | 4 | 64) + inUse},
          {"short", Flag(2) + Left(inUse, 20)}};
}

Seeds SharedInfoSeeds() {
  std::string names = "Tessaro" + Space(kSharedInfoLen - 7);
  MidAssign(names, 51, PadRight("song.arr", 50));
  MidAssign(names, 101, PadRight("styles.sty", 50));
  MidAssign(names, 151, PadRight("kit.pgg", 50));
  // The length also picks the folder of the file sent, and an odd one
  // makes the file again.
  return {{"blank", Space(kSharedInfoLen)}, {"names", names},  {"names-longer", names + "x"},
          {"zeros", Nuls(kSharedInfoLen)},  {"short", "song"}, {"empty", ""}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::map<std::string, Seeds> targets = {
      {"fuzz_arrfile", ArrSeeds()},           {"fuzz_prgfile", PrgSeeds()},
      {"fuzz_gblfile", GblSeeds()},           {"fuzz_styfile", StySeeds()},
      {"fuzz_template", TemplateSeeds()},     {"fuzz_dbarr", DBArrSeeds()},
      {"fuzz_settings", SettingsSeeds()},     {"fuzz_shareddev", SharedDevSeeds()},
      {"fuzz_sharedinfo", SharedInfoSeeds()},
  };
  namespace fs = std::filesystem;
  size_t count = 0;
  for (const auto& [target, seeds] : targets) {
    const fs::path folder = fs::path(argv[1]) / target;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], folder.c_str(), ec.message().c_str());
      return 1;
    }
    for (const auto& [name, bytes] : seeds) {
      const fs::path path = folder / name;
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        return 1;
      }
      ++count;
    }
  }
  std::printf("%zu seeds of %zu targets in %s\n", count, targets.size(), argv[1]);
  return 0;
}
