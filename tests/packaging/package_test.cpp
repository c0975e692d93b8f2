// The Debian package as CPack makes it from this build: its control fields, its contents, the
// manual pages against the programs' own --help, and the programs run from the unpacked tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/launcher/launcher.h"
#include "render/render.h"
#include "site/site.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The package is made once per test run by the CTest fixture package_make (tests/package.cmake)
// into PACKAGE_DIR; each test program unpacks it afresh.
class Package : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (FindInPath("dpkg-deb").empty()) return;
    dir_ = new TempDir;
    if (fs::is_directory(PACKAGE_DIR)) {
      for (const auto& entry : fs::directory_iterator(PACKAGE_DIR)) {
        if (entry.path().extension() == ".deb") deb_ = new fs::path(entry.path());
      }
    }
    if (deb_ == nullptr) return;
    RunProcess({FindInPath("dpkg-deb"), "-x", deb_->string(), (*dir_ / "root").string()});
  }
  static void TearDownTestSuite() {
    delete deb_;
    delete dir_;
    deb_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    REQUIRE_TOOL("dpkg-deb");
    ASSERT_NE(deb_, nullptr) << "no package in " << PACKAGE_DIR
                             << "; ctest makes it first (the test package_make)";
  }

  // Asked for a single field, dpkg-deb prints the bare value and a newline, which is why the
  // expected values end in "\n".
  static std::string Field(const std::string& name) {
    return RunProcess({FindInPath("dpkg-deb"), "-f", deb_->string(), name}).out;
  }
  static fs::path Root() { return *dir_ / "root"; }
  static std::string Program(const std::string& name) {
    return (Root() / "usr/bin" / name).string();
  }
  // Decompresses to standard output, so the tree stays as unpacked. A page that is absent comes
  // back as an empty string, which callers have to check for.
  static std::string ManPage(const std::string& name) {
    return RunProcess({FindInPath("gzip"), "-dc",
                       (Root() / "usr/share/man/man1" / (name + ".1.gz")).string()})
        .out;
  }

  // These are static because GoogleTest makes a new fixture object for each test, and
  // SetUpTestSuite runs without one.
  static TempDir* dir_;
  static fs::path* deb_;
};

TempDir* Package::dir_ = nullptr;
fs::path* Package::deb_ = nullptr;

TEST_F(Package, StatesItsNameVersionAndDependencies) {
  EXPECT_EQ(Field("Package"), "tessera\n");
  EXPECT_EQ(Field("Version"), "2.0-1\n");
  const std::string depends = Field("Depends");
  for (const char* library : {"libsdl2-2.0-0", "libadplug", "zlib1g", "libc6"}) {
    // A substring is enough here, so "libadplug" also matches a package name with a version
    // suffix.
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  }
  // Each package once, with one minimum version.
  std::set<std::string> names;
  std::istringstream entries(depends);
  // In "libc6 (>= 2.34), zlib1g" the comma splits the entries, and reading one word skips the
  // leading space and stops before the version, leaving "libc6" and "zlib1g".
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream words(entry);
    std::string name;
    words >> name;
    EXPECT_TRUE(names.insert(name).second) << name << " twice in " << depends;
  }
  EXPECT_GE(names.size(), 4u) << depends;
  EXPECT_FALSE(Field("Description").empty());
}

TEST_F(Package, HoldsBothProgramsTheGalleryTheManualPagesAndTheDesktopEntry) {
  for (const char* path :
       {"usr/bin/tessera", "usr/bin/enlist", "usr/lib/tessera/modules/tessera-sdl.so",
        "usr/lib/tessera/modules/tessera-archive.so", "usr/lib/tessera/modules/tessera-fm.so",
        "usr/share/man/man1/tessera.1.gz", "usr/share/man/man1/enlist.1.gz",
        "usr/share/applications/tessera.desktop",
        "usr/share/icons/hicolor/scalable/apps/tessera.svg", "usr/share/mime/packages/tessera.xml",
        "usr/share/doc/tessera/copyright", "usr/share/doc/tessera/changelog.Debian.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / path)) << path;
  }
  // The whole gallery, as the source tree holds it.
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / "gallery")) {
    const fs::path relative = fs::relative(entry.path(), fs::path(SOURCE_DIR) / "gallery");
    EXPECT_TRUE(fs::exists(Root() / "usr/share/tessera/gallery" / relative)) << relative;
  }
  // The desktop entry starts the window front end, which closes at the end as a desktop's
  // programs do, for the ANSI art types (the package's own and shared-mime-info's .NFO).
  const std::string entry = ReadFile(Root() / "usr/share/applications/tessera.desktop");
  EXPECT_NE(entry.find("\nExec=tessera --window --close-at-end %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=text/x-ansi;text/x-nfo;\n"), std::string::npos) << entry;
  EXPECT_NE(ReadFile(Root() / "usr/share/mime/packages/tessera.xml")
                .find("<mime-type type=\"text/x-ansi\">"),
            std::string::npos);
  EXPECT_NE(entry.find("\nIcon=tessera\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos) << entry;
  const std::string icon = ReadFile(Root() / "usr/share/icons/hicolor/scalable/apps/tessera.svg");
  EXPECT_NE(icon.find("<svg"), std::string::npos);
}

// The copyright file in Debian's machine-readable form: the project's licence and the font's
// source by reference to the system's copies of the licences, not the GPL's full text.
TEST_F(Package, CopyrightNamesTheLicencesByReference) {
  const std::string copyright = ReadFile(Root() / "usr/share/doc/tessera/copyright");
  EXPECT_TRUE(
      copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/\n"))
      << copyright;
  for (const char* words : {"\nFiles: *\n", "\nLicense: GPL-2+\n", "GNU Unifont",
                            "/usr/share/common-licenses/GPL-2", "AdPlug (LGPL-2.1+)"}) {
    EXPECT_NE(copyright.find(words), std::string::npos) << words;
  }
  EXPECT_EQ(copyright.find("TERMS AND CONDITIONS"), std::string::npos);
  EXPECT_EQ(copyright.find("@MAINTAINER@"), std::string::npos);
  EXPECT_EQ(Field("Maintainer").find("localhost"), std::string::npos) << Field("Maintainer");
}

// lintian, when the machine has it (CI installs it), finds neither errors nor warnings at its
// most pedantic; the tags that cannot apply are overridden in the package, each with why.
TEST_F(Package, LintianFindsNoErrorsOrWarnings) {
  if (FindInPath("lintian").empty()) GTEST_SKIP() << "lintian is not installed";
  const ProcessResult lintian = RunProcess(
      {FindInPath("lintian"), "--pedantic", "--fail-on", "error,warning", deb_->string()});
  EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
  std::istringstream lines(lintian.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
  }
  // No maintainer scripts at all: the window's module is the programs' own, not ldconfig's.
  const ProcessResult control =
      RunProcess({FindInPath("dpkg-deb"), "--ctrl-tarfile", deb_->string()});
  EXPECT_EQ(control.out.find("postinst"), std::string::npos);
  EXPECT_EQ(control.out.find("postrm"), std::string::npos);
}

// The browser's rows as the unpacked tessera shows them over an installed folder or pack.
std::string BrowserRows(const fs::path& root, const std::string& installed) {
  TempDir work;
  const ProcessResult run =
      RunHeadless((root / "usr/bin/tessera").string(), "+60 dump:browser.dump Esc +400",
                  work.Path(), {(root / installed).string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string page = ReadFile(work / "browser.dump");
  std::string rows;
  for (int row = 15; row <= 21; ++row) rows += PageText(page, row) + "\n";
  return rows;
}

// The loudest sample of a 16-bit WAV file's data chunk.
int WavPeak(const fs::path& path) {
  const std::string wav = ReadFile(path);
  const size_t data = wav.find("data");
  int peak = 0;
  for (size_t at = data == std::string::npos ? wav.size() : data + 8; at + 1 < wav.size();
       at += 2) {
    const auto sample = int16_t(uint16_t(uint8_t(wav[at])) | uint16_t(uint8_t(wav[at + 1]) << 8));
    peak = std::max(peak, std::abs(int(sample)));
  }
  return peak;
}

TEST_F(Package, TheUnpackedProgramsRun) {
  for (const char* name : {"tessera", "enlist"}) {
    const ProcessResult version = RunProcess({Program(name), "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string(name) + " 2.0\n");
  }
  // tessera opens the installed gallery headless: the browser lists its pieces.
  const std::string rows = BrowserRows(Root(), "usr/share/tessera/gallery");
  EXPECT_NE(rows.find("TOWER.ANS"), std::string::npos) << rows;
  EXPECT_NE(rows.find("the tower of wug"), std::string::npos) << rows;
}

// The programs link neither libarchive nor AdPlug: their modules do, and the unpacked tessera
// loads them from beside itself to browse the gallery's pack and to play its music.
TEST_F(Package, ThePackReaderAndTheFmLibraryAreModulesOfTheirOwn) {
  REQUIRE_TOOL("readelf");
  const auto needed = [](const fs::path& binary) {
    return RunProcess({FindInPath("readelf"), "-d", binary.string()}).out;
  };
  for (const char* name : {"tessera", "enlist"}) {
    const std::string linked = needed(Program(name));
    EXPECT_NE(linked.find("libc.so"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libarchive"), std::string::npos) << name << ":\n" << linked;
    EXPECT_EQ(linked.find("libadplug"), std::string::npos) << name << ":\n" << linked;
  }
  const std::string archive = needed(Root() / "usr/lib/tessera/modules/tessera-archive.so");
  EXPECT_NE(archive.find("libarchive.so"), std::string::npos) << archive;
  const std::string fm = needed(Root() / "usr/lib/tessera/modules/tessera-fm.so");
  EXPECT_NE(fm.find("libadplug"), std::string::npos) << fm;
  const std::string rows = BrowserRows(Root(), "usr/share/tessera/gallery/WUG-1226.ZIP");
  EXPECT_NE(rows.find("NIGHTFAL.ANS"), std::string::npos) << rows;

  TempDir work;
  const ProcessResult run =
      RunProcess({Program("tessera"), "--headless", "--max-frames", "400", "--wav", "sound.wav",
                  (Root() / "usr/share/tessera/gallery/NEON.ANS").string()},
                 work.Path());
  EXPECT_EQ(run.err.find("no AdLib music"), std::string::npos) << run.err;
  EXPECT_GT(WavPeak(work / "sound.wav"), 0) << "the music is silent";
}

// Each manual page has its sections and names every option the program's --help lists.
TEST_F(Package, ManualPagesCoverTheOptionsTheProgramsList) {
  const std::string readme = ReadFile(fs::path(SOURCE_DIR) / "README.md");
  for (const char* name : {"tessera", "enlist"}) {
    const std::string page = ManPage(name);
    ASSERT_FALSE(page.empty()) << name;
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH HOST OPTIONS", ".SH KEYS",
                                ".SH FILES", ".SH EXIT STATUS", ".SH EXAMPLES"}) {
      EXPECT_NE(page.find(section), std::string::npos) << name << ": " << section;
    }
    // Every option of the tables the parsers walk and --help prints.
    std::vector<std::string> options = host::LaunchOptionNames();
    if (std::string(name) == "tessera") {
      const std::vector<std::string> render = host::RenderOptionNames();
      options.insert(options.end(), render.begin(), render.end());
      const std::vector<std::string> site = site::SiteOptionNames();
      options.insert(options.end(), site.begin(), site.end());
    }
    ASSERT_FALSE(options.empty());
    for (const std::string& option : options) {
      std::string roff;
      for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(page.find(roff), std::string::npos) << name << "(1) lacks " << option;
      EXPECT_NE(readme.find("`" + option), std::string::npos) << "README.md lacks " << option;
    }
  }
  EXPECT_NE(ManPage("enlist").find("wug.app"), std::string::npos);
}

}  // namespace
