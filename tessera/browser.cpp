#include "tessera/browser.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/control_chars.h"
#include "pc/dos/dos.h"
#include "pc/keyboard.h"
#include "tessera/browser_image.h"
#include "tessera/catalogue.h"
#include "tessera/sauce.h"

namespace tessera {
namespace {

constexpr uint8_t kKeyExtended = 0;
constexpr uint8_t kKeyEnter = control::kCarriageReturn;
constexpr uint8_t kKeyEsc = control::kEscape;
constexpr char kQuit = '*';  // SelectedFile's whole text when the user leaves with Esc

constexpr uint8_t kColourBlack = 0;
constexpr uint8_t kColourRow = 7;
constexpr uint8_t kColourCursor = 15;

// Row text positions, counted from 0 here (position p of the layout is index p - 1).
constexpr size_t kNameMax = 12;
constexpr size_t kTagIndex = 16;
constexpr size_t kAuthorIndex = 53;

// The tag beside a directory or drive name, by kind code.
constexpr std::string_view kKindTags[] = {"dR1V3", "d1R", "", "", ""};
static_assert(std::size(kKindTags) == KindEmpty + 1, "a tag for every kind code");

using RowText = std::array<char, kRowTextLength>;

// What an extended key does: the cursor step of the moving rules, and the ends of the list.
enum class Jump : uint8_t { kNone, kHome, kEnd };
struct ExtendedKey {
  uint8_t scanCode;
  int16_t step;
  Jump jump;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {pc::kScanUp, -1, Jump::kNone},  {pc::kScanPgUp, -kWindowRows, Jump::kNone},
    {pc::kScanDown, 1, Jump::kNone}, {pc::kScanPgDn, kWindowRows, Jump::kNone},
    {pc::kScanHome, 0, Jump::kHome}, {pc::kScanEnd, 0, Jump::kEnd},
};

// Fills in a row text of blanks from the entry.
void FillRowText(const FileEntry& entry, RowText& text) {
  const size_t nameLength = std::min(entry.Name.size(), kNameMax);
  std::copy_n(entry.Name.begin(), nameLength, text.begin());
  if (entry.Kind == KindSauceFile) {
    // All the bytes as stored, padding included; control bytes reach the console as they are.
    std::copy_n(entry.Sauce.begin() + kSauceTitleOffset, kSauceTitleBytes,
                text.begin() + kTagIndex);
    std::copy_n(entry.Sauce.begin() + kSauceAuthorOffset, kSauceAuthorBytes,
                text.begin() + kAuthorIndex);
  } else if (entry.Kind < std::size(kKindTags)) {
    const std::string_view tag = kKindTags[entry.Kind];
    std::copy(tag.begin(), tag.end(), text.begin() + kTagIndex);
  }
}

void Redraw(Tessera& tessera) {
  units::Console& console = tessera.console;
  if (tessera.WindowTop < 0) tessera.WindowTop = 0;
  tessera.WindowBottom =
      int16_t(std::min(tessera.WindowTop + kWindowRows - 1, tessera.EntryCount - 1));
  if (tessera.CursorIndex < tessera.WindowTop) tessera.CursorIndex = tessera.WindowTop;
  if (tessera.CursorIndex > tessera.WindowBottom) tessera.CursorIndex = tessera.WindowBottom;
  console.SetBackground(kColourBlack);
  RowText text;
  for (int i = tessera.WindowTop; i < tessera.WindowTop + kWindowRows; ++i) {
    text.fill(' ');
    if (i <= tessera.WindowBottom) {
      FileEntry& entry = tessera.Catalogue[size_t(i)];
      // Only rows being drawn are probed, so a redraw opens at most 7 files.
      if (entry.Kind == KindFile && entry.Probed == 0) {
        ProbeSauce(tessera.machine.DosServices(), entry);
      }
      FillRowText(entry, text);
    }
    console.GotoCell(kListColumn, uint8_t(kFirstListRow + (i - tessera.WindowTop)));
    if (i == tessera.CursorIndex) {
      console.SetForeground(kColourCursor);
      console.SetBackground(kColourBlack);
    } else {
      console.SetForeground(kColourRow);
    }
    console.ConsoleWrite(std::string_view(text.data(), text.size()));
  }
}

// The moving rules: the window follows by the same step whenever the cursor leaves it.
void Move(Tessera& tessera, int16_t step) {
  int cursor = tessera.CursorIndex + step;
  if (cursor < 0) cursor = 0;
  if (cursor > tessera.EntryCount - 1) cursor = tessera.EntryCount - 1;
  tessera.CursorIndex = int16_t(cursor);
  if (tessera.WindowTop > tessera.CursorIndex) {
    tessera.WindowTop = int16_t(tessera.WindowTop + step);
  }
  if (tessera.WindowBottom < tessera.CursorIndex) {
    tessera.WindowTop = int16_t(tessera.WindowTop + step);
  }
}

void ApplyJump(Tessera& tessera, Jump jump) {
  if (jump == Jump::kHome) {
    tessera.WindowTop = 0;
    tessera.CursorIndex = 0;
  } else if (jump == Jump::kEnd) {
    // Both out of range on purpose: the next redraw puts the cursor on the last row.
    tessera.WindowTop = int16_t(tessera.EntryCount - kWindowRows);
    tessera.CursorIndex = int16_t(tessera.EntryCount);
  }
}

// Enter: a directory or drive is entered and listed afresh; a file is chosen. True to leave.
bool Enter(Tessera& tessera) {
  if (tessera.CursorIndex < 0 || tessera.CursorIndex >= tessera.EntryCount) return false;
  const FileEntry& entry = tessera.Catalogue[size_t(tessera.CursorIndex)];
  if (entry.Kind == KindDirectory || entry.Kind == KindDrive) {
    pc::Dos& dos = tessera.machine.DosServices();
    // Each change is judged by its own status alone.
    if (dos.ChangeDirectory(entry.Name) != pc::kDosOk &&
        dos.ChangeDirectory(tessera.StartDirectory) != pc::kDosOk) {
      tessera.DirChangeFailed = true;
    }
    ScanDirectory(tessera);
    tessera.WindowTop = 0;
    tessera.CursorIndex = 0;
    return false;
  }
  tessera.SelectedFile = entry.Name;
  return true;
}

// Reads one key and acts on it; true when the browser is to be left.
bool HandleKey(Tessera& tessera) {
  units::Console& console = tessera.console;
  const uint8_t key = console.NextKey();
  int16_t step = 0;
  Jump jump = Jump::kNone;
  if (key == kKeyExtended) {
    const uint8_t scanCode = console.NextKey();
    for (const ExtendedKey& extended : kExtendedKeys) {
      if (extended.scanCode == scanCode) {
        step = extended.step;
        jump = extended.jump;
      }
    }
  }
  Move(tessera, step);
  ApplyJump(tessera, jump);
  if (key == kKeyEsc) {
    tessera.SelectedFile.assign(1, kQuit);
    return true;
  }
  return key == kKeyEnter && Enter(tessera);
}

}  // namespace

void Browse(Tessera& tessera) {
  // The viewer has drawn over the page; the list rows are drawn over this at every redraw.
  std::copy(BrowserImage.begin(), BrowserImage.end(), tessera.machine.Bus().Video().Memory());
  tessera.console.SetBackground(kColourBlack);
  bool leave = false;
  while (!leave) {
    Redraw(tessera);
    leave = HandleKey(tessera);
  }
}

}  // namespace tessera
