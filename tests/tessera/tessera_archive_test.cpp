// Whole runs of tessera, headless, over packs made from the bundled gallery: an archive is a
// directory row, its members list with their SAUCE titles, a folder inside it opens, ".." leads
// out, and a member shows exactly as the unpacked file does, from the browser or named on the
// command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr int kFirstRow = 15;  // the browser's first list row
constexpr int kRows = 7;

std::string Name(const std::string& dump, int row) {
  const std::string text = PageText(dump, row, 4, 15);
  return text.substr(0, text.find(' '));
}

// The list rows of a browser dump: name, title and author columns.
std::vector<std::string> Rows(const std::string& dump) {
  std::vector<std::string> rows;
  for (int row = kFirstRow; row < kFirstRow + kRows; ++row) rows.push_back(PageText(dump, row, 4));
  return rows;
}

// The gallery's pieces and folders, unpacked (packs of the gallery itself left out).
std::vector<std::string> CopyGallery(const fs::path& to) {
  std::vector<std::string> names;
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "gallery")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".ZIP") continue;
    fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    names.push_back(name);
  }
  return names;
}

// A directory holding GAL (the gallery unpacked) and PACK.ZIP (the same, packed by zip).
struct Packs {
  TempDir root;
  TempDir out;
  Packs() {
    const std::vector<std::string> names = CopyGallery(root / "GAL");
    EXPECT_EQ(ZipInto(root / "PACK.ZIP", root / "GAL", names), 0);
  }

  ProcessResult Run(const fs::path& directory, const std::string& keys,
                    const std::vector<std::string>& arguments = {}) const {
    std::vector<std::string> more = {"--max-frames", "20000"};
    more.insert(more.end(), arguments.begin(), arguments.end());
    return RunHeadless(TESSERA_BINARY, keys, directory, more);
  }
  std::string Dump(const std::string& name) const { return ReadFile(out / name); }
  std::string DumpKey(const std::string& name) const { return "dump:" + (out / name).string(); }
};

TEST(TesseraArchive, APackBrowsesAsTheUnpackedDirectoryAndLeadsBackOut) {
  Packs packs;
  const std::string before = ReadFile(packs.root / "PACK.ZIP");
  // Rows: .., GAL, PACK.ZIP. Into GAL and out; into PACK.ZIP, into its folder, out twice.
  const std::string keys = "+10 " + packs.DumpKey("top") + " Down Enter +10 " +
                           packs.DumpKey("gal") + " Enter +10 Down Down Enter +10 " +
                           packs.DumpKey("pack") + " Down Enter +10 " + packs.DumpKey("folder") +
                           " Enter +10 Enter +10 " + packs.DumpKey("back") + " Esc";
  const ProcessResult result = packs.Run(packs.root.Path(), keys);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const std::string top = packs.Dump("top");
  EXPECT_EQ(Name(top, 16), "GAL");
  EXPECT_EQ(Name(top, 17), "PACK.ZIP");
  EXPECT_EQ(PageText(top, 17, 20, 22), "d1R") << "the pack is a directory row";

  const std::string gal = packs.Dump("gal");
  const std::string pack = packs.Dump("pack");
  EXPECT_EQ(Name(pack, 16), "OLDSKOOL");
  EXPECT_NE(PageText(pack, 17, 20, 54), std::string(35, ' ')) << "a SAUCE title";
  EXPECT_EQ(Rows(pack), Rows(gal)) << "names, titles and authors as unpacked";

  const std::string folder = packs.Dump("folder");
  EXPECT_EQ(Name(folder, 15), "..");
  EXPECT_EQ(Name(folder, 16), "ACIDWUG.ANS");
  EXPECT_EQ(PageText(folder, 16, 20, 36), "old skool is cool");

  EXPECT_EQ(Rows(packs.Dump("back")), Rows(top)) << "\"..\" twice: back where the pack lies";
  EXPECT_EQ(ReadFile(packs.root / "PACK.ZIP"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(packs.root.Path()), fs::directory_iterator()), 2)
      << "nothing is unpacked";
}

// The first piece of the gallery, viewed and scrolled: from the browser inside the pack and in
// the unpacked gallery, and named on the command line inside the pack and unpacked.
TEST(TesseraArchive, AMemberShowsExactlyAsTheUnpackedFile) {
  Packs packs;
  const std::string view = " Enter +300 Down Down PgDn +200 ";
  ASSERT_EQ(packs
                .Run(packs.root / "GAL", "+10 Down Down +5 " + packs.DumpKey("row") + view +
                                             packs.DumpKey("gallery") + " Esc +20 Esc")
                .exitCode,
            0);
  const std::string piece = Name(packs.Dump("row"), 17);
  ASSERT_TRUE(piece.ends_with(".ANS")) << piece;
  ASSERT_EQ(packs
                .Run(packs.root.Path(), "+10 Down Down Enter +10 Down Down" + view +
                                            packs.DumpKey("packed") + " Esc +20 Esc")
                .exitCode,
            0);
  EXPECT_EQ(packs.Dump("packed"), packs.Dump("gallery"));

  const std::string direct = "+300 Down Down PgDn +200 ";
  ASSERT_EQ(
      packs
          .Run(packs.root.Path(), direct + packs.DumpKey("unpacked-arg") + " Esc", {"GAL/" + piece})
          .exitCode,
      0);
  const ProcessResult member = packs.Run(
      packs.root.Path(), direct + packs.DumpKey("member-arg") + " Esc", {"PACK.ZIP/" + piece});
  ASSERT_EQ(member.exitCode, 0) << member.err;
  EXPECT_EQ(member.err, "") << "the member is found: no word about a name that names nothing";
  EXPECT_EQ(packs.Dump("member-arg"), packs.Dump("unpacked-arg"));
  EXPECT_EQ(packs.Dump("member-arg").substr(0, 4000), packs.Dump("gallery").substr(0, 4000));
}

TEST(TesseraArchive, APackOnTheCommandLineOpensTheBrowserInsideIt) {
  Packs packs;
  const std::string keys = "+10 " + packs.DumpKey("inside") + " Esc";
  ASSERT_EQ(packs.Run(packs.root.Path(), keys, {"PACK.ZIP"}).exitCode, 0);
  ASSERT_EQ(packs.Run(packs.root / "GAL", "+10 " + packs.DumpKey("gal") + " Esc").exitCode, 0);
  EXPECT_EQ(Rows(packs.Dump("inside")), Rows(packs.Dump("gal")));
  // A pack mounted as a drive: D: is listed at its root.
  ASSERT_EQ(packs.Run(packs.root.Path(), keys, {"--drive", "D:=PACK.ZIP", "D:\\"}).exitCode, 0);
  const std::string drive = packs.Dump("inside");
  EXPECT_EQ(Name(drive, 15), "OLDSKOOL");
  EXPECT_EQ(PageText(drive, 16, 4), PageText(packs.Dump("gal"), 17, 4));
}

// The bundled gallery carries a pack of itself, which browses as the gallery does.
TEST(TesseraArchive, TheGalleryCarriesAPackOfItsOwnPieces) {
  Packs packs;
  const fs::path gallery = fs::path(SOURCE_DIR) / "gallery";
  // Rows: .., OLDSKOOL, the pack.
  const std::string keys =
      "+10 " + packs.DumpKey("gallery") + " Down Down Enter +10 " + packs.DumpKey("pack") + " Esc";
  ASSERT_EQ(packs.Run(gallery, keys).exitCode, 0);
  ASSERT_EQ(packs.Run(packs.root / "GAL", "+10 " + packs.DumpKey("gal") + " Esc").exitCode, 0);
  const std::string pack = Name(packs.Dump("gallery"), 17);
  EXPECT_TRUE(fs::is_regular_file(gallery / pack)) << pack;
  EXPECT_EQ(PageText(packs.Dump("gallery"), 17, 20, 22), "d1R");
  EXPECT_EQ(Rows(packs.Dump("pack")), Rows(packs.Dump("gal")));
}

}  // namespace
