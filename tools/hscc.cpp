// hscc: builds an HSC-Tracker module from a text score and checks its layout.
//
//   hscc SCORE --hsc OUT.hsc [--cpp OUT.cpp --namespace NS --header PATH]
//
// The score, line by line (";" starts a comment):
//
//   module NAME                 patterns P                 size BYTES
//   minimum-seconds S           order 0 1 2 ...            (the loop back is added)
//   instrument N NAME           then its lines:
//     carrier|modulator mult M tl T ar A dr D sl S rr R wave W [ksl 0|6] [sustain] [am] [vib] [ksr]
//     feedback F  fm|additive
//   phrase NAME                 then lines of cells
//   pattern N                   then lines "VOICE: cells"
//
// Cells, each one row unless ":ROWS" follows:  C4 F#5 Bb2 (a note, concert pitch), "." (nothing),
// "^" (key off), "/XX" (effect byte in hex; after a note or "^" it goes with it), "@N"
// (instrument change), a phrase's name with an optional transposition ("bass+5"), and "cut"
// (rows past the end of the pattern are dropped instead of refused).
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns a text score into module bytes by way of one Module value that the steps fill and then
// read. ReadScore takes the settings, instruments and phrase tokens from the stream, and
// ReadPatterns runs over the same stream again, expanding each voice line into cells through
// Expander. Check must pass before LoopTicks and Build, which index by pattern number and module
// size and rely on what it has established. Problems in the score are thrown as ScoreError, which
// main prints before it exits with 1.
constexpr int kInstruments = 128;
constexpr int kInstrumentBytes = 12;
constexpr int kOrderBytes = 51;
// One less than kOrderBytes, so that even a full order list leaves a kOrderEnd byte after its last
// entry.
constexpr int kPlayableOrders = 50;
constexpr int kMaxPatterns = 50;
constexpr int kRows = 64;
constexpr int kVoices = 9;
constexpr int kCellBytes = 2;
// 64 rows * 9 voices * 2 bytes = 1152 bytes a pattern.
constexpr int kPatternBytes = kRows * kVoices * kCellBytes;
// 128 * 12 + 51 = 1587, the offset of pattern 0 in the file.
constexpr int kHeaderBytes = kInstruments * kInstrumentBytes + kOrderBytes;
constexpr uint8_t kOrderEnd = 0xFF;
// Lies above kHighestNote and below kInstrumentChange, so a key-off cell still counts as one whose
// second byte is an effect.
constexpr uint8_t kKeyOff = 0x7F;
// In a cell with this note byte the second byte is an instrument number, not an effect. Code that
// looks for effects has to test the note byte first.
constexpr uint8_t kInstrumentChange = 0x80;
constexpr int kHighestNote = 96;
constexpr int kDefaultTicksPerRow = 2;
constexpr double kTickHz = 18.2;
// Depth 0 is the pattern line itself, so phrases can nest eight levels below it.
constexpr int kMaxPhraseDepth = 8;

// The two bytes of a cell as they go into the file. The default, 0 and 0, is an empty row, which
// is also what Build's zero-filled buffer holds where no cell is written.
struct Cell {
  uint8_t note = 0;
  uint8_t effect = 0;
};

struct Operator {
  // Fields left out of the score keep these values. tl is an attenuation on the OPL chip, so an
  // operator without a tl is at its quietest, not its loudest.
  int mult = 1, tl = 63, ar = 0, dr = 0, sl = 0, rr = 0, wave = 0, kslDbPerOctave = 0;
  bool sustain = false, am = false, vib = false, ksr = false;
  // Set once the score has a line for this operator, even one without fields; Check uses it to
  // tell a written operator from a default one.
  bool defined = false;
};

struct Instrument {
  std::string name;
  Operator carrier, modulator;
  int feedback = 0;
  bool additive = false;
};

// The whole score in memory. The -1 defaults mean "not given" and fail in Check. Phrases stay as
// unexpanded tokens because the transposition is known only where they are used.
struct Module {
  std::string name;
  int patterns = -1;
  int size = -1;
  double minimumSeconds = 0;
  std::vector<int> order;
  std::map<int, Instrument> instruments;
  std::map<std::string, std::vector<std::string>> phrases;  // name -> cell tokens
  // Pattern number -> one cell list per voice. A list may be shorter than 64 rows or empty; the
  // missing rows are silent.
  std::map<int, std::array<std::vector<Cell>, kVoices>> patternCells;
};

// The error type that main reports. ReadScore and ReadPatterns catch it for each line and throw it
// again with the line number in front, so code below them need not know where it is in the score.
class ScoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Without a ";" find returns npos and substr keeps the whole line. A blank or comment-only line
// gives an empty vector, which both passes skip.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line.substr(0, line.find(';')));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Parses a decimal number and checks it against both limits, inclusive. `what` names the value in
// the error message.
int Number(const std::string& text, int low, int high, const std::string& what) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoi stops at the first character it cannot use, so the count of characters used must match
  // the length: "12x" uses 2 of 3 and is refused.
  if (used != text.size() || value < low || value > high) {
    throw ScoreError(what + " must be " + std::to_string(low) + "-" + std::to_string(high) +
                     ", not \"" + text + "\"");
  }
  return value;
}

// "C4" -> the note byte that sounds that concert pitch: MIDI number - 12.
std::optional<int> NoteByte(const std::string& text) {
  static const std::map<char, int> kSemitone = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                {'G', 7}, {'A', 9}, {'B', 11}};
  if (text.size() < 2 || !kSemitone.contains(text[0])) return std::nullopt;
  int semitone = kSemitone.at(text[0]);
  size_t at = 1;
  if (text[at] == '#') {
    ++semitone;
    ++at;
  } else if (text[at] == 'b') {
    --semitone;
    ++at;
  }
  // Exactly one digit must be left, so octaves are 0-9. The length is compared first, which keeps
  // text[at] in bounds for input such as "C#".
  if (at + 1 != text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
    return std::nullopt;
  }
  const int octave = text[at] - '0';
  return 12 * octave + semitone;  // MIDI 12 * (octave + 1) + semitone, less 12
}

// w[0] is the word "carrier" or "modulator", so fields start at 1. Flags take one word and the
// other fields take two. Fields are not reset here, so a second line for the same operator changes
// just what it names.
void ParseOperator(const std::vector<std::string>& w, Operator& op) {
  op.defined = true;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& key = w[i];
    if (key == "sustain") {
      op.sustain = true;
    } else if (key == "am") {
      op.am = true;
    } else if (key == "vib") {
      op.vib = true;
    } else if (key == "ksr") {
      op.ksr = true;
    } else {
      if (i + 1 >= w.size()) throw ScoreError("\"" + key + "\" needs a value");
      // Steps over the value too, so that the loop goes on with the next field name.
      const std::string& v = w[++i];
      if (key == "mult")
        op.mult = Number(v, 0, 15, "mult");
      else if (key == "tl")
        op.tl = Number(v, 0, 63, "tl");
      else if (key == "ar")
        op.ar = Number(v, 0, 15, "ar");
      else if (key == "dr")
        op.dr = Number(v, 0, 15, "dr");
      else if (key == "sl")
        op.sl = Number(v, 0, 15, "sl");
      else if (key == "rr")
        op.rr = Number(v, 0, 15, "rr");
      else if (key == "wave")
        op.wave = Number(v, 0, 3, "wave");
      else if (key == "ksl") {
        // Only the file codes that every emulator reads alike: none, and 6 dB/octave.
        op.kslDbPerOctave = Number(v, 0, 6, "ksl");
        if (op.kslDbPerOctave != 0 && op.kslDbPerOctave != 6) {
          throw ScoreError("ksl must be 0 or 6 (dB per octave)");
        }
      } else {
        throw ScoreError("unknown operator field \"" + key + "\"");
      }
    }
  }
}

// The file's bytes for one operator register group.
uint8_t CharacterByte(const Operator& op) {
  return uint8_t(op.am << 7 | op.vib << 6 | op.sustain << 5 | op.ksr << 4 | op.mult);
}
// tl, at most 63, fills bits 5-0 below the KSL bits: ksl 6 with tl 10 gives 0x4A.
uint8_t LevelByte(const Operator& op) {
  // File KSL bits 01 reach the chip as 11 (6 dB/octave): the loader flips b7 when b6 is set.
  return uint8_t((op.kslDbPerOctave == 6 ? 0x40 : 0x00) | op.tl);
}

// Judges by the high four bits, the kind of effect, so the low four may have any value. Kind 0 is
// the exception, where the whole byte counts.
bool EffectAllowed(uint8_t effect) {
  switch (effect >> 4) {
    case 0x0:
      return effect == 0x00 || effect == 0x01;  // none, pattern break
    case 0x1:                                   // slide up
    case 0x2:                                   // slide down
    case 0x6:                                   // feedback
    case 0xA:                                   // carrier level
    case 0xB:                                   // modulator level
    case 0xC:                                   // carrier (and additive modulator) level
    case 0xF:                                   // speed
      return true;
    default:
      // Dx jumps are better said in the order list; percussion mode, fade-in and the effects
      // AdPlug ignores have no place in our scores.
      return false;
  }
}

// Turns score tokens into cells. It keeps a reference to the module, which must outlive it, and
// looks up phrases and instruments there, so ReadScore has to be done before the first call.
class Expander {
 public:
  explicit Expander(const Module& module) : module_(module) {}

  // Appends the cells of `tokens` transposed by `shift`; returns whether "cut" was seen.
  bool Expand(const std::vector<std::string>& tokens, int shift, std::vector<Cell>& out,
              int depth = 0) const {
    // A phrase that uses itself would recurse without end; this limit turns that into an error.
    if (depth > kMaxPhraseDepth) throw ScoreError("phrases nest too deep (a loop?)");
    bool cut = false;
    for (const std::string& token : tokens) {
      // Does not end the expansion: later tokens still add cells, and the caller shortens the
      // list. ReadPatterns sees a "cut" only among the tokens of the voice line itself.
      if (token == "cut") {
        cut = true;
        continue;
      }
      std::string body = token;
      int rows = 1;
      // The row count comes off first, because it means different things below: "C4:4" is a note
      // and three empty rows, while "bass:4" is the phrase four times.
      if (const size_t colon = body.find(':'); colon != std::string::npos) {
        rows = Number(body.substr(colon + 1), 1, kRows, "rows of \"" + token + "\"");
        body = body.substr(0, colon);
      }
      // A small first letter marks a phrase. Notes start with a capital and the other cells with a
      // sign, so the two cannot be confused.
      if (!body.empty() && std::islower(static_cast<unsigned char>(body[0]))) {
        ExpandPhrase(body, shift, rows, out, depth);
        continue;
      }
      Cell cell = ParseCell(body, shift, token);
      out.push_back(cell);
      for (int i = 1; i < rows; ++i) out.push_back(Cell{});
    }
    return cut;
  }

 private:
  void ExpandPhrase(const std::string& body, int shift, int repeats, std::vector<Cell>& out,
                    int depth) const {
    std::string name = body;
    int transpose = 0;
    // Phrase names may not contain + or -, which ReadScore enforces, so the first sign ends the
    // name.
    if (const size_t sign = body.find_first_of("+-"); sign != std::string::npos) {
      name = body.substr(0, sign);
      transpose = Number(body.substr(sign + 1), 0, 48, "transposition");
      if (body[sign] == '-') transpose = -transpose;
    }
    const auto found = module_.phrases.find(name);
    if (found == module_.phrases.end()) throw ScoreError("no phrase \"" + name + "\"");
    // ":N" after a phrase repeats it.
    for (int i = 0; i < repeats; ++i) Expand(found->second, shift + transpose, out, depth + 1);
  }

  // Reads one cell without its row count. `token` is the text as written and serves the error
  // messages. The shift applies to notes alone, not to key-offs, effects or instrument numbers.
  Cell ParseCell(const std::string& body, int shift, const std::string& token) const {
    Cell cell;
    std::string head = body;
    // The effect is split off before the head is examined, so a note, "^" and an empty head share
    // this code. "/A3" alone gives a cell with note 0 and effect A3.
    if (const size_t slash = body.find('/'); slash != std::string::npos) {
      const std::string hex = body.substr(slash + 1);
      size_t used = 0;
      int value = -1;
      try {
        value = std::stoi(hex, &used, 16);
      } catch (const std::exception&) {
        used = 0;
      }
      if (hex.size() != 2 || used != 2) throw ScoreError("bad effect in \"" + token + "\"");
      cell.effect = uint8_t(value);
      if (!EffectAllowed(cell.effect)) throw ScoreError("effect " + hex + " is not allowed");
      head = body.substr(0, slash);
    }
    if (head.empty() || head == ".") {
      if (head == "." && cell.effect != 0) throw ScoreError("\".\" takes no effect");
      return cell;
    }
    if (head == "^") {
      cell.note = kKeyOff;
      return cell;
    }
    if (head[0] == '@') {
      // The instrument number takes the cell's second byte, so there is no room for an effect.
      if (cell.effect != 0) throw ScoreError("an instrument change takes no effect");
      const int number = Number(head.substr(1), 0, kInstruments - 1, "instrument");
      if (!module_.instruments.contains(number)) {
        throw ScoreError("instrument " + std::to_string(number) + " is not defined");
      }
      return Cell{kInstrumentChange, uint8_t(number)};
    }
    const std::optional<int> note = NoteByte(head);
    if (!note) throw ScoreError("cannot read \"" + token + "\"");
    const int value = *note + shift;
    // Tests the sum, not the written note: "C0" is refused untransposed, since note byte 0 means
    // no note, but with a shift of 1 it becomes 1 and passes. The top, 96, is C8.
    if (value < 1 || value > kHighestNote) {
      throw ScoreError("\"" + token + "\" transposed by " + std::to_string(shift) +
                       " leaves the note range C#0-C8");
    }
    cell.note = uint8_t(value);
    return cell;
  }

  const Module& module_;
};

enum class Section { kTop, kInstrument, kPhrase, kPattern };

// First pass. `section` remembers which block the current line belongs to. The block-opening and
// setting lines are tested before the block's own content, so a phrase line that has the form of
// one of them is taken as that.
Module ReadScore(std::istream& in) {
  Module module;
  Section section = Section::kTop;
  Instrument* instrument = nullptr;
  std::string phrase;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    try {
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      const std::string& key = w[0];
      if (key == "module" && w.size() == 2) {
        module.name = w[1];
        section = Section::kTop;
      } else if (key == "patterns" && w.size() == 2) {
        module.patterns = Number(w[1], 1, kMaxPatterns, "patterns");
      } else if (key == "size" && w.size() == 2) {
        module.size = Number(w[1], 0, 1 << 20, "size");
      } else if (key == "minimum-seconds" && w.size() == 2) {
        module.minimumSeconds = Number(w[1], 0, 3600, "minimum-seconds");
      } else if (key == "order") {
        // Appends, so the order list may be spread over several lines.
        for (size_t i = 1; i < w.size(); ++i) {
          module.order.push_back(Number(w[i], 0, kMaxPatterns - 1, "order entry"));
        }
      } else if (key == "instrument" && w.size() >= 2) {
        const int number = Number(w[1], 0, kInstruments - 1, "instrument");
        if (module.instruments.contains(number)) throw ScoreError("instrument defined twice");
        // The pointer stays valid while more instruments are added, because std::map does not move
        // its elements.
        instrument = &module.instruments[number];
        instrument->name = w.size() > 2 ? w[2] : "";
        section = Section::kInstrument;
      } else if (key == "phrase" && w.size() == 2) {
        phrase = w[1];
        if (phrase.empty() || !std::islower(static_cast<unsigned char>(phrase[0])) ||
            phrase.find_first_of("+-:/") != std::string::npos) {
          throw ScoreError("a phrase name starts with a small letter and has no + - : /");
        }
        if (module.phrases.contains(phrase)) throw ScoreError("phrase defined twice");
        // Creates the empty entry at once, so that a second definition is noticed even when the
        // first has no lines.
        module.phrases[phrase];
        section = Section::kPhrase;
      } else if (key == "pattern" && w.size() == 2) {
        const int pattern = Number(w[1], 0, kMaxPatterns - 1, "pattern");
        if (module.patternCells.contains(pattern)) throw ScoreError("pattern defined twice");
        // Makes the pattern exist for Check even when no voice is written for it; such a pattern
        // is 64 empty rows.
        module.patternCells[pattern];
        section = Section::kPattern;
      } else if (section == Section::kInstrument && (key == "carrier" || key == "modulator")) {
        ParseOperator(w, key == "carrier" ? instrument->carrier : instrument->modulator);
      } else if (section == Section::kInstrument && key == "feedback") {
        instrument->feedback = Number(w.at(1), 0, 7, "feedback");
        if (w.size() > 2 && w[2] != "fm" && w[2] != "additive") {
          throw ScoreError("connection is fm or additive");
        }
        // Without a second word the connection is fm.
        instrument->additive = w.size() > 2 && w[2] == "additive";
      } else if (section == Section::kPhrase) {
        auto& tokens = module.phrases[phrase];
        tokens.insert(tokens.end(), w.begin(), w.end());
      } else if (section == Section::kPattern && key.size() == 2 && key[1] == ':') {
        // Read in the second pass, when every phrase is known.
      } else {
        throw ScoreError("cannot read this line");
      }
    } catch (const ScoreError& e) {
      throw ScoreError("line " + std::to_string(lineNumber) + ": " + e.what());
    }
  }
  return module;
}

// Second pass over the score for the pattern lines, so phrases may be defined after use.
void ReadPatterns(std::istream& in, Module& module) {
  const Expander expander(module);
  int pattern = -1;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    try {
      std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      if (w[0] == "pattern") {
        pattern = std::stoi(w[1]);
        continue;
      }
      // Ends the current pattern, so that lines in the new block are not taken for voice lines of
      // the pattern before it.
      if (w[0] == "instrument" || w[0] == "phrase") pattern = -1;
      if (pattern < 0 || w[0].size() != 2 || w[0][1] != ':') continue;
      const int voice = Number(w[0].substr(0, 1), 0, kVoices - 1, "voice");
      auto& cells = module.patternCells[pattern][size_t(voice)];
      // Expand appends, so a second line for the voice would run on after the first instead of
      // replacing it.
      if (!cells.empty()) throw ScoreError("voice " + std::to_string(voice) + " written twice");
      w.erase(w.begin());
      const bool cut = expander.Expand(w, 0, cells);
      // Fewer than 64 rows are fine and stay empty to the end. More are an error unless the line
      // says "cut", as when a repeated phrase does not fit evenly.
      if (int(cells.size()) > kRows) {
        if (!cut) {
          throw ScoreError("voice " + std::to_string(voice) + " has " +
                           std::to_string(cells.size()) + " rows, more than 64");
        }
        cells.resize(kRows);
      }
    } catch (const ScoreError& e) {
      throw ScoreError("line " + std::to_string(lineNumber) + ": " + e.what());
    }
  }
}

// Checks the score as a whole once both passes are done. Its order matters: the pattern count is
// checked before the size, and the order list before its first entry is used at the end.
void Check(const Module& module) {
  if (module.name.empty()) throw ScoreError("the score names no module");
  if (module.patterns < 1) throw ScoreError("the score gives no pattern count");
  // One pattern gives 1587 + 1152 = 2739 bytes. Build allocates module.size bytes and writes by
  // pattern number, so this equality is what keeps its writes inside the buffer.
  const int expected = kHeaderBytes + kPatternBytes * module.patterns;
  if (module.size != expected) {
    throw ScoreError("size " + std::to_string(module.size) + " does not match " +
                     std::to_string(module.patterns) + " patterns (" + std::to_string(expected) +
                     " bytes)");
  }
  for (int p = 0; p < module.patterns; ++p) {
    if (!module.patternCells.contains(p))
      throw ScoreError("pattern " + std::to_string(p) + " is missing");
  }
  // Each number from 0 to patterns - 1 is known to be there, so an equal count means that there is
  // no pattern beyond them.
  if (int(module.patternCells.size()) != module.patterns) {
    throw ScoreError("more patterns written than the count says");
  }
  if (module.order.empty() || int(module.order.size()) > kPlayableOrders) {
    throw ScoreError("the order list needs 1-50 entries");
  }
  std::set<int> played;
  for (int entry : module.order) {
    if (entry >= module.patterns)
      throw ScoreError("order names pattern " + std::to_string(entry) + ", which is not there");
    played.insert(entry);
  }
  // A set holds each number once and all entries are below the pattern count, so equal sizes mean
  // that every pattern occurs in the order list.
  if (int(played.size()) != module.patterns) throw ScoreError("a pattern is never played");
  // Voices start on the instrument of their number.
  for (int i = 0; i < kVoices; ++i) {
    const auto found = module.instruments.find(i);
    if (found == module.instruments.end() || !found->second.carrier.defined ||
        !found->second.modulator.defined) {
      throw ScoreError("instrument " + std::to_string(i) + " (voice " + std::to_string(i) +
                       "'s first) needs both operators");
    }
  }
  // The speed stays from the end of the song when it loops: set it on the first row.
  bool speedSet = false;
  for (const auto& cells : module.patternCells.at(module.order[0])) {
    // Any voice may carry the speed effect. The note test skips instrument changes, whose second
    // byte is no effect.
    if (!cells.empty() && cells[0].note < kInstrumentChange && (cells[0].effect >> 4) == 0xF) {
      speedSet = true;
    }
  }
  if (!speedSet) throw ScoreError("the first pattern played sets no speed (Fx) on its row 0");
}

// Length of one pass through the order list, in ticks.
long LoopTicks(const Module& module) {
  long ticks = 0;
  // Declared outside the loops because a speed lasts into the following patterns until another one
  // is set.
  int ticksPerRow = kDefaultTicksPerRow;
  for (int entry : module.order) {
    const auto& voices = module.patternCells.at(entry);
    for (int row = 0; row < kRows; ++row) {
      bool brk = false;
      for (const auto& cells : voices) {
        // Without the note test "@1", stored as 80 01, would be read as a pattern break.
        if (row >= int(cells.size()) || cells[size_t(row)].note >= kInstrumentChange) continue;
        const uint8_t effect = cells[size_t(row)].effect;
        // Fx means x + 1 ticks a row, starting with the row it stands on: at F2 a full pattern
        // lasts 64 * 3 = 192 ticks, about 10.5 s. With several on one row the highest voice
        // decides.
        if ((effect >> 4) == 0xF) ticksPerRow = (effect & 0x0F) + 1;
        if (effect == 0x01) brk = true;
      }
      // Added before the break is acted on, because the row with the break is itself played in
      // full.
      ticks += ticksPerRow;
      if (brk) break;
    }
  }
  return ticks;
}

// Lays out the file: instruments, order list, patterns. The buffer starts as zeros, so undefined
// instruments and unwritten rows need no code. Needs a checked module.
std::vector<uint8_t> Build(const Module& module) {
  std::vector<uint8_t> bytes(size_t(module.size), 0);
  for (const auto& [number, ins] : module.instruments) {
    uint8_t* r = &bytes[size_t(number) * kInstrumentBytes];
    const Operator& c = ins.carrier;
    const Operator& m = ins.modulator;
    // Carrier and modulator bytes alternate, carrier first. The shifts need no masks, as the
    // parser has limited each value to its bits.
    r[0] = CharacterByte(c);
    r[1] = CharacterByte(m);
    r[2] = LevelByte(c);
    r[3] = LevelByte(m);
    // Two four-bit values a byte: ar 15 with dr 2 gives 0xF2.
    r[4] = uint8_t(c.ar << 4 | c.dr);
    r[5] = uint8_t(m.ar << 4 | m.dr);
    r[6] = uint8_t(c.sl << 4 | c.rr);
    r[7] = uint8_t(m.sl << 4 | m.rr);
    // Feedback is in bits 3-1 and the connection in bit 0: feedback 5, additive, gives 11.
    r[8] = uint8_t(ins.feedback << 1 | (ins.additive ? 1 : 0));
    r[9] = uint8_t(c.wave);
    r[10] = uint8_t(m.wave);
    r[11] = 0;  // fine-tune: players disagree on its sign, so none
  }
  uint8_t* order = &bytes[kInstruments * kInstrumentBytes];
  // Fills the whole list with end marks first, so that whatever follows the last entry ends the
  // song.
  std::fill(order, order + kOrderBytes, kOrderEnd);
  for (size_t i = 0; i < module.order.size(); ++i) order[i] = uint8_t(module.order[i]);
  for (const auto& [number, voices] : module.patternCells) {
    for (int voice = 0; voice < kVoices; ++voice) {
      const auto& cells = voices[size_t(voice)];
      for (size_t row = 0; row < cells.size(); ++row) {
        // Cells are stored row by row with the nine voices side by side, while the module keeps
        // them voice by voice. Pattern 1, row 2, voice 3 is at 1587 + 1152 + 2 * 18 + 3 * 2 =
        // 2781.
        uint8_t* cell = &bytes[size_t(kHeaderBytes + number * kPatternBytes) +
                               row * kVoices * kCellBytes + size_t(voice) * kCellBytes];
        cell[0] = cells[row].note;
        cell[1] = cells[row].effect;
      }
    }
  }
  return bytes;
}

bool WriteBinary(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Binary mode, because a text stream may translate a data byte of 10 as a line end on some
  // platforms.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The generated source includes nothing but `header`, which therefore has to supply std::array,
// uint8_t and std::span. It must also declare MusicModule extern, since a namespace-level const is
// otherwise local to its source file.
bool WriteSource(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& ns,
                 const std::string& header, const std::string& score) {
  std::ofstream out(path);
  out << "// Built by hscc from " << score << "; edit the score, not this file.\n"
      << "#include \"" << header << "\"\n\n"
      << "namespace " << ns << " {\n\n"
      << "namespace {\n\n"
      << "constexpr std::array<uint8_t, " << bytes.size() << "> kModuleBytes = {{\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The cast makes the stream print a number; a uint8_t would come out as a character. Lines
    // break after 24 values.
    out << int(bytes[i]) << (i + 1 < bytes.size() ? "," : "") << ((i % 24 == 23) ? "\n" : "");
  }
  out << "}};\n\n}  // namespace\n\n"
      << "const std::span<const uint8_t> MusicModule(kModuleBytes);\n\n"
      << "}  // namespace " << ns << "\n";
  return bool(out);
}

int Usage() {
  std::cerr << "usage: hscc SCORE --hsc OUT.hsc [--cpp OUT.cpp --namespace NS --header PATH]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  std::string score = args[0];
  std::map<std::string, std::string> options;
  for (size_t i = 1; i + 1 < args.size(); i += 2) options[args[i]] = args[i + 1];
  // The score and complete name-value pairs make an odd count: "SCORE --hsc OUT" is 3. An even
  // count means a name without its value.
  if (args.size() % 2 != 1 || !options.contains("--hsc")) return Usage();
  try {
    std::ifstream in(score);
    if (!in) throw ScoreError("cannot open the score");
    Module module = ReadScore(in);
    // The first pass read to the end and left the stream in a failed state, in which seekg would
    // do nothing. Clearing has to come before the rewind.
    in.clear();
    in.seekg(0);
    ReadPatterns(in, module);
    Check(module);
    const double seconds = double(LoopTicks(module)) / kTickHz;
    if (seconds < module.minimumSeconds) {
      throw ScoreError("the loop lasts " + std::to_string(seconds) + " s, less than " +
                       std::to_string(module.minimumSeconds));
    }
    const std::vector<uint8_t> bytes = Build(module);
    // The module file is written before the C++ source, so it is already there if writing the
    // source fails.
    if (!WriteBinary(options["--hsc"], bytes)) throw ScoreError("cannot write " + options["--hsc"]);
    if (options.contains("--cpp") &&
        !WriteSource(options["--cpp"], bytes, options["--namespace"], options["--header"], score)) {
      throw ScoreError("cannot write " + options["--cpp"]);
    }
    std::printf("%s: %d patterns, %zu bytes, %zu order entries, loop %.1f s\n", module.name.c_str(),
                module.patterns, bytes.size(), module.order.size(), seconds);
  } catch (const ScoreError& e) {
    std::fprintf(stderr, "%s: %s\n", score.c_str(), e.what());
    return 1;
  }
  return 0;
}
