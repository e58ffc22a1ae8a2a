// Archives as the many LHA tools write them, crafted byte by byte
// (tools/craft_lzh.py): folders with a leading separator or drive (LHMelt, Tascal),
// the methods libarchive does not decode, the header variants libarchive refuses,
// and CP932 names whose second byte is 0x5C at every level. Each must extract
// exactly, below the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "lzh_media.h"
#include "support/temp_home.h"
#include "unlha32/unlha32.h"
#include "win32/prefix.h"

namespace fs = std::filesystem;

namespace {

using namespace unlha32_test;

// spec is the JSON handed to CraftArchive; files is the exact set of regular files the case must
// leave, and a std::map keeps them in key order.
struct VariantCase {
  const char* label;
  const char* spec;
  std::map<std::string, std::string> files;  // path below the destination (UTF-8) -> bytes
};

class ArchiveVariants : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(win32::EnsurePrefix().ok()); }

  // Extracts each case into a fresh folder and compares the files it made, and
  // that nothing appeared beside the destination.
  void ExpectExtracted(const VariantCase* cases, std::size_t count) {
    // Each case gets its own temporary folder, so nothing from one case can satisfy or spoil
    // another.
    for (std::size_t i = 0; i < count; ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(c.label);
      const std::string work = testing_support::MakeTempDir("variant");
      const std::string archive = work + "/VARIANT.LZH";
      const std::string destination = work + "/out";
      CraftArchive(c.spec, archive);
      ScopedRecordingUi recording;
      // The destination is given with a trailing backslash, as a folder.
      ASSERT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination) + "\\").c_str(),
                      nullptr, 0),
                0)
          << (recording.ui.failures.empty() ? "" : unlha32::FailureText(recording.ui.failures[0]));
      std::vector<std::string> files;
      // Only regular files are compared, so the folders an entry implies need not be listed in
      // files.
      for (const auto& name : ListTree(destination)) {
        if (fs::is_regular_file(destination + "/" + name)) files.push_back(name);
      }
      std::vector<std::string> expected;
      for (const auto& [path, bytes] : c.files) {
        expected.push_back(path);
        EXPECT_EQ(testing_support::ReadFile(destination + "/" + path), bytes) << path;
      }
      // Compared as ordered lists: expected follows the map's key order, so ListTree must give the
      // same order.
      EXPECT_EQ(files, expected);
      auto beside = ListTree(work);
      // Drops everything below out/, leaving the archive, its .json companion and out/ itself; a
      // file written outside the destination would show up as an extra name.
      std::erase_if(beside, [](const std::string& n) { return n.rfind("out/", 0) == 0 && n != "out/"; });
      EXPECT_EQ(beside, (std::vector<std::string>{"VARIANT.LZH", "VARIANT.LZH.json", "out/"}));
      EXPECT_TRUE(TempFilesBelow(work).empty());
    }
  }
};

TEST_F(ArchiveVariants, LeadingSeparatorsAndDrivesExtractBelowTheDestination) {
  const VariantCase cases[] = {
      {"LHMelt, level 0: \\subdir\\subdir2\\hello.txt",
       R"({"entries":[{"path":"\\subdir\\subdir2\\hello.txt","level":0,"data":"hello"}]})",
       {{"subdir/subdir2/hello.txt", "hello"}}},
      {"LHMelt, level 1: a folder header that begins with 0xFF",
       R"({"entries":[{"path":"hello.txt","level":1,"dir_hex":"ff737562646972ff7375626469723200","data":"hello","os":"w"}]})",
       {{"subdir/subdir2/hello.txt", "hello"}}},
      {"LHMelt, level 2: a folder header that begins with 0xFF",
       R"({"entries":[{"path":"hello.txt","dir_hex":"ff737562646972ff","data":"hello","os":"w"}]})",
       {{"subdir/hello.txt", "hello"}}},
      {"Tascal: 0xFF, a volume name, then the folders",
       R"({"entries":[{"path":"a.txt","dir_hex":"ff4d6f756e74656420566f6c756d65ff737562ff","data":"tascal","os":"M"}]})",
       {{"Mounted Volume/sub/a.txt", "tascal"}}},
      {"a drive and a separator, level 0",
       R"({"entries":[{"path":"C:\\dir\\x.txt","level":0,"data":"drive"}]})", {{"dir/x.txt", "drive"}}},
      {"a drive alone before the name, level 2",
       R"({"entries":[{"path":"C:x.txt","raw_name":true,"data":"drive"}]})", {{"x.txt", "drive"}}},
      {"a slash, level 2", R"({"entries":[{"path":"/abs","raw_name":true,"data":"abs"}]})",
       {{"abs", "abs"}}},
      {"a network path, level 0",
       R"({"entries":[{"path":"\\\\server\\share\\y","level":0,"data":"unc"}]})",
       {{"server/share/y", "unc"}}},
  };
  ExpectExtracted(cases, std::size(cases));
  // The absolute names must not have reached the root of the real file system.
  EXPECT_FALSE(fs::exists("/abs"));
  EXPECT_FALSE(fs::exists("/subdir"));
}

// Data long enough to need two blocks of the static-Huffman methods.
std::string LongText() {
  std::string text;
  // Adds i * 7919 % 10007 and a space until the text reaches 70000 bytes: i = 0, 1, 2 give "0 ",
  // "7919 ", "5831 ". The text holds only digits and spaces, so it can go into JSON unescaped.
  for (int i = 0; text.size() < 70000; ++i) text += std::to_string(i * 7919 % 10007) + ' ';
  return text;
}

TEST_F(ArchiveVariants, EveryMethodRealToolsWriteIsDecoded) {
  // The encoder in craft_lzh.py writes literals only, which every decoder must
  // take; the stored methods carry the data as it stands.
  const VariantCase cases[] = {
      {"-lh1- (LHarc 1.x, LHMelt), level 0",
       R"({"entries":[{"path":"lh1.txt","level":0,"method":"-lh1-","encode":true,"data":"LHarc's adaptive Huffman"}]})",
       {{"lh1.txt", "LHarc's adaptive Huffman"}}},
      {"-lh1- in a folder, level 2",
       R"({"entries":[{"path":"ソ\\lh1.txt","method":"-lh1-","encode":true,"data":"again"}]})",
       {{"ソ/lh1.txt", "again"}}},
      {"-lz5- (LArc, LHarc for the Atari), level 0",
       R"({"entries":[{"path":"lz5.txt","level":0,"method":"-lz5-","encode":true,"data":"LArc's own method, -lz5-."}]})",
       {{"lz5.txt", "LArc's own method, -lz5-."}}},
      {"-lzs- (LArc), level 1",
       R"({"entries":[{"path":"lzs.txt","level":1,"method":"-lzs-","encode":true,"data":"and its smaller one, -lzs-"}]})",
       {{"lzs.txt", "and its smaller one, -lzs-"}}},
      {"-lz4- (LArc, stored), level 0, without a data CRC",
       R"({"entries":[{"path":"lz4.txt","level":0,"method":"-lz4-","no_crc":true,"data":"stored"}]})",
       {{"lz4.txt", "stored"}}},
      {"-lh5-, level 0, without a data CRC",
       R"({"entries":[{"path":"lh5.txt","level":0,"method":"-lh5-","encode":true,"no_crc":true,"data":"no check"}]})",
       {{"lh5.txt", "no check"}}},
      {"-pm0- (PMarc, stored), level 2",
       R"({"entries":[{"path":"pm0.txt","method":"-pm0-","data":"PMarc stored"}]})",
       {{"pm0.txt", "PMarc stored"}}},
      {"-lh4-, level 1",
       R"({"entries":[{"path":"lh4.txt","level":1,"method":"-lh4-","encode":true,"data":"four"}]})",
       {{"lh4.txt", "four"}}},
      {"-lhx-, level 2",
       R"({"entries":[{"path":"lhx.txt","method":"-lhx-","encode":true,"data":"the archiver library's own"}]})",
       {{"lhx.txt", "the archiver library's own"}}},
  };
  ExpectExtracted(cases, std::size(cases));

  // The long case is built here: its data is too long to write out. It takes
  // -lh1- past the point where its tree is rebuilt, and each of the others through
  // more than one block.
  const std::string text = LongText();
  std::string spec = R"({"entries":[)";
  // Levels cycle 0, 1, 2 over this list, so -lh5- is written at level 0, -lhx- at 1, -lh6- at 2,
  // -lh0- at 0 again, and so on to -lh1- at 1.
  const char* methods[] = {"-lh5-", "-lhx-", "-lh6-", "-lh0-", "-lh7-", "-lh4-", "-lz5-", "-lh1-"};
  VariantCase mixed{"all methods, in turn, two blocks each", nullptr, {}};
  int level = 0;
  for (const char* method : methods) {
    // Characters 1 to 3 of the method make the name: "-lh5-" gives "lh5.txt".
    const std::string name = std::string(method).substr(1, 3) + ".txt";
    // The comma is left out only for the first entry, while spec still ends in '['; -lh0- is
    // written unencoded.
    spec += std::string(level == 0 && spec.back() == '[' ? "" : ",") + R"({"path":")" + name +
            R"(","level":)" + std::to_string(level) + R"(,"method":")" + method +
            R"(","encode":)" + (std::string(method) == "-lh0-" ? "false" : "true") +
            R"(,"data":")" + text + R"("})";
    mixed.files[name] = text;
    level = (level + 1) % 3;
  }
  spec += "]}";
  // spec stays alive until ExpectExtracted returns, so the pointer into it remains valid for the
  // whole call.
  mixed.spec = spec.c_str();
  ExpectExtracted(&mixed, 1);
}

// libarchive, fed an entry's bytes in pieces, hands out empty blocks where a piece
// ends before it completes any output; an entry must not end there.
TEST_F(ArchiveVariants, LibarchiveMethodsAcrossManyReads) {
  const std::string work = testing_support::MakeTempDir("long-lh5");
  const char* words[] = {"ソフトウェア", "表示", "能力", "予定", "データ", "install", "readme", "alpha"};
  std::string text;
  std::uint32_t seed = 3;
  // A fixed-seed linear congruential generator picks one of the eight words from bits 16 and up,
  // so each run makes the same text; every twelfth word, i = 0 included, ends a line. 250000 words
  // make an entry far larger than one read.
  for (int i = 0; i < 250000; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % std::size(words)];
    text += i % 12 != 0 ? ' ' : '\n';
  }
  testing_support::WriteFile(work + "/tree/long.txt", text);
  // Three jlha level and method pairs, so more than one method and header level are read in
  // pieces.
  for (const char* options : {"2o5", "1o7", "0o6"}) {
    SCOPED_TRACE(options);
    const std::string archive = work + "/LONG" + options + ".LZH";
    const std::string destination = work + "/out" + options;
    MakeJlhaArchive(work + "/tree", {"long.txt"}, options, archive);
    ScopedRecordingUi recording;
    ASSERT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination)).c_str(), nullptr, 0), 0)
        << (recording.ui.failures.empty() ? "" : unlha32::FailureText(recording.ui.failures[0]));
    // Compared with EXPECT_TRUE, so a mismatch does not print the whole text.
    EXPECT_TRUE(testing_support::ReadFile(destination + "/long.txt") == text);
  }
}

TEST_F(ArchiveVariants, HeaderVariantsOtherToolsWrite) {
  const VariantCase cases[] = {
      {"the Amiga's LHA: a comment after the name, level 0",
       R"({"entries":[{"path_hex":"612e74787400412066696c6520636f6d6d656e74","level":0,"data":"amiga","os":"A"}]})",
       {{"a.txt", "amiga"}}},
      {"the Amiga's LHA: a comment after the name, level 1",
       R"({"entries":[{"path_hex":"622e74787400636f6d6d656e74","level":1,"data":"amiga 1","os":"A"}]})",
       {{"b.txt", "amiga 1"}}},
      {"the Amiga's LHA: an empty folder as a stored entry without a name",
       R"({"entries":[{"path":"","level":1,"dir_hex":"4d61696e446972ff456d707479ff","data":"","os":"A"},{"path":"MainDir\\f.txt","level":1,"data":"after","os":"A"}]})",
       {{"MainDir/f.txt", "after"}}},
      {"OS-9's LHa: a level 2 header size two bytes short",
       R"({"entries":[{"path":"os9.txt","data":"os-9","size_short":2,"os":"K"},{"path":"next.txt","data":"next","size_short":2,"os":"K"}]})",
       {{"next.txt", "next"}, {"os9.txt", "os-9"}}},
      {"OS-9's LHa: its own attributes where Unix keeps the mode",
       R"({"entries":[{"path":"attr.txt","data":"attr","os":"K","extra_ext":[{"type":80,"hex":"bfff"}]}]})",
       {{"attr.txt", "attr"}}},
      {"LHarc for the Atari: a level 2 header CRC that does not match",
       R"({"entries":[{"path":"atari.txt","data":"atari","header_crc":4660,"os":"M"}]})",
       {{"atari.txt", "atari"}}},
      {"LH/2 for OS/2: extended attributes in an extended header",
       R"({"entries":[{"path":"eas.txt","data":"eas","os":"2","extra_ext":[{"type":127,"hex":"0000000000000000"},{"type":255,"hex":"0102030405060708090a"}]}]})",
       {{"eas.txt", "eas"}}},
      {"a level 2 header of exactly 256 bytes, whose first byte is 0",
       R"({"entries":[{"path":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","data":"256"},{"path":"after.txt","data":"after"}]})",
       {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "256"}, {"after.txt", "after"}}},
      {"a 64-bit size header and a Windows time header, level 1",
       R"({"entries":[{"path":"big.txt","level":1,"data":"sized","large_size":[5,5],"extra_ext":[{"type":65,"hex":"000000000000000000803e6c3c55d5010000000000000000"}]}]})",
       {{"big.txt", "sized"}}},
  };
  ExpectExtracted(cases, std::size(cases));
}

TEST_F(ArchiveVariants, NamesKeepTheirCp932BytesAtEveryLevel) {
  // ソ, 表, 能 and 予 end in 0x5C; in a 0xFF folder header and in a name with "\"
  // separators alike, they stay characters.
  const VariantCase cases[] = {
      {"level 0, \\ between folders, written on Windows",
       R"({"entries":[{"path":"ソ表\\能予.txt","level":0,"data":"0","os":"M"}]})",
       {{"ソ表/能予.txt", "0"}}},
      {"level 1, a 0xFF folder header",
       R"({"entries":[{"path":"予.txt","level":1,"dir_hex":"835c955cff945c","data":"1","os":"w"}]})",
       {{"ソ表/能/予.txt", "1"}}},
      {"level 2, a 0xFF folder header with a leading 0xFF",
       R"({"entries":[{"path":"表.txt","dir_hex":"ff835cff","data":"2"}]})", {{"ソ/表.txt", "2"}}},
      {"level 3, the whole path in the name",
       R"({"entries":[{"path":"能\\予\\ソ.txt","level":3,"raw_name":true,"data":"3"}]})",
       {{"能/予/ソ.txt", "3"}}},
      {"level 2 from Unix: names converted as bytes, the same way",
       R"({"entries":[{"path":"ｶﾀｶﾅ\\ソ.txt","data":"u","os":"U"}]})", {{"ｶﾀｶﾅ/ソ.txt", "u"}}},
  };
  ExpectExtracted(cases, std::size(cases));
}

}  // namespace
