#pragma once
// What one run of a program is: the program, and the options its front end runs it with.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace host {

struct ProgramInfo {
  std::string name;     // "tessera"
  std::string version;  // "2.0"
  std::string summary;  // one line for --help
  std::string dosName;  // "TESSERA.EXE", the fallback of argument 0
  std::function<void(pc::Machine&)> main;
  // What the program does with a first argument that names nothing ("browsing with it as a
  // mask"); empty when it takes no such argument.
  std::string argumentNamingNothing = {};
  // Whether the program reads a command line of its own; without one, arguments are refused.
  bool takesArguments = true;
  // The file the program writes in its starting directory ("wug.app"), or empty.
  std::string writes = {};
};

enum class FrontEnd { kAuto, kWindow, kTerminal, kHeadless };
enum class RateMode { kAuto, kHost, kVga };

struct LaunchOptions {
  FrontEnd frontEnd = FrontEnd::kAuto;
  std::string keys;  // headless key script
  std::string traceFile;
  std::string wavFile;
  std::optional<uint64_t> maxFrames;
  bool aspect = false;
  int scale = 0;  // 0: the largest whole factor that fits
  bool fullScreen = false;
  bool mute = false;        // open no sound device
  bool closeAtEnd = false;  // the window closes when the program ends, without a key
  RateMode rate = RateMode::kAuto;
  std::vector<std::pair<char, std::string>> drives;
  std::vector<std::string> programArguments;
};

// Ten minutes of emulated time.
constexpr uint64_t kDefaultMaxFrames = 42052;

}  // namespace host
