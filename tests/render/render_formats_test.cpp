// tessera --render on the formats stored as cells: fixtures written here, drawn, and compared
// pixel by pixel with a model of the format and, where Debian's ansilove is installed, with
// its pictures of the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/renderer.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The comparison with ansilove depends on an executable at exactly this path. Without one it is
// skipped silently and the models alone judge the pictures.
constexpr const char* kAnsilove = "/usr/bin/ansilove";
// Width of a cell in dots. One font byte is one line of a glyph, so the eight dots are its eight
// bits.
constexpr int kDots = 8;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The VGA's 16 colours, as the adapter's DAC holds them at start.
std::array<Rgb, 16> VgaColours() {
  // No program runs on this machine, so the captured frame still carries the colours it starts
  // with. The expected colours thus come through the same conversion to 8 bits as any other
  // captured frame.
  pc::Machine machine;
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  const pc::Colours colours = pc::FrameColours(frame);
  std::array<Rgb, 16> vga{};
  for (std::size_t c = 0; c < vga.size(); ++c) vga[c] = {colours[c].r, colours[c].g, colours[c].b};
  return vga;
}
// Filled during static initialisation, before any test runs. Model takes it as the default of its
// colours, so a Model has to be built inside a test or a function called from one.
const std::array<Rgb, 16> kVga = VgaColours();

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  // Three bytes a pixel, rows from the top down with no padding between them. At() checks no
  // bounds, so callers compare the picture's size with what they expect before they walk its
  // pixels.
  std::vector<uint8_t> rgb;
  Rgb At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Picture ReadPicture(const fs::path& path) {
  Picture picture;
  // The size is read apart from the pixels. The check is EXPECT and not ASSERT because ASSERT can
  // only be used in a function that returns nothing.
  EXPECT_TRUE(PngSize(ReadFile(path), picture.width, picture.height)) << path;
  picture.rgb = ReadPngRgb(path.string());
  return picture;
}

// The colour type byte of a PNG's header: 3 for a palette, 2 for RGB.
int ColourType(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  // The byte follows the signature (8), the chunk's length and type (8), width and height (8) and
  // the bit depth (1), hence index 25. A file too short to hold it gives -1, which matches no
  // colour type.
  return bytes.size() > 25 ? uint8_t(bytes[25]) : -1;
}

// Keeps the low 8 bits of each value. Building from a list lets zero bytes through, where a string
// literal turned into a std::string would end at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += char(v);
  return out;
}

// Low byte first: 80 becomes 50h 00h.
std::string Word(int value) {
  return Bytes({value & 0xFF, (value >> 8) & 0xFF});
}

// High byte first, the order of a TundraDraw position: 5 becomes 00 00 00 05.
std::string Big32(uint32_t value) {
  return Bytes(
      {int(value >> 24), int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)});
}

// Cells of blocks, half blocks and shades, in every foreground on every background.
constexpr uint8_t kGlyphs[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, 0x20};
std::string Cells(int count, int attributes = 256) {
  std::string cells;
  for (int i = 0; i < count; ++i) {
    cells += char(kGlyphs[i % std::size(kGlyphs)]);
    // The step of 7 has no factor in common with 128 or 256, so the attributes run through all
    // values before repeating, and i / 80 shifts the pattern by one every 80 cells. Cell 80 gets
    // glyph 20h and attribute 561 % 256 = 31h. With 128 attributes bit 7 stays clear, so blinking
    // does not come into it.
    cells += char((i * 7 + i / 80) % attributes);
  }
  return cells;
}

// A font whose glyphs are patterns of their own: every glyph differs from the programs'.
std::string Font(int height, int glyphs, int seed) {
  // Glyph after glyph, one byte a line from the top, which is how ExpectModel indexes it. The same
  // seed gives the same font, so a failure can be repeated.
  std::string font;
  uint32_t state = uint32_t(seed) * 2654435761u + 1;
  for (int i = 0; i < height * glyphs; ++i) {
    state = state * 1103515245u + 12345u;
    // The middle bits are taken because the lowest bits of such a generator repeat after a few
    // steps.
    font += char(state >> 16);
  }
  return font;
}

// 16 colours of 6 bits each, none of them the VGA's.
std::string Palette6(int seed) {
  std::string palette;
  for (int c = 0; c < 16; ++c) {
    // The mask keeps each component within 0 to 63. With seed 3, colour 0 is 3, 66 & 63 = 2, and
    // 15.
    palette += char((c * 4 + seed) & 63);
    palette += char((63 - c * 3 + seed) & 63);
    palette += char((c * 11 + seed * 5) & 63);
  }
  return palette;
}

Rgb FromDac(const std::string& palette, int index) {
  // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 0 stays 0 and 63 becomes
  // 255. The components 3, 2, 15 become 12, 8, 60.
  const auto expand = [](uint8_t v) { return uint8_t(v << 2 | v >> 4); };
  return {expand(uint8_t(palette[index * 3])), expand(uint8_t(palette[index * 3 + 1])),
          expand(uint8_t(palette[index * 3 + 2]))};
}

std::string XBinHeader(int columns, int rows, int height, int flags) {
  // The flags say what follows the header: bit 0 a palette, bit 1 a font, in that order and before
  // the cells. Bit 2 marks compressed cells, bit 3 iCE colours, bit 4 a font of 512 glyphs.
  return "XBIN\x1a" + Word(columns) + Word(rows) + Bytes({height, flags});
}

// Cells in stretches of one character, of one attribute, of one cell, and of neither, so
// that their XBin runs are of every kind.
std::string RunCells(int count) {
  std::string cells;
  for (int stretch = 0; int(cells.size()) < count * 2; ++stretch) {
    // Lengths go round from 1 to 9, as the run lengths in Compress do, so run n there covers
    // exactly stretch n here. If only one of the two cycles changed, runs would straddle stretches
    // and many would fall back to the plain kind.
    const int length = 1 + stretch % 9;
    for (int i = 0; i < length; ++i) {
      const int kind = stretch % 4;
      const uint8_t glyph =
          kGlyphs[(kind == 1 || kind == 3 ? stretch : stretch + i) % std::size(kGlyphs)];
      // Stretch 5 is of kind 1 and has 6 cells: glyph B0h throughout, with attributes 25, 28 and
      // so on up to 40. The modulus keeps bit 7 clear, since the fixture that uses these cells has
      // no iCE colours.
      const int attribute = (kind == 2 || kind == 3 ? stretch * 5 : stretch * 5 + i * 3) % 128;
      cells += char(glyph);
      cells += char(attribute);
    }
  }
  // The last stretch may run past the count, so the surplus is cut off.
  return cells.substr(0, std::size_t(count) * 2);
}

// XBin runs over the cells, each run of the kind its cells allow.
std::string Compress(const std::string& cells) {
  std::string out;
  const std::size_t count = cells.size() / 2;
  for (std::size_t i = 0, run = 0; i < count; ++run) {
    const std::size_t length = std::min<std::size_t>(count - i, 1 + run % 9);
    const char* at = cells.data() + i * 2;
    // Both flags stay true for a run of one cell, which is therefore stored as kind 3, whatever
    // kind of stretch it came from.
    bool sameCode = true;
    bool sameAttribute = true;
    for (std::size_t j = 1; j < length; ++j) {
      sameCode = sameCode && at[j * 2] == at[0];
      sameAttribute = sameAttribute && at[j * 2 + 1] == at[1];
    }
    const int kind = sameCode && sameAttribute ? 3 : sameCode ? 1 : sameAttribute ? 2 : 0;
    // The kind sits in the top two bits and the length less one in the lower six: six cells of one
    // character give 45h. The format allows 64 cells a run; here there are at most 9.
    out += char(kind << 6 | int(length - 1));
    if (kind == 0) out.append(at, length * 2);
    // The shared byte comes first and the changing ones follow: one character and then the
    // attributes here, one attribute and then the characters for kind 2. A run of n cells takes n
    // + 2 bytes in place of 2n + 1.
    if (kind == 1) {
      out += at[0];
      for (std::size_t j = 0; j < length; ++j) out += at[j * 2 + 1];
    }
    if (kind == 2) {
      out += at[1];
      for (std::size_t j = 0; j < length; ++j) out += at[j * 2];
    }
    if (kind == 3) out.append(at, 2);
    i += length;
  }
  return out;
}

// What a piece should look like: its cells, font and colours.
struct Model {
  int columns = 80;
  int rows = 0;
  // Pairs of character and attribute, row after row, uncompressed even where the file stores them
  // packed.
  std::string cells;
  std::string font;  // empty: only full and empty glyphs are checked
  int glyphHeight = 16;
  std::array<Rgb, 16> colours = kVga;
  bool ice = false;
  // Attribute bit 3 then picks the glyph's half of the font, yet still counts as part of the
  // foreground colour.
  bool glyphs512 = false;
};

// Checks every cell of the model whose glyph the model knows against the picture.
void ExpectModel(const Picture& picture, const Model& model, const std::string& name) {
  // A wrong size ends the check here, before At() could read outside the picture. ASSERT leaves
  // only this function; the calling test goes on with its next step.
  ASSERT_EQ(picture.width, uint32_t(model.columns * kDots)) << name;
  ASSERT_EQ(picture.height, uint32_t(model.rows * model.glyphHeight)) << name;
  int checked = 0;
  for (int row = 0; row < model.rows; ++row) {
    for (int column = 0; column < model.columns; ++column) {
      const std::size_t cell = std::size_t(row * model.columns + column) * 2;
      const auto code = uint8_t(model.cells[cell]);
      const auto attribute = uint8_t(model.cells[cell + 1]);
      const int glyph = code + (model.glyphs512 && (attribute & 8) ? 256 : 0);
      // Without a font the only shapes known are the full block, all foreground, and the space,
      // all background. Other cells are passed over, so such a model checks colours and layout but
      // not glyph shapes.
      if (model.font.empty() && code != 0xDB && code != 0x20) continue;
      const Rgb fore = model.colours[attribute & 0x0F];
      // Attribute 9Eh has background 9 with iCE colours. Without them bit 7 means blinking and the
      // background is 1.
      const Rgb back = model.colours[model.ice ? attribute >> 4 : (attribute >> 4) & 7];
      for (int y = 0; y < model.glyphHeight; ++y) {
        const uint8_t bits = model.font.empty()
                                 ? (code == 0xDB ? 0xFF : 0)
                                 : uint8_t(model.font[std::size_t(glyph * model.glyphHeight + y)]);
        for (int x = 0; x < kDots; ++x) {
          // Bit 7 is the leftmost dot.
          const Rgb want = (bits >> (7 - x) & 1) ? fore : back;
          const Rgb got =
              picture.At(uint32_t(column * kDots + x), uint32_t(row * model.glyphHeight + y));
          ASSERT_EQ(got, want) << name << ": cell " << column << "," << row << " dot " << x << ","
                               << y;
        }
      }
      ++checked;
    }
  }
  // Keeps a model whose cells were all passed over from counting as a success.
  EXPECT_GT(checked, 0) << name;
}

bool HaveAnsilove() {
  return ::access(kAnsilove, X_OK) == 0;
}

// ansilove's picture of the same file, cell for cell over the rows both draw.
void ExpectAsAnsilove(const fs::path& dir, const std::string& file, const Picture& ours,
                      const std::vector<std::string>& options = {}) {
  if (!HaveAnsilove()) return;
  std::vector<std::string> argv = {kAnsilove, "-q"};
  argv.insert(argv.end(), options.begin(), options.end());
  // The name differs from that of our own picture, file + ".png", which lies in the same
  // directory.
  argv.insert(argv.end(), {"-o", file + ".theirs.png", file});
  const ProcessResult theirs = RunProcess(argv, dir);
  ASSERT_EQ(theirs.exitCode, 0) << file << ": " << theirs.err;
  const Picture reference = ReadPicture(dir / (file + ".theirs.png"));
  ASSERT_EQ(reference.width, ours.width) << file;
  ASSERT_EQ(reference.height, ours.height) << file;
  for (uint32_t y = 0; y < ours.height; ++y) {
    for (uint32_t x = 0; x < ours.width; ++x) {
      ASSERT_EQ(ours.At(x, y), reference.At(x, y)) << file << ": dot " << x << "," << y;
    }
  }
}

struct Fixture {
  std::string file;
  std::string bytes;
  Model model;
  // Cleared where only the model is to judge the picture.
  bool compareWithAnsilove = true;
  std::vector<std::string> ansiloveOptions = {};
};

std::vector<Fixture> Fixtures() {
  // Each block below derives the file's bytes and the model from the same cells, so the two cannot
  // drift apart. To add a format, add a block; the test loops over whatever is returned.
  std::vector<Fixture> fixtures;
  {
    Model m;  // BIN without a record: 160 columns, attribute bit 7 blinking
    m.columns = 160;
    m.rows = 3;
    m.cells = Cells(160 * 3, 128);
    fixtures.push_back({"wide.bin", m.cells, m});
  }
  {
    Model m;  // BIN whose record says 40 columns and iCE colours
    m.columns = 40;
    m.rows = 4;
    m.cells = Cells(40 * 4);
    m.ice = true;
    std::string record = SauceRecord("bin", "tests");
    // Data type 5 is binary text, whose file type byte holds the width divided by two, so the 20
    // below means 40 columns.
    record[94] = 5;
    record[95] = 20;  // half the width
    record[96] = 40;
    record[105] = 1;
    // Byte 1Ah parts the cells from the record. The width and the iCE colours are also given to
    // ansilove as options.
    fixtures.push_back({"narrow.bin", m.cells + "\x1a" + record, m, true, {"-i", "-c", "40"}});
  }
  // The palette is stored in files as 6-bit components, while `own` holds the same colours as they
  // should appear in a picture.
  const std::string palette = Palette6(3);
  std::array<Rgb, 16> own{};
  for (int c = 0; c < 16; ++c) own[std::size_t(c)] = FromDac(palette, c);
  {
    Model m;  // XBin, raw cells, its own font and palette, blinking
    m.rows = 5;
    m.cells = Cells(80 * 5, 128);
    m.font = Font(16, 256, 1);
    m.colours = own;
    fixtures.push_back({"raw.xb", XBinHeader(80, 5, 16, 0x03) + palette + m.font + m.cells, m});
  }
  {
    Model m;  // XBin compressed, with runs of every kind
    m.rows = 5;
    m.cells = RunCells(80 * 5);
    m.font = Font(16, 256, 2);
    m.colours = own;
    fixtures.push_back(
        {"packed.xb", XBinHeader(80, 5, 16, 0x07) + palette + m.font + Compress(m.cells), m});
  }
  {
    Model m;  // XBin, iCE colours, a font of 8 lines, 60 columns
    m.columns = 60;
    m.rows = 6;
    m.cells = Cells(60 * 6);
    m.font = Font(8, 256, 3);
    m.glyphHeight = 8;
    m.colours = own;
    m.ice = true;
    // 0Bh is palette, font and iCE colours. The font takes 8 * 256 = 2048 bytes, and six rows of 8
    // lines make a picture 48 lines high.
    fixtures.push_back({"ice.xb", XBinHeader(60, 6, 8, 0x0B) + palette + m.font + m.cells, m});
  }
  {
    Model m;  // XBin of 512 glyphs: attribute bit 3 picks the second 256
    m.rows = 4;
    m.cells = Cells(80 * 4);
    m.font = Font(16, 512, 4);
    m.colours = own;
    m.ice = true;
    m.glyphs512 = true;
    // 1Bh adds the bit for 512 glyphs, which doubles the font to 8192 bytes.
    fixtures.push_back({"double.xb", XBinHeader(80, 4, 16, 0x1B) + palette + m.font + m.cells, m});
  }
  {
    Model m;  // XBin without palette or font: the VGA's colours, the programs' glyphs
    m.rows = 3;
    m.cells = Cells(80 * 3, 128);
    fixtures.push_back({"bare.xb", XBinHeader(80, 3, 16, 0x00) + m.cells, m});
  }
  {
    Model m;  // ArtWorx: 64 EGA colours, of which the text shows 16
    std::string ega;
    for (int c = 0; c < 64; ++c) ega += Bytes({(c * 5) & 63, (c * 3 + 7) & 63, (63 - c) & 63});
    const int text[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    // The text's colours are picked from scattered places in the 64: colour 6 is entry 20, stored
    // as 36, 3, 43 and shown as 146, 12, 174. A reader that took the first 16 entries would fail
    // here.
    for (int c = 0; c < 16; ++c) m.colours[std::size_t(c)] = FromDac(ega, text[c]);
    m.rows = 5;
    m.cells = Cells(80 * 5);
    m.font = Font(16, 256, 5);
    m.ice = true;
    fixtures.push_back({"piece.adf", "\x01" + ega + m.font + m.cells, m});
  }
  {
    Model m;  // iCE Draw: a run of 0401h in the middle of the cells
    m.rows = 5;
    m.font = Font(16, 256, 6);
    m.colours = own;
    m.ice = true;
    const std::string before = Cells(80 * 2);
    const std::string after = Cells(80 * 2);
    m.cells = before;
    for (int i = 0; i < 80; ++i) m.cells += "\xb1\x9e";
    m.cells += after;
    // The marker 01h 04h, a count and one cell stand for the whole middle row, 6 bytes for 160.
    // The glyphs of Cells do not include 01h, so no plain cell can be mistaken for a marker.
    const std::string data = before + "\x01\x04" + Word(80) + "\xb1\x9e" + after;
    // The four words are the first column and row and the last column and row, counted from 0, so
    // 79 and 4 mean 80 by 5. Font and palette come after the cells. The version string is split
    // because "\x041" would be read as one hex escape.
    fixtures.push_back({"piece.idf",
                        "\x04"
                        "1.4" +
                            Word(0) + Word(0) + Word(79) + Word(4) + data + m.font + palette,
                        m});
  }
  {
    Model m;  // PCBoard: @X codes in every colour, line ends, a clear
    // This text must leave no trace: the model's first row starts with what follows the clear.
    std::string text = "junk before the clear@CLS@";
    m.rows = 4;
    for (int row = 0; row < 4; ++row) {
      for (int i = 0; i < 80; ++i) {
        const int attribute = (row * 80 + i) * 3 % 128;
        const uint8_t glyph = kGlyphs[(row + i) % std::size(kGlyphs)];
        char code[8];
        // The first hex digit is the background and the second the foreground, as in an attribute
        // byte. No row is ended explicitly; its 80 characters fill it and the next one starts by
        // wrapping.
        std::snprintf(code, sizeof code, "@X%02X", attribute);
        text += code;
        text += char(glyph);
        m.cells += char(glyph);
        m.cells += char(attribute);
      }
    }
    fixtures.push_back({"piece.pcb", text, m});
  }
  {
    Model m;  // TundraDraw in the VGA's colours only: drawn in 16 colours
    std::string data = "\x18TUNDRA24";
    m.rows = 3;
    for (int i = 0; i < 80 * 3; ++i) {
      const int fore = i % 16;
      const int back = (i / 16) % 16;
      const uint8_t glyph = kGlyphs[i % std::size(kGlyphs)];
      const Rgb f = kVga[std::size_t(fore)];
      const Rgb b = kVga[std::size_t(back)];
      // Command 6 sets both colours and draws the glyph. Each colour is four bytes, the first of
      // them zero.
      data += Bytes({6, glyph, 0, f.r, f.g, f.b, 0, b.r, b.g, b.b});
      m.cells += char(glyph);
      m.cells += char(back << 4 | fore);
    }
    // Backgrounds run from 0 to 14 over the 240 cells, so all four background bits are needed.
    m.ice = true;
    fixtures.push_back({"vga.tnd", data, m});
  }
  {
    Model m;  // plain text: escape bytes are glyphs too
    m.rows = 2;
    const std::string line(80, char(0xDB));
    for (int i = 0; i < 80; ++i) m.cells += "\xdb\x07";
    for (int i = 0; i < 80; ++i) m.cells += i == 0 ? "\x1b\x07" : " \x07";
    // The 80 blocks fill the first row, so the escape byte lands alone on a second one. The
    // picture's height of two rows shows that it took up a cell.
    fixtures.push_back({"piece.asc", line + "\x1b", m, false});
  }
  return fixtures;
}

TEST(RenderFormats, EachFormatIsDrawnWithItsOwnGlyphsAndColours) {
  TempDir dir;
  for (const Fixture& f : Fixtures()) {
    WriteFile(dir / f.file, f.bytes);
    const ProcessResult result =
        RunProcess({TESSERA_BINARY, "--render", f.file + ".png", f.file}, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << f.file << ": " << result.err;
    const Picture ours = ReadPicture(dir / (f.file + ".png"));
    ExpectModel(ours, f.model, f.file);
    if (f.compareWithAnsilove) ExpectAsAnsilove(dir.Path(), f.file, ours, f.ansiloveOptions);
  }
}

TEST(RenderFormats, TundraColoursOutsideTheSixteenMakeATrueColourPicture) {
  TempDir dir;
  std::string data = "\x18TUNDRA24";
  data += Bytes({6, 0xDC, 0, 0x12, 0x34, 0x56, 0, 0xFE, 0xDC, 0xBA});
  // Command 2 changes the foreground alone and draws the glyph next to the first one.
  data += Bytes({2, 0xDB, 0, 0x01, 0x02, 0x03});
  // The block after the move has no colour command of its own and must keep the last foreground.
  // Row 2 counts from 0, hence the height of three rows.
  data += "\x01" + Big32(2) + Big32(5) + "\xdb";  // row 2, column 5
  WriteFile(dir / "true.tnd", data);
  const ProcessResult result =
      RunProcess({TESSERA_BINARY, "--render", "true.png", "true.tnd"}, dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ColourType(dir / "true.png"), 2);
  const Picture picture = ReadPicture(dir / "true.png");
  ASSERT_EQ(picture.height, 3u * 16);
  EXPECT_EQ(picture.At(0, 15), (Rgb{0x12, 0x34, 0x56}));  // the lower half's foreground
  EXPECT_EQ(picture.At(0, 0), (Rgb{0xFE, 0xDC, 0xBA}));   // the upper half's background
  EXPECT_EQ(picture.At(8, 0), (Rgb{0x01, 0x02, 0x03}));
  EXPECT_EQ(picture.At(5 * 8, 2 * 16), (Rgb{0x01, 0x02, 0x03}));
  if (HaveAnsilove()) {
    // ansilove leaves out the row a position command starts: compare the first two.
    ASSERT_EQ(RunProcess({kAnsilove, "-q", "-o", "theirs.png", "true.tnd"}, dir.Path()).exitCode,
              0);
    const Picture theirs = ReadPicture(dir / "theirs.png");
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < picture.width; ++x) ASSERT_EQ(picture.At(x, y), theirs.At(x, y));
    }
  }
}

TEST(RenderFormats, TheTypeComesFromTheOptionThenTheRecordThenTheName) {
  TempDir dir;
  const std::string cells = Cells(80 * 2, 128);
  std::string binRecord = SauceRecord("as bin", "tests");
  binRecord[94] = 5;
  // Half the width again: 40 stands for 80 columns, so the 160 cells make two rows although the
  // file is named .ans.
  binRecord[95] = 40;
  WriteFile(dir / "cells.ans", cells + "\x1a" + binRecord);  // the record says BIN
  WriteFile(dir / "cells.dat", cells);
  WriteFile(dir / "xbin.ans", XBinHeader(80, 2, 16, 0) + cells);  // its first bytes say XBin
  // The 160 cells give 2 rows at 80 columns, 4 at 40, and 1 at the 160 used when nothing states a
  // width. With 8-dot letters the aspect stretches lines by 1.2, so 16 become 19.2, drawn as 19.
  const struct {
    std::vector<std::string> arguments;
    uint32_t width;
    uint32_t height;
  } cases[] = {
      {{"--type", "bin", "--columns", "80", "a.png", "cells.dat"}, 80 * 8, 2 * 16},
      {{"--columns", "40", "--type", "bin", "b.png", "cells.dat"}, 40 * 8, 4 * 16},
      {{"c.png", "cells.ans"}, 80 * 8, 2 * 16},
      {{"d.png", "xbin.ans"}, 80 * 8, 2 * 16},
      {{"--type", "bin", "e.png", "cells.dat"}, 160 * 8, 1 * 16},
      {{"--scale", "2", "--type", "bin", "f.png", "cells.dat"}, 160 * 8 * 2, 1 * 16 * 2},
      {{"--aspect", "--type", "bin", "g.png", "cells.dat"}, 160 * 8, 19},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {TESSERA_BINARY, "--render"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = RunProcess(argv, dir.Path());
    // The picture's name is the last argument but one in every case, ahead of the input file.
    ASSERT_EQ(result.exitCode, 0) << c.arguments[c.arguments.size() - 2] << ": " << result.err;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(PngSize(ReadFile(dir / c.arguments[c.arguments.size() - 2]), width, height));
    EXPECT_EQ(width, c.width) << c.arguments[c.arguments.size() - 2];
    EXPECT_EQ(height, c.height) << c.arguments[c.arguments.size() - 2];
  }
  // Enlarged, every dot is a square of four.
  const Picture one = ReadPicture(dir / "e.png");
  const Picture two = ReadPicture(dir / "f.png");
  for (uint32_t y = 0; y < two.height; ++y) {
    for (uint32_t x = 0; x < two.width; ++x) ASSERT_EQ(two.At(x, y), one.At(x / 2, y / 2));
  }
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--type", "gif", "x.png", "cells.dat"},
        {"--columns", "0", "x.png", "cells.dat"},
        {"--scale", "9", "x.png", "cells.dat"},
        {"--scale", "1.5", "x.png", "cells.dat"},
        {"--json", "x.png", "cells.dat"}}) {
    std::vector<std::string> argv = {TESSERA_BINARY, "--render"};
    argv.insert(argv.end(), bad.begin(), bad.end());
    const ProcessResult result = RunProcess(argv, dir.Path());
    EXPECT_EQ(result.exitCode, 2) << bad[0];
    // A refused option must also leave nothing behind. No accepted run in this test writes x.png,
    // so its presence would mean that drawing had begun.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
  }
}

TEST(RenderFormats, TheAspectStretchesLinesAsThePeriodMonitorDid) {
  TempDir dir;
  std::string rows;
  // Each row has a colour from 31 to 37 that differs from its neighbours', so a line taken from
  // the wrong row shows. The line end after row 25 must not add another row.
  for (int i = 0; i < 25; ++i) rows += "\x1b[" + std::to_string(31 + i % 7) + "mrow\r\n";
  WriteFile(dir / "rows.ans", rows);
  ASSERT_EQ(RunProcess({TESSERA_BINARY, "--render", "plain.png", "rows.ans"}, dir.Path()).exitCode,
            0);
  ASSERT_EQ(RunProcess({TESSERA_BINARY, "--render", "--aspect", "tall.png", "rows.ans"}, dir.Path())
                .exitCode,
            0);
  const Picture plain = ReadPicture(dir / "plain.png");
  const Picture tall = ReadPicture(dir / "tall.png");
  // 400 lines of 720 dots become 540, as 4:3 asks.
  ASSERT_EQ(plain.height, 25u * 16);
  ASSERT_EQ(tall.width, plain.width);
  EXPECT_EQ(tall.height, 540u);
  for (uint32_t y = 0; y < tall.height; ++y) {
    const uint32_t source = y * 400 / 540;
    for (uint32_t x = 0; x < tall.width; ++x) ASSERT_EQ(tall.At(x, y), plain.At(x, source));
  }
}

// A file with a SAUCE record of every field and two lines of comments.
std::string WithFullSauce(const std::string& art) {
  std::string record = SauceRecord("Full Record", "Rosa Kettle");
  const std::string group = "wug";
  // Fields are overwritten in place at their fixed offsets, so the record keeps its length and the
  // fields after each one stay where they are.
  record.replace(62, group.size(), group);
  record.replace(82, 8, "19960801");
  record[94] = 1;  // character
  record[95] = 1;  // ANSi
  record[96] = 80;
  record[98] = 25;
  // Must equal the number of comment lines added below, since a reader works back from the record
  // by this count to find where the comments start.
  record[104] = 2;
  record[105] = 0x01 | 0x02 | 0x08;  // iCE, 8 dots, the period monitor's aspect
  const std::string font = "IBM VGA";
  record.replace(106, font.size(), font);
  std::string comments = "COMNT";
  for (std::string line : {"first \"line\" \\ of comments", "second line"}) {
    // Comment lines have a fixed width of 64 and no terminator, so they are padded with spaces,
    // which the output is expected to drop.
    line.resize(64, ' ');
    comments += line;
  }
  return art + "\x1a" + comments + record;
}

TEST(RenderFormats, InfoGivesTheRecordAsTextAndAsJson) {
  TempDir dir;
  WriteFile(dir / "full.ans", WithFullSauce("\x1b[31mart"));
  WriteFile(dir / "bare.bin", Cells(80));
  const ProcessResult json = RunProcess(
      {TESSERA_BINARY, "--render", "--info", "--json", "full.ans", "bare.bin"}, dir.Path());
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // There is one line of JSON a file. Searching only the first keeps the second file's fields from
  // satisfying these checks.
  const std::string first = json.out.substr(0, json.out.find('\n'));
  for (const char* field :
       {"\"file\": \"full.ans\"", "\"format\": \"ans\"", "\"title\": \"Full Record\"",
        "\"author\": \"Rosa Kettle\"", "\"group\": \"wug\"", "\"date\": \"19960801\"",
        "\"dataType\": 1", "\"fileType\": 1", "\"fileTypeName\": \"ANSi\"",
        "\"tinfo\": [80, 25, 0, 0]", "\"flags\": 11", "\"iceColours\": true",
        "\"letterSpacing\": 8", "\"aspectRatio\": \"legacy\"", "\"font\": \"IBM VGA\"",
        "\"comments\": [\"first \\\"line\\\" \\\\ of comments\", \"second line\"]"}) {
    EXPECT_NE(first.find(field), std::string::npos) << field << "\n" << first;
  }
  EXPECT_NE(json.out.find("{\"file\": \"bare.bin\", \"sauce\": null, \"format\": \"bin\"}"),
            std::string::npos)
      << json.out;
  const ProcessResult text =
      RunProcess({TESSERA_BINARY, "--render", "--info", "full.ans", "missing.ans"}, dir.Path());
  // A file that cannot be read makes the exit code 1, but the other file's record is still
  // printed. A bad option gives 2 instead.
  EXPECT_EQ(text.exitCode, 1);
  for (const char* line : {"Title:", "Full Record", "Rosa Kettle", "iCE colours", "8-dot letters",
                           "legacy aspect", "first \"line\"", "second line"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_NE(text.err.find("missing.ans"), std::string::npos);
  // The record's flags draw the piece: iCE and 8 dots.
  ASSERT_EQ(RunProcess({TESSERA_BINARY, "--render", "full.png", "full.ans"}, dir.Path()).exitCode,
            0);
  // 640 dots and not 720: the letter spacing in the record is followed without an option.
  EXPECT_EQ(ReadPicture(dir / "full.png").width, 80u * 8);
}

TEST(RenderFormats, APieceCutAtTheRowLimitSaysSoInOneLine) {
  TempDir dir;
  // At one column this makes 32777 rows, ten beyond the limit. The second piece goes over it
  // through line ends instead, so both ways of gaining rows are covered.
  WriteFile(dir / "deep.bin", Cells(32767 + 10, 128));  // one cell a row
  std::string lines;
  for (int i = 0; i < 32800; ++i) lines += "x\r\n";
  WriteFile(dir / "deep.ans", lines);
  WriteFile(dir / "fits.ans", "x\r\n");
  for (const char* name : {"deep.bin", "deep.ans"}) {
    const ProcessResult result =
        RunProcess({TESSERA_BINARY, "--render", "--columns", "1", "x.png", name}, dir.Path());
    // Cutting is not a failure: the picture is still written, with the rows up to the limit.
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
    // One line for the whole piece, however many rows were dropped.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(std::string(name) + ": cut at row 32767"), std::string::npos)
        << result.err;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(PngSize(ReadFile(dir / "x.png"), width, height));
    EXPECT_EQ(height, 32767u * 16) << name;
  }
  // The counterpart: a piece within the limit must print no message.
  const ProcessResult fits =
      RunProcess({TESSERA_BINARY, "--render", "x.png", "fits.ans"}, dir.Path());
  EXPECT_EQ(fits.err, "");
}

}  // namespace
