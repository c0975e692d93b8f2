/*
 * Runs a program in emulated time with a key script in place of a user. RunHeadless parses the
 * script and installs a HeadlessHost on the machine; its OnFrameStart then plays the items that
 * are due and enforces the frame limit. Sound is streamed to a WAV file if one is asked for. After
 * the run come the shots and dumps still left, then the closing of the WAV file and the trace,
 * where a failure makes the exit status 3.
 */
#include "host/headless/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/front_ends.h"
#include "host/common/png_writer.h"
#include "host/common/wav_writer.h"
#include "pc/renderer.h"
#include "pc/runtime/program_end.h"
#include "pc/sound.h"

namespace host {
namespace {
constexpr int kWavHz = 48000;
// Frames a program gets to end on its own after the break that --max-frames sends.
constexpr uint64_t kGraceFrames = 700;
}  // namespace

HeadlessHost::HeadlessHost(std::vector<ScriptItem> items, uint64_t maxFrames,
                           std::string programName)
    : script_(std::move(items)), maxFrames_(maxFrames), programName_(std::move(programName)) {}

void HeadlessHost::OnFrameStart(pc::Machine& machine) {
  const uint64_t frame = machine.Clock().FrameNumber();
  // The first frame at the limit sends the break, and stopping_ keeps it from being sent again.
  // With a limit of 1000 the break comes at frame 1000, and termination is requested from frame
  // 1700 on.
  if (!stopping_ && frame >= maxFrames_) {
    std::fprintf(stderr, "%s: stopped after %llu frames (--max-frames)\n", programName_.c_str(),
                 static_cast<unsigned long long>(maxFrames_));
    stopping_ = true;
    stopFrame_ = frame;
    machine.BiosServices().RequestBreak();
  }
  if (stopping_) {
    if (frame >= stopFrame_ + kGraceFrames) machine.RequestTerminate();
    // The script stands still during the grace frames; shots and dumps left in it are written by
    // FinishAfterEnd.
    return;
  }
  if (failed_) return;
  if (!script_.RunDue(machine, [&](const ScriptItem& item) { return Write(machine, item); })) {
    // Set before the end is requested, so that later frames and FinishAfterEnd leave the script
    // alone.
    failed_ = true;
    machine.RequestTerminate();
  }
}

void HeadlessHost::FinishAfterEnd(pc::Machine& machine) {
  if (failed_) return;
  failed_ = !script_.FinishAfterEnd([&](const ScriptItem& item) { return Write(machine, item); });
}

bool HeadlessHost::Write(pc::Machine& machine, const ScriptItem& item) {
  return item.kind == ScriptItem::Kind::kShot ? TakeShot(machine, item.path)
                                              : Dump(machine, item.path);
}

bool HeadlessHost::TakeShot(pc::Machine& machine, const std::string& path) {
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  std::vector<uint8_t> colours(pc::kScreenPixels);
  pc::RenderFrameColours(frame, colours.data());
  std::string error;
  if (!WritePng(path, colours.data(), pc::kScreenWidth, pc::kScreenHeight, pc::FrameColours(frame),
                error)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", programName_.c_str(), path.c_str(),
                 error.c_str());
    return false;
  }
  return true;
}

bool HeadlessHost::Dump(pc::Machine& machine, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(machine.Bus().Video().Memory(), 1, pc::kTextMemoryBytes,
                                           file) == size_t(pc::kTextMemoryBytes);
  // Taken before fclose, which may change errno.
  const int savedErrno = errno;
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", programName_.c_str(), path.c_str(),
                 std::strerror(savedErrno != 0 ? savedErrno : EIO));
  }
  return ok;
}

int RunHeadless(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program) {
  std::vector<ScriptItem> items;
  std::string error;
  if (!ParseKeyScript(options.keys, items, error)) {
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), error.c_str());
    // Status 2 means the run never started; 3, further down, that some output could not be
    // written.
    return 2;
  }
  HeadlessHost headless(std::move(items), options.maxFrames.value_or(kDefaultMaxFrames),
                        program.name);
  // The sound is rendered in step with emulated time and streamed into the WAV file.
  WavWriter wav;
  // Declared after wav and so destroyed before it on every return: the sink keeps a reference to
  // wav.
  std::unique_ptr<pc::SoundSystem> sound;
  if (!options.wavFile.empty()) {
    if (!wav.Open(options.wavFile, kWavHz)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program.name.c_str(), options.wavFile.c_str());
      return 2;
    }
    sound = std::make_unique<pc::SoundSystem>(machine, kWavHz, pc::SoundSystem::Mode::kHeadless);
    sound->SetSink([&wav](const int16_t* frames, size_t count) { wav.Write(frames, count); });
  }
  machine.SetHost(&headless);
  const int code = pc::RunProgram(machine, program.main);
  // The machine belongs to the caller and outlives headless, so it must not keep the pointer.
  machine.SetHost(nullptr);
  headless.FinishAfterEnd(machine);
  if (sound) {
    // The sound system writes through the sink, so it is finished and destroyed before Close
    // settles the header's sizes.
    sound->Finish();
    sound.reset();
    if (!wav.Close()) {
      std::fprintf(stderr, "%s: cannot write %s\n", program.name.c_str(), options.wavFile.c_str());
      return 3;
    }
  }
  int traceError = 0;
  if (!machine.EventTrace().Close(&traceError)) {
    std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", program.name.c_str(),
                 options.traceFile.c_str(), std::strerror(traceError));
    return 3;
  }
  // A failed shot or dump takes precedence over the program's own status.
  if (headless.Failed()) return 3;
  return code;
}

}  // namespace host
