// tessera --site, run as a user runs it: the folder of pages it makes over the gallery and over
// files with hostile names and SAUCE text, again, in shares, and beside links planted in it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Runs the tessera binary as a child process and judges it by exit code, error text and the files
// left on disk, with no call into its code. The helpers split that work: one puts the --site
// option before a test's arguments and runs the program, others read the result folder back as a
// map from relative path to bytes or to file stamps, so that two states compare with a plain ==.
// The link check builds on the byte map, pulling link values from the pages, undoing their percent
// escapes and looking for the files they name. Each test that makes a site works in its own
// temporary folder, and several run the program more than once over the same output, so the order
// of runs there is part of what is tested.
ProcessResult Site(const std::vector<std::string>& arguments,
                   const fs::path& directory = fs::temp_directory_path()) {
  std::vector<std::string> argv = {TESSERA_BINARY, "--site"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, directory);
}

// Every file of a tree by its path inside it, with its bytes; the site's own state left out.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    // The walk still enters the state folder, so the prefix test has to drop the files beneath it
    // as well as the folder itself.
    if (relative.starts_with(".tessera-site")) continue;
    if (entry.is_regular_file()) files[relative] = ReadFile(entry.path());
  }
  return files;
}

// Undoes one level of percent encoding: "a%20b" gives "a b". An escape needs both digits inside
// the text, so a trailing "%4" is copied as it stands. Two characters that are not hex make stoi
// throw, which fails the test that called.
std::string Decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // With the loop's own step this passes the percent sign and both digits, so a decoded '%' is
      // not read again as the start of another escape: "%2520" gives "%20", not a space.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The values of every href="..." and src="..." in a page.
std::vector<std::string> Attributes(const std::string& page) {
  std::vector<std::string> values;
  for (const std::string_view name : {"href=\"", "src=\""}) {
    for (std::size_t at = page.find(name); at != std::string::npos; at = page.find(name, at)) {
      // Only a name after a space, a newline or the start of the page counts, so the tail of a
      // longer attribute such as data-src is not taken for a link.
      const bool own = at == 0 || page[at - 1] == ' ' || page[at - 1] == '\n';
      at += name.size();
      const std::size_t end = page.find('"', at);
      if (end == std::string::npos) break;
      if (own) values.push_back(page.substr(at, end - at));
      // The search goes on from the closing quote, even after a value that was not kept, so text
      // inside a value is never matched as an attribute.
      at = end;
    }
  }
  return values;
}

// Every href and src of every page: relative, and naming a file of the site (the player's
// ?play= too, relative to the player's page). Gives the number of links looked at.
std::size_t ExpectLinksResolve(const fs::path& root) {
  std::size_t links = 0;
  for (const auto& [relative, bytes] : Tree(root)) {
    // The player's files are copied in from elsewhere, so their links are not the site's to answer
    // for.
    if (!relative.ends_with(".html") || relative.starts_with("_player")) continue;
    const fs::path page = root / relative;
    for (const std::string& found : Attributes(bytes)) {
      std::string target = found;
      // An inline empty address names no file, and the colon check below would refuse it. It is
      // left out of the count too.
      if (target == "data:,") continue;
      ++links;
      // A colon would mean a scheme such as http:, and a leading slash would tie the page to a
      // server's root. Either would break a site opened from a folder or moved to another one.
      EXPECT_EQ(target.find(':'), std::string::npos) << relative << ": " << target;
      EXPECT_FALSE(target.starts_with("/")) << relative << ": " << target;
      std::string query;
      // The query is cut off before decoding, so a '?' that belongs to a file name must arrive as
      // %3F: "a%20b%23c%3Fd.ans.html" stays whole here and decodes to "a b#c?d.ans.html".
      if (const std::size_t mark = target.find('?'); mark != std::string::npos) {
        query = target.substr(mark + 1);
        target = target.substr(0, mark);
      }
      // Normalising works on the text alone, so ".." steps are folded away before the file is
      // looked for and before the check that it lies under the root.
      const fs::path file = (page.parent_path() / Decoded(target)).lexically_normal();
      EXPECT_TRUE(fs::is_regular_file(file)) << relative << ": " << target;
      EXPECT_TRUE(fs::relative(file, root).string().find("..") != 0) << relative << ": " << target;
      if (query.starts_with("play=")) {
        // The value is a link path, already percent-encoded, that was encoded once more to travel
        // in a query. A space in a name arrives as %2520, becomes %20 and then a space. It starts
        // from the player's folder, not from the page that holds the link.
        const fs::path played =
            (file.parent_path() / Decoded(Decoded(query.substr(5)))).lexically_normal();
        EXPECT_TRUE(fs::is_regular_file(played)) << relative << ": " << query;
      }
    }
  }
  return links;
}

// Modification times and inodes: what a rewrite changes even when the bytes stay.
std::map<std::string, std::pair<int64_t, ino_t>> Stamps(const fs::path& root) {
  // Unlike the byte map, this keeps folders and the site's own state. A file made and removed
  // again still shows, because it changes the time of the folder that held it.
  std::map<std::string, std::pair<int64_t, ino_t>> stamps;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // Both parts are needed: writing in place keeps the inode but moves the time, while a new file
    // renamed over the old one changes the inode. The time is one count of nanoseconds, so changes
    // within a second show.
    stamps[fs::relative(entry.path(), root).string()] = {
        int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, info.st_ino};
  }
  return stamps;
}

// The number a run's summary gives of the pieces it drew.
int Drawn(const ProcessResult& run) {
  // Takes the last " drawn" and walks back over the digits before it, so "14 drawn" gives 14.
  // Without the word or a number it gives -1, which cannot pass for a run that drew nothing.
  const std::size_t word = run.err.rfind(" drawn");
  if (word == std::string::npos) return -1;
  std::size_t digits = word;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(run.err[digits - 1]))) --digits;
  return digits == word ? -1 : std::stoi(run.err.substr(digits, word - digits));
}

// A player as ./build.sh web makes one, as far as the site looks at it.
void FakePlayer(const fs::path& dir) {
  fs::create_directories(dir);
  for (const char* file : {"index.html", "page.js", "tessera.js", "tessera.wasm", "tessera.data"}) {
    // The text differs from file to file, so a copy put under the wrong name would show when its
    // bytes are compared.
    WriteFile(dir / file, std::string("player file ") + file);
  }
}

TEST(Site, TheGalleryAsPagesWhosePicturesAreWhatRenderDraws) {
  TempDir dir;
  FakePlayer(dir / "player");
  const ProcessResult site =
      Site({"--player", (dir / "player").string(), (dir / "site").string(), SOURCE_DIR "/gallery"});
  ASSERT_EQ(site.exitCode, 0) << site.err;
  const ProcessResult render = RunProcess(
      {TESSERA_BINARY, "--render", (dir / "pictures").string() + "/", SOURCE_DIR "/gallery"},
      dir.Path());
  ASSERT_EQ(render.exitCode, 0) << render.err;

  const auto pages = Tree(dir / "site");
  std::size_t pictures = 0;
  // The loop follows the pictures --render made, not the site's files, so a picture the site
  // failed to make is reported as missing.
  for (const auto& entry : fs::recursive_directory_iterator(dir / "pictures")) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), dir / "pictures").string();
    ++pictures;
    ASSERT_TRUE(pages.count(relative)) << relative;
    EXPECT_TRUE(pages.at(relative) == ReadFile(entry.path())) << relative;
    // The thumbnail: the top 4:3 of the picture, a quarter as wide, each pixel a 4 x 4 box.
    const std::string stem = relative.substr(0, relative.size() - 4);
    uint32_t width = 0, height = 0, thumbWidth = 0, thumbHeight = 0;
    ASSERT_TRUE(PngSize(ReadFile(entry.path()), width, height));
    ASSERT_TRUE(PngSize(pages.at(stem + ".t.png"), thumbWidth, thumbHeight)) << stem;
    EXPECT_EQ(thumbWidth, width / 4);
    // The height is cut to three quarters of the width before the division by four. For a width of
    // 640, a height of 400 gives 100, while a height of 2000 is cut to 480 and gives 120.
    EXPECT_EQ(thumbHeight, std::min(height, width * 3 / 4) / 4);
    const std::vector<uint8_t> whole = ReadPngRgb(entry.path().string());
    const std::vector<uint8_t> thumb = ReadPngRgb((dir / "site" / (stem + ".t.png")).string());
    // The first, middle and last pixels are enough to catch a shifted origin, a wrong scale or a
    // wrong row length.
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0},
                               {thumbWidth / 2, thumbHeight / 2},
                               {thumbWidth - 1, thumbHeight - 1}}) {
      unsigned sum = 0;
      for (uint32_t dy = 0; dy < 4; ++dy) {
        // Three bytes make a pixel, and only the first channel is summed over the 16 source
        // pixels.
        for (uint32_t dx = 0; dx < 4; ++dx) sum += whole[((y * 4 + dy) * width + x * 4 + dx) * 3];
      }
      // Adding 8 rounds to the nearest value instead of down: a sum of 1000 is 62.5 on average and
      // must give 63.
      EXPECT_EQ(thumb[(y * thumbWidth + x) * 3], (sum + 8) / 16) << stem << " at " << x << "," << y;
    }
    // Its page, its bytes for the player, and its row in its folder's index.
    EXPECT_TRUE(pages.count(stem + ".html")) << stem;
    // Pieces inside the archive have no file of their own in the gallery folder, so the empty path
    // skips the comparison of bytes for them.
    const fs::path original =
        stem.starts_with("WUG-1226.ZIP") ? fs::path() : fs::path(SOURCE_DIR "/gallery") / stem;
    if (!original.empty()) {
      EXPECT_TRUE(pages.at(stem) == ReadFile(original)) << stem;
    }
    const fs::path folder = fs::path(stem).parent_path();
    const std::string index = pages.at((folder / "index.html").string());
    EXPECT_NE(index.find("src=\"" + fs::path(stem).filename().string() + ".t.png\""),
              std::string::npos)
        << stem;
  }
  // Keeps the loop above from passing because it found little or nothing to check.
  EXPECT_GE(pictures, 14u);
  EXPECT_GT(ExpectLinksResolve(dir / "site"), pictures * 4);
  // The player, once, and its "play" on every piece's page.
  EXPECT_EQ(pages.at("_player/tessera.data"), "player file tessera.data");
  EXPECT_NE(pages.at("WUG-1226.ZIP/NEON.ANS.html").find("_player/index.html?play="),
            std::string::npos);
  // The SAUCE columns of the gallery's pieces.
  const std::string top = pages.at("index.html");
  for (const char* text : {"neon nights", "h4lcyon", "<td>wug</td>", "2026-12-22", "ANSi"}) {
    EXPECT_NE(top.find(text), std::string::npos) << text;
  }
}

TEST(Site, HostileNamesAndSauceTextStayText) {
  TempDir dir;
  fs::create_directories(dir / "in" / "deep");
  std::string record = SauceRecord("<script>alert(1)</script>", "a&b \"q\" 'r'");
  // Six bytes replace six, so the record keeps its length and the fields after the group stay at
  // their offsets.
  record.replace(62, 6, "\x8E<i>gr");  // the group, with a code page 437 letter
  // In a SAUCE record, data type 1 with file type 1 marks character art of the ANSi kind.
  record[94] = 1;
  record[95] = 1;
  record[104] = 2;  // two comment lines
  // Each SAUCE comment line is exactly 64 bytes: the first text is 20 characters plus 44 spaces,
  // the second 9 plus 55. A wrong length would move the block's start away from where the record's
  // line count puts it.
  const std::string comments = "COMNT" + std::string("</pre><b>comment</b>").append(44, ' ') +
                               std::string("\x8E\x9A second").append(55, ' ');
  const std::string art = "\x1b[1;31mhostile\r\n\x1a" + comments + record;
  // Beyond markup and URL characters, the list holds names that clash: index.html with the
  // folder's own index, and X.ANS.html with the page of x.ans where case is ignored. The x.ans.png
  // written below clashes with the picture of x.ans.
  const std::vector<std::string> names = {"<b>x&amp;.ans", "a b#c?d.ans", "100%.ans",
                                          "\x8E\x9A.ans",  "index.html",  "x.ans",
                                          "X.ANS.html"};
  for (const std::string& name : names) WriteFile(dir / "in" / name, art);
  WriteFile(dir / "in" / "x.ans.png", art);
  WriteFile(dir / "in" / "deep" / "quote\".ans", art);
  WriteArchive(dir / "in" / "pack.zip", "zip",
               {{"../escape.ans", art}, {"inner/../../up.ans", art}, {"ok/piece.ans", art}});
  // A --player folder that holds no player: the site is made without "play", and says so.
  const ProcessResult site =
      Site({"--player", (dir / "in").string(), (dir / "site").string(), (dir / "in").string()});
  ASSERT_EQ(site.exitCode, 0) << site.err;
  EXPECT_NE(site.err.find("no play view"), std::string::npos) << site.err;

  // Nothing written beside the site, whatever the members' paths say.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    const std::string relative = fs::relative(entry.path(), dir.Path()).string();
    EXPECT_TRUE(relative.starts_with("in") || relative.starts_with("site")) << relative;
  }
  const auto files = Tree(dir / "site");
  std::size_t pages = 0;
  for (const auto& [relative, bytes] : files) {
    if (!relative.ends_with(".html") || relative == "index.html" ||
        relative.ends_with("/index.html"))
      continue;
    // A copied piece may itself end in .html and holds its raw tags by right. Only a file with a
    // picture of the same stem is a page made for a piece.
    if (files.count(relative.substr(0, relative.size() - 5) + ".png") == 0) continue;
    ++pages;
    EXPECT_EQ(bytes.find("<script>alert"), std::string::npos) << relative;
    EXPECT_EQ(bytes.find("<b>"), std::string::npos) << relative;
    EXPECT_EQ(bytes.find("<i>"), std::string::npos) << relative;
    for (const char* text :
         {"&lt;script&gt;alert(1)&lt;/script&gt;", "a&amp;b &quot;q&quot; &#39;r&#39;",
          "Ä&lt;i&gt;gr", "&lt;/pre&gt;&lt;b&gt;comment&lt;/b&gt;", "ÄÜ second"}) {
      EXPECT_NE(bytes.find(text), std::string::npos) << relative << ": " << text;
    }
  }
  // The five beyond the list are x.ans.png, the quoted name in the subfolder and the three archive
  // members, so 12 in all. Members with ".." in their paths still get pages.
  EXPECT_EQ(pages, names.size() + 5);
  const std::string index = files.at("index.html");
  // The "&amp;" in this name is five literal characters and must not be taken for an escape
  // already made, so its ampersand and semicolon are both encoded.
  EXPECT_NE(index.find("href=\"%3Cb%3Ex%26amp%3B.ans.html\""), std::string::npos);
  EXPECT_NE(index.find("href=\"a%20b%23c%3Fd.ans.html\""), std::string::npos);
  EXPECT_NE(index.find("href=\"100%25.ans.html\""), std::string::npos);
  EXPECT_NE(index.find(">ÄÜ.ans<"), std::string::npos);
  // A piece named index.html and names that would share files take names of their own.
  EXPECT_TRUE(files.count("index~2.html.html")) << index;
  EXPECT_TRUE(files.count("x~2.ans.png") || files.count("X~2.ANS.html.png"));
  EXPECT_GT(ExpectLinksResolve(dir / "site"), 0u);
}

TEST(Site, ASecondRunRewritesNothingAndAChangedPieceIsDrawnAgain) {
  TempDir dir;
  fs::copy(SOURCE_DIR "/gallery", dir / "in", fs::copy_options::recursive);
  ASSERT_EQ(Drawn(Site({(dir / "site").string(), (dir / "in").string()})), 14);
  const auto before = Stamps(dir / "site");
  const ProcessResult again = Site({(dir / "site").string(), (dir / "in").string()});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Drawn(again), 0);
  // The stamps cover the state folder too, so a run with nothing to do must leave even its own
  // records untouched.
  EXPECT_EQ(Stamps(dir / "site"), before);

  // Touched: read again, not drawn. Changed: drawn, and only it.
  fs::last_write_time(dir / "in" / "NEON.ANS", fs::file_time_type::clock::now());
  EXPECT_EQ(Drawn(Site({(dir / "site").string(), (dir / "in").string()})), 0);
  const std::string towerPicture = ReadFile(dir / "site" / "TOWER.ANS.png");
  WriteFile(dir / "in" / "TOWER.ANS", "\x1b[1;32mgreen now\r\n");
  const ProcessResult changed = Site({(dir / "site").string(), (dir / "in").string()});
  EXPECT_EQ(Drawn(changed), 1) << changed.err;
  EXPECT_NE(ReadFile(dir / "site" / "TOWER.ANS.png"), towerPicture);
  // A picture gone is drawn again; a piece gone takes its files with it.
  fs::remove(dir / "site" / "NEON.ANS.t.png");
  fs::remove(dir / "in" / "DESCENT.ANS");
  // The one piece drawn is NEON.ANS, whose thumbnail is missing. Dropping DESCENT.ANS costs no
  // drawing.
  EXPECT_EQ(Drawn(Site({(dir / "site").string(), (dir / "in").string()})), 1);
  EXPECT_TRUE(fs::exists(dir / "site" / "NEON.ANS.t.png"));
  for (const char* gone :
       {"DESCENT.ANS", "DESCENT.ANS.png", "DESCENT.ANS.html", "DESCENT.ANS.t.png"}) {
    EXPECT_FALSE(fs::exists(dir / "site" / gone)) << gone;
  }
}

TEST(Site, SharesThenALastRunMakeWhatOneRunMakes) {
  TempDir dir;
  FakePlayer(dir / "player");
  const std::string player = (dir / "player").string();
  ASSERT_EQ(Site({"--player", player, (dir / "whole").string(), SOURCE_DIR "/gallery"}).exitCode,
            0);
  int drawn = 0;
  // The shares run out of order, so none can lean on an earlier one having gone first.
  for (const char* shard : {"2/3", "1/3", "3/3"}) {
    const ProcessResult run =
        Site({"--shard", shard, (dir / "shared").string(), SOURCE_DIR "/gallery"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    drawn += Drawn(run);
  }
  // The sum shows that the shares divide the gallery: a piece drawn twice would push it over 14,
  // and one left out would leave it short.
  EXPECT_EQ(drawn, 14);
  EXPECT_FALSE(fs::exists(dir / "shared" / "index.html"));
  const ProcessResult last =
      Site({"--player", player, (dir / "shared").string(), SOURCE_DIR "/gallery"});
  ASSERT_EQ(last.exitCode, 0) << last.err;
  // The shares ran without --player, yet the result must equal the whole site. The last run
  // therefore has to bring in the player and its links without drawing a picture again.
  EXPECT_EQ(Drawn(last), 0);
  EXPECT_TRUE(Tree(dir / "shared") == Tree(dir / "whole"));
  // The tree comparison leaves out the state folder, so the manifest is compared on its own.
  EXPECT_EQ(ReadFile(dir / "shared" / ".tessera-site" / "manifest"),
            ReadFile(dir / "whole" / ".tessera-site" / "manifest"));
}

TEST(Site, LinksPlantedInTheSiteAreReplacedOrRefusedNeverFollowed) {
  TempDir dir;
  WriteFile(dir / "outside.png", "keep me");
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "site");
  fs::create_symlink(dir / "outside.png", dir / "site" / "NEON.ANS.png");
  fs::create_symlink(dir / "elsewhere", dir / "site" / "OLDSKOOL");
  const ProcessResult site = Site({(dir / "site").string(), SOURCE_DIR "/gallery"});
  // A refused folder makes the run end with 1, but the remaining pieces are still made, as the
  // checks on NEON.ANS below need.
  EXPECT_EQ(site.exitCode, 1);
  EXPECT_NE(site.err.find("OLDSKOOL: a link or not a folder"), std::string::npos) << site.err;
  EXPECT_EQ(ReadFile(dir / "outside.png"), "keep me");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_FALSE(fs::is_symlink(dir / "site" / "NEON.ANS.png"));
  // The archive holds the same piece, so its picture serves as the reference for what replaced the
  // link.
  EXPECT_TRUE(ReadFile(dir / "site" / "NEON.ANS.png") ==
              ReadFile(dir / "site" / "WUG-1226.ZIP" / "NEON.ANS.png"));
}

TEST(Site, AFolderOfMoreThanAPageIsSplitByName) {
  TempDir dir;
  constexpr int kPieces = 2003;
  fs::create_directories(dir / "in");
  for (int i = 0; i < kPieces; ++i) {
    char name[16];
    // Four padded digits make the order by name the same as the order by number, which the checks
    // on the split rely on.
    std::snprintf(name, sizeof name, "P%04d.ANS", i);
    WriteFile(dir / "in" / name, std::string("\x1b[1;3") + char('1' + i % 7) + "mpiece\r\n");
  }
  const ProcessResult site = Site({(dir / "site").string(), (dir / "in").string()});
  ASSERT_EQ(site.exitCode, 0) << site.err;
  const std::string first = ReadFile(dir / "site" / "index.html");
  const std::string second = ReadFile(dir / "site" / "index-2.html");
  const auto rows = [](const std::string& page) {
    std::size_t count = 0;
    // Header cells do not match "<tr><td", so only rows of data are counted. The step past each
    // match keeps the search from finding it again.
    for (std::size_t at = 0; (at = page.find("<tr><td", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  EXPECT_EQ(rows(first), 2000u);
  // Pieces 0 to 1999 fill the first part, which leaves 2000, 2001 and 2002 for the second.
  EXPECT_EQ(rows(second), std::size_t(kPieces - 2000));
  EXPECT_NE(first.find("P1999.ANS.html"), std::string::npos);
  EXPECT_EQ(first.find("P2000.ANS.html\""), std::string::npos);
  EXPECT_NE(second.find("P2002.ANS.html"), std::string::npos);
  EXPECT_NE(first.find("href=\"index-2.html\""), std::string::npos);
  // Moves run across the split; each piece's folder link is the part that lists it.
  const std::string edge = ReadFile(dir / "site" / "P2000.ANS.html");
  EXPECT_NE(edge.find("id=\"prev\" rel=\"prev\" href=\"P1999.ANS.html\""), std::string::npos);
  EXPECT_NE(edge.find("id=\"up\" href=\"index-2.html\""), std::string::npos);
}

TEST(Site, CtrlCEndsTheRunWithItsScratchGoneAndNoIndexWritten) {
  TempDir dir;
  fs::create_directories(dir / "in");
  std::string deep;
  for (int row = 0; row < 1000; ++row)
    deep += "\x1b[1;3" + std::to_string(1 + row % 7) + "m" + std::string(79, char(0xDB)) + "\r\n";
  // Six hundred pieces of a thousand full rows keep the program drawing long enough for the signal
  // to land in the middle of the run.
  for (int i = 0; i < 600; ++i) WriteFile(dir / "in" / ("P" + std::to_string(i) + ".ANS"), deep);
  // The test forks by hand because it needs the process id while the program is still running.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string out = (dir / "site").string();
    const std::string in = (dir / "in").string();
    execl(TESSERA_BINARY, TESSERA_BINARY, "--site", out.c_str(), in.c_str(), nullptr);
    // Reached only if execl fails. _exit ends the child at once, without running destructors or
    // going on with the tests as a second copy of the runner.
    _exit(127);
  }
  // Once the first picture is in place, the run is drawing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The deadline keeps a program that never draws from hanging the test.
  while (!fs::exists(dir / "site" / "P0.ANS.png") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by its own handler";
  // 130 is the shell's convention for an interrupt: 128 plus SIGINT's number, 2.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(dir / "site" / "index.html"));
  // The state folder itself may stay. Only entries whose names begin with "work-" count as
  // scratch.
  for (const auto& entry : fs::directory_iterator(dir / "site" / ".tessera-site"))
    EXPECT_EQ(entry.path().filename().string().rfind("work-", 0), std::string::npos)
        << entry.path() << " left behind";
  // A run again finishes the site.
  const ProcessResult again = Site({(dir / "site").string(), (dir / "in").string()});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(fs::exists(dir / "site" / "P599.ANS.png"));
}

TEST(Site, CommandLinesItRefuses) {
  // The share cases are a K below 1, a K above N, text after the number and a missing N.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"out"}, "needs an output folder and at least one input"},
      {{"--shard", "0/2", "out", "in"}, "--shard takes K/N"},
      {{"--shard", "3/2", "out", "in"}, "--shard takes K/N"},
      {{"--shard", "1/2x", "out", "in"}, "--shard takes K/N"},
      {{"--shard", "1", "out", "in"}, "--shard takes K/N"},
      {{"--frobnicate", "out", "in"}, "unknown --site option --frobnicate"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = Site(c.args);
    // Exit code 2 keeps a bad command line apart from a run that started and met trouble, which
    // ends with 1.
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  const ProcessResult help = Site({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Help that was asked for goes to standard output, while the refusals above are looked for in
  // the error text.
  for (const char* option : {"--shard K/N", "--player DIR", "--title TEXT"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
