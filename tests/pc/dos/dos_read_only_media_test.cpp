// A read-only medium, made for real: a file system mounted read-only in a child process's own
// mount namespace (with a user namespace for an ordinary user). Nothing can be written there,
// not even by root: creating is write-protected (150), files show read-only, and the probe's
// read-only open still works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos/dos.h"
#include "pc/runtime/files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr int kUnsupported = 77;  // the child could not make the mount

bool WriteText(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return bool(out);
}

bool EnterOwnMountNamespace() {
  if (geteuid() == 0) return unshare(CLONE_NEWNS) == 0;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Mounts a small file system at `dir` in a child, puts a file and a directory into it, makes
// it read-only and runs `body` over it. The child's exit code, or kUnsupported.
int InReadOnlyMount(const fs::path& dir, int (*body)(const fs::path&)) {
  const pid_t child = fork();
  if (child == 0) {
    if (!EnterOwnMountNamespace() ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
      _exit(kUnsupported);
    }
    {
      std::ofstream(dir / "existing.txt") << std::string(200, 'x');
      fs::create_directory(dir / "art");
    }
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      _exit(kUnsupported);
    }
    _exit(body(dir));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

pc::DosOptions Options(const fs::path& dir) {
  return {dir.string(), dir.string()};
}

// Runs `body` over a fresh read-only mount and expects its result; skips where the kernel
// does not let this process make one.
void ExpectOnReadOnlyMount(int expected, int (*body)(const fs::path&)) {
  TempDir mountPoint;
  const int result = InReadOnlyMount(mountPoint.Path(), body);
  if (result == kUnsupported) GTEST_SKIP() << "no read-only mount can be made here";
  EXPECT_EQ(result, expected);
}

TEST(DosReadOnlyMedia, CreatingAFileIsWriteProtected) {
  ExpectOnReadOnlyMount(pc::kDosWriteProtected, [](const fs::path& dir) {
    pc::Dos dos(Options(dir));
    pc::TextFile file(dos);
    return file.Create("WUG.APP");
  });
}

TEST(DosReadOnlyMedia, TruncatingAFileIsWriteProtected) {
  ExpectOnReadOnlyMount(pc::kDosWriteProtected, [](const fs::path& dir) {
    pc::Dos dos(Options(dir));
    pc::TextFile file(dos);
    return file.Create("ART\\..\\EXISTING.TXT");
  });
}

TEST(DosReadOnlyMedia, FilesShowReadOnlyEvenToRoot) {
  ExpectOnReadOnlyMount(pc::kAttrReadOnly, [](const fs::path& dir) {
    pc::Dos dos(Options(dir));
    pc::SearchRec rec;
    if (dos.FindFirst("EXISTING.TXT", pc::kAttrReadOnly, rec) != pc::kDosOk) return 255;
    return int(rec.attr);
  });
}

TEST(DosReadOnlyMedia, TheUntypedFileOpensForReadingOnlyAndReads) {
  ExpectOnReadOnlyMount(0, [](const fs::path& dir) {
    pc::Dos dos(Options(dir));
    pc::UntypedFile file(dos);
    if (file.OpenRead("EXISTING.TXT", 1) != pc::kDosOk) return 1;
    int64_t size = 0;
    uint8_t buffer[128];
    int done = 0;
    if (file.FileSize(size) != pc::kDosOk || size != 200) return 2;
    if (file.Seek(size - 128) != pc::kDosOk) return 3;
    if (file.BlockRead(buffer, 128, &done) != pc::kDosOk || done != 128) return 4;
    if (buffer[0] != 'x' || buffer[127] != 'x') return 5;
    return file.Close();
  });
}

TEST(DosReadOnlyMedia, DirectoriesCanStillBeEnteredAndListed) {
  ExpectOnReadOnlyMount(0, [](const fs::path& dir) {
    pc::Dos dos(Options(dir));
    if (dos.ChangeDirectory("ART") != pc::kDosOk) return 1;
    pc::SearchRec rec;
    if (dos.FindFirst("*.*", pc::kAttrDirectory, rec) != pc::kDosOk || rec.name != ".") return 2;
    pc::TextFile file(dos);
    return file.OpenRead("..\\EXISTING.TXT");
  });
}

}  // namespace
