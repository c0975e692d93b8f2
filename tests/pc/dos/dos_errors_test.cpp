// Host errors as the programs see them: real calls that fail on the host for real, through
// DOS, and the DOS status that comes out of each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pc/dos/dos.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Gives the DOS status of opening path for reading. A handle that was opened is closed again, so a
// case that succeeds unexpectedly holds nothing open during the cases after it.
int OpenStatus(pc::Dos& dos, const char* path) {
  int handle = -1;
  const int status = dos.OpenForReading(path, handle);
  if (status == pc::kDosOk) dos.Close(handle);
  return status;
}

// The same for creating. A create that succeeds also leaves its file on the host, so the cases
// below name targets that must be refused.
int CreateStatus(pc::Dos& dos, const char* path) {
  int handle = -1;
  const int status = dos.CreateForWriting(path, handle);
  if (status == pc::kDosOk) dos.Close(handle);
  return status;
}

// One failing call and the status it must give. The call takes the DOS as a parameter because the
// table is built once and run against it afterwards; what names the case when it fails.
struct Case {
  const char* what;
  std::function<int(pc::Dos&)> call;
  int status;
};

TEST(DosErrors, FailuresOnTheHostGiveTheirDosStatus) {
  TempDir root;
  WriteFile(root / "file.txt", "x");
  fs::create_directory(root / "dir");
  // C: is the whole host here, so that its devices and its own process can be reached.
  pc::Dos dos(pc::DosOptions{"/", root.Path().string()});
  const Case cases[] = {
      {"a missing file", [](pc::Dos& d) { return OpenStatus(d, "MISSING.TXT"); },
       pc::kDosFileNotFound},
      {"a file in a missing directory", [](pc::Dos& d) { return OpenStatus(d, "NOWHERE\\A.TXT"); },
       pc::kDosPathNotFound},
      {"a file where a directory should be",
       [](pc::Dos& d) { return CreateStatus(d, "FILE.TXT\\NEW.TXT"); }, pc::kDosPathNotFound},
      {"a directory opened as a file", [](pc::Dos& d) { return OpenStatus(d, "DIR"); },
       pc::kDosAccessDenied},
      {"a directory created over", [](pc::Dos& d) { return CreateStatus(d, "DIR"); },
       pc::kDosAccessDenied},
      {"a write to a full disk",
       [](pc::Dos& d) {
         int handle = -1;
         // A status other than zero ends the case here, so a failed open is reported as itself and
         // not taken for the write's result.
         if (const int status = d.CreateForWriting("C:\\DEV\\FULL", handle)) return status;
         size_t done = 0;
         // The host's /dev/full opens like any file and fails a write with "no space left", which
         // gives a full disk without filling one.
         const int status = d.Write(handle, "full", 4, done);
         d.Close(handle);
         return status;
       },
       pc::kDosDiskFull},
      {"a read the device fails",  // the process's own memory at address 0
       [](pc::Dos& d) {
         int handle = -1;
         // The open succeeds; it is the read at offset 0 that fails, since nothing is mapped at
         // that address.
         if (const int status = d.OpenForReading("C:\\PROC\\SELF\\MEM", handle)) return status;
         char byte = 0;
         size_t done = 0;
         const int status = d.Read(handle, &byte, 1, done);
         d.Close(handle);
         return status;
       },
       pc::kDosGeneralFailure},
      {"a seek before the start of a file",
       [](pc::Dos& d) {
         int handle = -1;
         if (const int status = d.OpenForReading("FILE.TXT", handle)) return status;
         const int status = d.Seek(handle, -1);
         d.Close(handle);
         return status;
       },
       pc::kDosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(dos), c.status) << c.what;
}

// Refusals by the permission bits, which root passes through: those cases are skipped there.
TEST(DosErrors, PermissionRefusalsAreAccessDenied) {
  TempDir root;
  WriteFile(root / "secret.txt", "x");
  fs::create_directory(root / "sealed");
  fs::create_directory(root / "blind");
  fs::create_directory(root / "shut");
  WriteFile(root / "blind" / "a.txt", "x");
  // The modes are set after the files are in place, since a.txt could not be read back or the
  // folders filled as freely later.
  chmod((root / "secret.txt").c_str(), 0);
  chmod((root / "sealed").c_str(), 0555);  // may be listed and entered, not written
  chmod((root / "blind").c_str(), 0311);   // may be entered, not listed
  chmod((root / "shut").c_str(), 0);
  // Tries the refusal itself instead of asking for the user id, so a user with root's privileges
  // under another id is skipped too.
  const int probe = open((root / "secret.txt").c_str(), O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    close(probe);
    chmod((root / "shut").c_str(), 0755);
    GTEST_SKIP() << "the permission bits do not hold for this user";
  }
  pc::Dos dos(DosOptionsOver(root));
  const Case cases[] = {
      {"a file that may not be read", [](pc::Dos& d) { return OpenStatus(d, "SECRET.TXT"); },
       pc::kDosAccessDenied},
      {"a file made in a folder that may not be written",
       [](pc::Dos& d) { return CreateStatus(d, "SEALED\\NEW.TXT"); }, pc::kDosAccessDenied},
      {"a search in a folder that may not be listed",
       [](pc::Dos& d) {
         pc::SearchRec rec;
         // The folder does hold a file that matches, so an empty result could not pass for the
         // refusal.
         return d.FindFirst("BLIND\\*.*", 0, rec);
       },
       pc::kDosAccessDenied},
      {"a change into a folder that may not be entered",
       [](pc::Dos& d) { return d.ChangeDirectory("SHUT"); }, pc::kDosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(dos), c.status) << c.what;
  chmod((root / "blind").c_str(), 0755);  // so that the folder can be removed
  chmod((root / "shut").c_str(), 0755);
}

TEST(DosErrors, NoFreeDescriptorIsTooManyOpenFiles) {
  if (kSanitized) GTEST_SKIP() << "needs free descriptors under the sanitizers";
  TempDir root;
  WriteFile(root / "art.ans", "x");
  // In a child, whose limit of open descriptors is lowered to the ones it has open.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pc::Dos dos(DosOptionsOver(root));
    // An open takes the lowest free number, and the limit is one above the highest number allowed.
    // If 0 to 6 are in use, this gives 7, and a limit of 7 leaves no number for another open. The
    // DOS is built first, so that whatever it holds open is already counted.
    const int lowestFree = open("/dev/null", O_RDONLY);
    close(lowestFree);
    const rlimit lowered{rlim_t(lowestFree), rlim_t(lowestFree)};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(255);
    int handle = -1;
    const int reading = dos.OpenForReading("ART.ANS", handle);
    const int creating = dos.CreateForWriting("NEW.TXT", handle);
    // Leaves without destructors, so the child neither cleans up the parent's folder nor goes on
    // with the test run. 254 reports that the two calls disagreed, 255 that the limit could not be
    // lowered.
    _exit(reading == creating ? reading : 254);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), pc::kDosTooManyOpenFiles);
}

}  // namespace
