/*
 * Turns a host command line into one run of a DOS program on the virtual PC. The option table
 * fills LaunchOptions; RunLauncher then settles the host directory for drive C: and builds the
 * machine, and PrepareMachine mounts the drives, sets the DOS command line and opens the trace.
 * RunOnFrontEnd chooses headless, window or terminal, and its result becomes the exit status.
 * Notes on written files and archives wait until the front end has returned, since it may hold the
 * screen until then.
 */
#include "host/launcher/launcher.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/common/archive_module.h"
#include "host/common/fm_module.h"
#include "host/common/front_ends.h"
#include "host/common/option_table.h"
#include "host/common/sdl_module.h"
#include "host/launcher/file_not_written.h"
#include "pc/fm_library.h"

namespace host {
namespace {

constexpr int kUsageStatus = 2;

// What the host options' table fills in.
struct LaunchParse {
  // The handlers write straight into the caller's options, so a parse that fails can leave some of
  // them set.
  LaunchOptions& options;
  bool help = false;
  bool version = false;
};

bool NumberValue(const std::string& option, const std::string& text, uint64_t& out,
                 std::string& message) {
  // from_chars takes no leading blank or sign here and reports a value beyond 64 bits. The pointer
  // test refuses what follows the digits, so "12" passes while "12x" and an empty text fail.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || ptr != text.data() + text.size()) {
    message = "option " + option + " needs a number, not '" + text + "'";
    return false;
  }
  return true;
}

// A key script longer than this is no script a person wrote.
constexpr std::uintmax_t kKeyScriptMaxBytes = std::uintmax_t(1) << 20;

// The key script of --keys-file: a regular file of a sane size, read whole; false with the
// reason otherwise.
bool ReadKeyScript(const std::string& path, std::string& text, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!in || error) {
    why = std::strerror(errno);
    return false;
  }
  // Opening alone proves little: a directory can open without an error, and a device has no size
  // to hold against the limit.
  if (!std::filesystem::is_regular_file(status)) {
    why = "not a regular file";
    return false;
  }
  // Asked before reading, so that an oversized file is never pulled into memory. Exactly 1048576
  // bytes still pass; the shift by 20 turns that limit into the 1 of the message.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kKeyScriptMaxBytes) {
    why = "longer than " + std::to_string(kKeyScriptMaxBytes >> 20) + " MiB";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// One table serves the parser, the help text and LaunchOptionNames. Rows with an empty name are
// headings, and rows without a handler only describe a key or the mouse wheel. A handler captures
// nothing: what it sets goes through p, and when it returns false it has put the reason in
// message.
constexpr Option<LaunchParse> kLaunchOptions[] = {
    {"", "", "Host options:"},
    {"--window", "", "show the PC's screen in a window (the default with a display)",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.frontEnd = FrontEnd::kWindow;
       return true;
     }},
    {"--terminal", "", "draw the screen in this terminal (the default without one)",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.frontEnd = FrontEnd::kTerminal;
       return true;
     }},
    {"--headless", "", "no window and no sound device; emulated time only",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.frontEnd = FrontEnd::kHeadless;
       return true;
     }},
    {"--aspect", "", "stretch the window to 4:3 as a monitor showed it",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.aspect = true;
       return true;
     }},
    {"--scale", "N", "scale the window by N (default: the largest that fits)",
     [](LaunchParse& p, const std::string& value, std::string& message) {
       uint64_t scale = 0;
       if (!NumberValue("--scale", value, scale, message)) return false;
       // Checked while still 64 bits wide, so that a huge number cannot wrap into the range when
       // it is cut to int.
       if (scale < 1 || scale > 16) {
         message = "--scale takes a factor from 1 to 16";
         return false;
       }
       p.options.scale = int(scale);
       return true;
     }},
    {"--full-screen", "", "start in full screen (Alt+Enter toggles it)",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.fullScreen = true;
       return true;
     }},
    {"--close-at-end", "", "close the window when the program ends, not at a key",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.closeAtEnd = true;
       return true;
     }},
    {"--rate", "host|vga", "lock frames to the display's refresh, or keep 70.087 Hz",
     [](LaunchParse& p, const std::string& rate, std::string& message) {
       if (rate == "host") {
         p.options.rate = RateMode::kHost;
       } else if (rate == "vga") {
         p.options.rate = RateMode::kVga;
       } else {
         message = "--rate takes host or vga, not '" + rate + "'";
         return false;
       }
       return true;
     }},
    {"--drive", "X:=PATH", "mount a host directory or an archive as drive X (D: to Z:)",
     [](LaunchParse& p, const std::string& drive, std::string& message) {
       // Lower case is accepted, so d:=/srv mounts drive D. The cast to uint8_t keeps toupper
       // defined for bytes above 127.
       const char letter = drive.empty() ? 0 : char(std::toupper(uint8_t(drive[0])));
       // The length is tested first because substr(1, 2) throws on an empty string. Four
       // characters are the least that leave a path: "D:=a" gives the letter D and the path "a".
       if (drive.size() < 4 || drive.substr(1, 2) != ":=" || letter < 'D' || letter > 'Z') {
         message = "--drive takes X:=PATH with X from D to Z";
         return false;
       }
       // Each use adds a drive, and PrepareMachine mounts them in this order.
       p.options.drives.emplace_back(letter, drive.substr(3));
       return true;
     }},
    {"--mute", "", "open no sound device; run silent",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.options.mute = true;
       return true;
     }},
    {"", "", "Keys in the window and the terminal:"},
    {"Ctrl+F8", "", "mute or unmute the sound"},
    {"mouse wheel", "", "one notch is one Up or Down key"},
    {"Ctrl+F5", "", "(window) save the screen as a PNG in the starting directory"},
    {"", "", "Headless options:"},
    {"--keys", "SCRIPT", "keys, 'text', +N (wait N frames), shot:FILE.png, dump:FILE",
     [](LaunchParse& p, const std::string& script, std::string&) {
       p.options.keys = script;
       return true;
     }},
    {"--keys-file", "FILE", "read the key script from a file",
     [](LaunchParse& p, const std::string& path, std::string& message) {
       std::string why;
       // This fills the same string as --keys, so of the two options the one handled last wins.
       if (!ReadKeyScript(path, p.options.keys, why)) {
         message = "cannot read the key script " + path + ": " + why;
         return false;
       }
       return true;
     }},
    {"--trace", "FILE", "write one line per platform event",
     [](LaunchParse& p, const std::string& file, std::string&) {
       p.options.traceFile = file;
       return true;
     }},
    {"--wav", "FILE", "write the sound output as a 16-bit WAV file",
     [](LaunchParse& p, const std::string& file, std::string&) {
       p.options.wavFile = file;
       return true;
     }},
    {"--max-frames", "N", "end as by Ctrl-Break after N frames (default: 10 minutes)",
     [](LaunchParse& p, const std::string& value, std::string& message) {
       uint64_t frames = 0;
       if (!NumberValue("--max-frames", value, frames, message)) return false;
       // Zero is a valid limit: the break then goes out at the first frame. Since the field is
       // optional, 0 still counts as given and needs --headless.
       p.options.maxFrames = frames;
       return true;
     }},
    {"-h, -?, --help", "", "",
     [](LaunchParse& p, const std::string&, std::string&) {
       // Only noted here; ParseLaunchOptions makes the text once the whole parse has succeeded.
       p.help = true;
       return true;
     },
     true},
    {"--version", "", "",
     [](LaunchParse& p, const std::string&, std::string&) {
       p.version = true;
       return true;
     },
     true},
};
// The column where the help of an option starts.
constexpr std::size_t kHelpColumn = 22;

// The arguments part is shown only for a program that takes them, as ParseLaunchOptions refuses
// them for the others.
std::string Usage(const ProgramInfo& program) {
  return "Usage: " + program.name + " [HOST OPTIONS]" +
         (program.takesArguments ? " [--] [ARGUMENTS]" : "") + "\n" + program.summary + "\n\n" +
         OptionHelp(kLaunchOptions, kHelpColumn);
}

// The DOS command line: host paths that name something become DOS paths.
std::string DosArguments(pc::Dos& dos, const std::vector<std::string>& arguments) {
  // The arguments are joined by single blanks without quotes, since DOS hands a program one line
  // and not a list.
  std::string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += ' ';
    // Names that exist on the host, and paths that go on inside an archive.
    std::optional<std::string> dosPath;
    // An empty argument is not looked up. Where the look-up gives no DOS path, the argument goes
    // in as typed, so switches and new file names pass unchanged.
    if (!argument.empty()) dosPath = dos.DosPathOfHost(argument);
    line += dosPath.value_or(argument);
  }
  return line;
}

// The host's current directory, where drive C: starts. A directory that was deleted, or one
// whose path is longer than the host can give, would leave C: at the host's root without a
// word (and a program would write its files there): that is an error instead.
bool HostCurrentDirectory(const ProgramInfo& program, std::string& directory) {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) != nullptr) {
    directory = path;
    return true;
  }
  // Kept at once, because the calls below may change errno.
  const int error = errno;
  if (error == ENOENT) {
    std::fprintf(stderr, "%s: the current directory no longer exists; change to one that does\n",
                 program.name.c_str());
  } else if (error == ERANGE || error == ENAMETOOLONG) {
    std::fprintf(stderr,
                 "%s: the current directory's path is longer than the host can give (%d bytes)\n",
                 program.name.c_str(), PATH_MAX);
  } else {
    std::fprintf(stderr, "%s: cannot tell the current directory: %s\n", program.name.c_str(),
                 std::strerror(error));
  }
  return false;
}

// A pattern such as *.TXT names no single file, so looking it up would bring a note about a
// missing file that means nothing.
bool HasWildcard(const std::string& argument) {
  return argument.find_first_of("*?") != std::string::npos;
}

// A first argument that names nothing, on the host or as a DOS path, still goes to the program
// as typed; the user is told first what the program will make of it.
void NoteArgumentNamingNothing(pc::Dos& dos, const ProgramInfo& program,
                               const std::vector<std::string>& arguments) {
  if (program.argumentNamingNothing.empty() || arguments.empty()) return;
  const std::string& first = arguments.front();
  if (first.empty() || first == "/#" || HasWildcard(first)) return;
  std::error_code ignored;
  std::string hostPath;
  // One successful look-up is enough to stay quiet: the name exists on the host, it resolves as a
  // DOS path, or the host path has a DOS form. With the error_code, a path that cannot be examined
  // counts as not found instead of throwing.
  if (std::filesystem::exists(first, ignored) || dos.ResolveExisting(first, hostPath) == 0 ||
      dos.DosPathOfHost(first)) {
    return;
  }
  std::fprintf(stderr, "%s: no file or directory \"%s\"; %s\n", program.name.c_str(), first.c_str(),
               program.argumentNamingNothing.c_str());
}

// Once the run has ended: what DOS could not show of the archives the program read.
void ReportArchiveNotes(const pc::Dos& dos, const ProgramInfo& program) {
  for (const std::string& note : dos.ArchiveNotes()) {
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), note.c_str());
  }
  // This does not touch the exit status, as the run went on with archives shown as files.
  if (const std::string error = ArchiveModuleError(); !error.empty()) {
    std::fprintf(stderr, "%s: archives are shown as files: %s\n", program.name.c_str(),
                 error.c_str());
  }
}

// Once the screen is given back: the files the program created or rewrote, by host path.
void ReportFilesWritten(const pc::Dos& dos, const ProgramInfo& program) {
  for (const std::string& path : dos.FilesWritten()) {
    std::fprintf(stderr, "%s: wrote %s\n", program.name.c_str(), path.c_str());
  }
  ReportArchiveNotes(dos, program);
}

// The machine's drives, the program's command line and the trace, as the options ask; false
// once a line on stderr has said what could not be done.
bool PrepareMachine(pc::Machine& machine, const LaunchOptions& options,
                    const ProgramInfo& program) {
  pc::Dos& dos = machine.DosServices();
  // The drives come first, so that the path look-ups below run with them in place. The first mount
  // that fails ends the set-up.
  for (const auto& [letter, path] : options.drives) {
    if (!dos.MountDrive(letter, path)) {
      std::fprintf(stderr, "%s: cannot mount %s as drive %c:\n", program.name.c_str(), path.c_str(),
                   letter);
      return false;
    }
  }
  std::error_code ignored;
  // On Linux this link leads to the running binary. If it cannot be read, or has no DOS path, the
  // program's path stays at the made-up one, such as C:\ENLIST.EXE.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  std::string programPath = "C:\\" + program.dosName;
  if (!self.empty()) {
    if (auto dosSelf = dos.DosPathOfHost(self.string())) programPath = *dosSelf;
  }
  // Said now, before a front end takes over the screen.
  NoteArgumentNamingNothing(dos, program, options.programArguments);
  dos.SetCommandLine(programPath, DosArguments(dos, options.programArguments));

  // Opened last, so a drive that cannot be mounted leaves no new trace file behind. RunHeadless
  // closes it and reports errors that show up only then.
  if (!options.traceFile.empty() && !machine.EventTrace().Open(options.traceFile)) {
    std::fprintf(stderr, "%s: cannot write the trace %s\n", program.name.c_str(),
                 options.traceFile.c_str());
    return false;
  }
  return true;
}

// The run on the front end the options choose, or the first that can be had of the window and
// the terminal; the program's exit status.
int RunOnFrontEnd(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program) {
  pc::Dos& dos = machine.DosServices();
  // These options have their effect in RunHeadless, so with another front end they are refused
  // instead of being silently ignored. An empty value counts as not given.
  const bool headlessOnly = !options.keys.empty() || !options.traceFile.empty() ||
                            options.maxFrames.has_value() || !options.wavFile.empty();
  if (options.frontEnd == FrontEnd::kHeadless) {
    const int code = RunHeadless(machine, options, program);
    // A headless run reports the archives only; the list of written files is for the window and
    // the terminal.
    ReportArchiveNotes(dos, program);
    return code;
  }
  if (headlessOnly) {
    std::fprintf(stderr, "%s: --keys, --trace, --wav and --max-frames need --headless\n",
                 program.name.c_str());
    return kUsageStatus;
  }
  // Tells a run that took place from a front end that could not start. A returned code means
  // something only when this is true.
  bool available = false;
  // Taken for --window and also when no front end was named. In the second case a window that
  // cannot be had is passed over without a word and the terminal is tried next.
  if (options.frontEnd != FrontEnd::kTerminal) {
    std::string sdlError;
    const SdlModule* sdl = LoadSdlModule(sdlError);
    // Without the module, available stays false, so the 0 is never returned.
    const int code = sdl != nullptr ? sdl->runWindow(machine, options, program, available) : 0;
    if (available) {
      ReportFilesWritten(dos, program);
      return code;
    }
    if (options.frontEnd == FrontEnd::kWindow) {
      // A module that did not load and a display that did not open need different advice, and
      // sdlError has text for the first only.
      if (sdl == nullptr) {
        std::fprintf(stderr, "%s: the window needs SDL's module: %s\n", program.name.c_str(),
                     sdlError.c_str());
      } else {
        std::fprintf(stderr, "%s: no display can be opened; run with --terminal or --headless\n",
                     program.name.c_str());
      }
      return kUsageStatus;
    }
  }
  // available is still false here, whether or not the window was tried, so it can serve again.
  const int code = RunTerminal(machine, options, program, available);
  if (available) {
    ReportFilesWritten(dos, program);
    return code;
  }
  std::fprintf(stderr,
               "%s: no display and no terminal; run with --headless (see --help for its "
               "options)\n",
               program.name.c_str());
  return kUsageStatus;
}

}  // namespace

// Taken from the table itself, so that a new row needs no second list.
std::vector<std::string> LaunchOptionNames() {
  return OptionNames(kLaunchOptions);
}

// True means that the options are ready or, with exitNow set, that message is text to print in
// place of a run. False means that message is an error line.
bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& options,
                        std::string& message, bool& exitNow, int& exitStatus,
                        const ProgramInfo& program) {
  exitNow = false;
  exitStatus = 0;
  LaunchParse parse{options};
  std::size_t next = 0;
  if (!ParseOptions(kLaunchOptions, args, program.name, "unknown option ", " (see --help)", parse,
                    next, message)) {
    return false;
  }
  // Comes before the check for stray arguments, so --help is answered even beside them. Help wins
  // when both are asked for.
  if (parse.help || parse.version) {
    message = parse.help ? Usage(program) : program.name + " " + program.version + "\n";
    exitNow = true;
    return true;
  }
  if (!program.takesArguments && next < args.size()) {
    message = program.name + ": takes no arguments (\"" + args[next] + "\"); see --help";
    return false;
  }
  // The parser leaves next at the first argument that is not a host option; from there on all
  // belongs to the program.
  options.programArguments.assign(args.begin() + std::ptrdiff_t(next), args.end());
  return true;
}

int RunLauncher(int argc, char** argv, const ProgramInfo& program) {
  std::vector<std::string> args(argv + 1, argv + argc);
  LaunchOptions options;
  std::string message;
  bool exitNow = false;
  int exitStatus = 0;
  if (!ParseLaunchOptions(args, options, message, exitNow, exitStatus, program)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kUsageStatus;
  }
  if (exitNow) {
    // fputs adds no newline, so the message must bring its own; the error line above gets one from
    // its format.
    std::fputs(message.c_str(), stdout);
    return exitStatus;
  }

  pc::DosOptions dosOptions;
  // Puts an empty string in the optional for HostCurrentDirectory to fill. This has to be done
  // before the options are moved into the machine.
  dosOptions.hostCurrentDirectory.emplace();
  if (!HostCurrentDirectory(program, *dosOptions.hostCurrentDirectory)) return kUsageStatus;
  // Found now rather than by the sound thread at the card's first block.
  pc::FindFmLibrary();
  pc::Machine machine(std::move(dosOptions));
  if (!PrepareMachine(machine, options, program)) return kUsageStatus;
  // Made before the run because it notes whether the program's file is there already; afterwards a
  // file the run created could not be told from an older one.
  const FileNotWritten file(program);
  const int code = RunOnFrontEnd(machine, options, program);
  // Waits for the front end to return, so the line lands on a screen that has been given back. It
  // explains the status without changing it.
  file.Report(code);
  // A missing FM module costs only the music, so the program's status stands.
  if (const std::string error = FmModuleError(); !error.empty()) {
    std::fprintf(stderr, "%s: no AdLib music: %s\n", program.name.c_str(), error.c_str());
  }
  return code;
}

}  // namespace host
