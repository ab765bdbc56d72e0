// The exporter under faults, end to end: full disks, places it may not write, broken font
// files, memory it cannot have, and sizes at the 16-bit limits. Every failure is one line on
// standard error and exit 1 (2 for a value refused before any work), and nothing is left
// behind: no temporary file, and an existing sheet exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export.h"
#include "exporter_run.h"
#include "scratch_dir.h"
#include "sheet_reference.h"

using testing_exporter::Quote;
using testing_exporter::Result;
using testing_exporter::Unprivileged;
using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr char kPrefix[] = "glyphgrid-export: ";
const std::string kNoMemoryToCapture =
    "There is not enough memory to capture the characters at this size; choose a smaller size.";

// Standard error as the user sees it. AddressSanitizer adds a warning of its own before an
// allocation it refuses returns null; that line is the sanitizer's, not the program's.
std::string UserLines(const std::string& err) {
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (!(kSanitized && line.rfind("==", 0) == 0 &&
          line.find("WARNING: AddressSanitizer failed to allocate") != std::string::npos))
      kept += line;
    at = end;
  }
  return kept;
}

// Runs the exporter through the shell (prefix: a limit, another user, variables), with
// standard error as the user sees it.
Result RunExporter(const std::string& args, const std::string& prefix = "") {
  Result r = testing_exporter::Run(args, prefix);
  r.err = UserLines(r.err);
  return r;
}

// Less memory than the large sizes need: a lowered address space or, under AddressSanitizer,
// whose shadow memory needs more address space than any such limit, a cap on each allocation.
std::string MemoryLimit(int kilobytes) {
  if (kSanitized)
    return "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=" +
           std::to_string(std::max(1, kilobytes / 1024)) + "\" exec";
  return "ulimit -v " + std::to_string(kilobytes) + "; exec";
}

// Whether err is exactly one of the two sentences for memory that could not be had.
bool IsNoMemoryLine(const std::string& err) {
  const std::string compose =
      std::string(kPrefix) + "There is not enough memory to compose the font sheet of ";
  const bool one_line = !err.empty() && err.find('\n') == err.size() - 1;
  return one_line && (err == kPrefix + kNoMemoryToCapture + "\n" ||
                      (err.rfind(compose, 0) == 0 &&
                       err.find(" pixels; choose a smaller size.\n") != std::string::npos));
}

// The names in a folder, sorted, to see that nothing was added or left.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// The bytes of a sheet exported without any fault.
std::string Exported(const std::string& args) {
  ScratchDir dir;
  const Result r = RunExporter(args + " " + Quote(dir / "sheet.pcx"));
  EXPECT_EQ(r.code, 0) << args << ": " << r.err;
  return ReadFile(dir / "sheet.pcx");
}

// The pixels of a PCX file by the format's rules; empty when it is not a whole one.
std::vector<uint8_t> DecodePcx(const std::string& file, int32_t* width, int32_t* height) {
  sheet_reference::Image image;
  if (!sheet_reference::DecodePcx(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                  &image).empty())
    return {};
  *width = image.width;
  *height = image.height;
  return image.pixels;
}

bool HasInk(const std::string& file) {
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> pixels = DecodePcx(file, &w, &h);
  return std::find(pixels.begin(), pixels.end(), 254) != pixels.end();
}

const char kSmall[] = "-f 'Glyphgrid Fixture' -s 8";  // a 769 x 577 sheet, 38 KB
const char kLarger[] = "-f 'Glyphgrid Fixture' -s 40";  // 350 KB

// --- Full disks ----------------------------------------------------------------------------

TEST(OutputFaults, TheFullDeviceIsAWriteError) {
  const Result r = RunExporter(std::string(kSmall) + " /dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, std::string(kPrefix) + "Error writing /dev/full: No space left on device\n");
}

TEST(OutputFaults, AFullDiskKeepsTheOldSheetAndLeavesNoTemporary) {
  ScratchDir dir;
  if (!dir.MountTiny("64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = dir / "sheet.pcx";
  const std::string old = Exported(kSmall);
  WriteFile(path, old);
  const Result r = RunExporter(std::string(kLarger) + " " + Quote(path));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kPrefix + ("Error writing " + path) + ": No space left on device\n");
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"sheet.pcx"});
}

// --- Places that cannot be written -----------------------------------------------------------

TEST(OutputFaults, PlacesTheUserMayNotWriteAreOpenErrors) {
  const std::string as_user = Unprivileged();
  if (as_user.empty()) GTEST_SKIP() << "no unprivileged user can run the exporter here";
  const std::string old = Exported(kSmall);
  struct Case {
    const char* what;
    mode_t folder_mode;
    const char* existing;  // a sheet already there, or null
    mode_t file_mode;
  };
  const Case cases[] = {
      {"a read-only file", 0777, "sheet.pcx", 0444},
      {"a new file in a folder without write permission", 0555, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    const std::string dir = scratch / "out";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string path = dir + "/sheet.pcx";
    if (c.existing) {
      WriteFile(path, old);
      chmod(path.c_str(), c.file_mode);
    }
    chmod(dir.c_str(), c.folder_mode);
    const std::set<std::string> before = Listing(dir);
    const Result r = RunExporter(std::string(kLarger) + " " + Quote(path), as_user);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kPrefix + ("Error opening " + path) + ": Permission denied\n");
    if (c.existing) {
      EXPECT_EQ(ReadFile(path), old);
    }
    EXPECT_EQ(Listing(dir), before);
    chmod(dir.c_str(), 0755);
  }
}

// As opening it for writing allows: the folder takes no temporary file, the file is rewritten.
TEST(OutputFaults, AWritableFileInAFolderWithoutWritePermissionIsRewrittenInPlace) {
  const std::string as_user = Unprivileged();
  if (as_user.empty()) GTEST_SKIP() << "no unprivileged user can run the exporter here";
  ScratchDir scratch;
  chmod(scratch.path().c_str(), 0755);
  const std::string dir = scratch / "out", path = dir + "/sheet.pcx";
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  WriteFile(path, Exported(kLarger));
  chmod(path.c_str(), 0666);
  chmod(dir.c_str(), 0555);
  const Result r = RunExporter(std::string(kSmall) + " " + Quote(path), as_user);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFile(path) == Exported(kSmall));  // the shorter sheet, nothing of the old after it
  EXPECT_EQ(Listing(dir), std::set<std::string>{"sheet.pcx"});
  chmod(dir.c_str(), 0755);
}

// The owner replacing their own set-id file keeps its bits, replaced or rewritten in place:
// the mode is set after the data and the owner, which both clear them.
TEST(OutputFaults, AnOwnersSetIdBitsSurviveTheRewrite) {
  const std::string as_user = Unprivileged();
  if (as_user.empty() || geteuid() != 0) GTEST_SKIP() << "needs root to run the exporter as nobody";
  struct Case {
    mode_t mode;
    bool hard_linked;
  };
  const Case cases[] = {{04755, false}, {02775, false}, {06755, false}, {04755, true}, {02775, true}};
  const std::string sheet = Exported(kSmall);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.hard_linked ? " in place" : ""));
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    const std::string dir = scratch / "out", path = dir + "/sheet.pcx";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    WriteFile(path, "old");
    if (c.hard_linked) {
      ASSERT_EQ(link(path.c_str(), (dir + "/other.pcx").c_str()), 0);
    }
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const Result r = RunExporter(std::string(kSmall) + " " + Quote(path), as_user);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadFile(path) == sheet);
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

// In a sticky folder, another user's file cannot be replaced by a rename: one the user may
// write is rewritten in place, one they may not is refused before anything is rendered (the
// size given fails at rendering).
TEST(OutputFaults, AFileTheRenameCannotReplaceIsRewrittenInPlaceOrRefusedFirst) {
  const std::string as_user = Unprivileged();
  if (as_user.empty() || geteuid() != 0) GTEST_SKIP() << "needs root to run the exporter as nobody";
  struct Case {
    mode_t mode;  // of root's file
    const char* args;
    int code;
    const char* reason;  // of the refusal, or null
  };
  const Case cases[] = {
      {0666, kSmall, 0, nullptr},
      {0644, "-f 'Liberation Mono' --size=-2731", 1, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    const std::string dir = scratch / "shared", path = dir + "/sheet.pcx";
    ASSERT_EQ(mkdir(dir.c_str(), 01777), 0);
    chmod(dir.c_str(), 01777);
    WriteFile(path, "old");
    chmod(path.c_str(), c.mode);
    struct stat before {};
    stat(path.c_str(), &before);
    const Result r = RunExporter(std::string(c.args) + " " + Quote(path), as_user);
    EXPECT_EQ(r.code, c.code);
    if (c.reason) {
      EXPECT_EQ(r.err, kPrefix + ("Error opening " + path) + ": " + c.reason + "\n");
      EXPECT_EQ(ReadFile(path), "old");
    } else {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(ReadFile(path) == Exported(kSmall));
    }
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(Listing(dir), std::set<std::string>{"sheet.pcx"});
  }
}

// Standard output by two names is refused before anything is written to it: "-", the
// names of its descriptor, and the file it is redirected to.
TEST(OutputFaults, TwoOutputsOnStandardOutputAreRefusedBeforeAnyIsWritten) {
  ScratchDir dir;
  const std::string out = dir / "out";
  const std::pair<std::string, std::string> cases[] = {
      {"-", "/dev/stdout"}, {"-", "/proc/self/fd/1"}, {"/dev/stdout", "/dev/fd/1"}, {"-", out}};
  for (const auto& [sheet, header] : cases) {
    SCOPED_TRACE(header);
    std::filesystem::remove(out);
    const Result r = RunExporter(std::string(kSmall) + " --c-header " + Quote(header) + " " +
                                 Quote(sheet) + " >" + Quote(out));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string(kPrefix) + "--c-header needs a file of its own.\n");
    EXPECT_EQ(ReadFile(out), "");
  }
}

// Outputs naming the process's own streams are written to the stream as it stands: appended
// where it appends, after what went before it and before what follows, and never truncated,
// by a run that fails either.
TEST(OutputFaults, TheStandardStreamsAreWrittenAsTheyAreNeverReopened) {
  ScratchDir dir;
  const std::string log = dir / "log", sheet = dir / "sheet.pcx";
  ASSERT_EQ(RunExporter(std::string(kSmall) + " --bdf " + Quote(dir / "font.bdf") + " " +
                        Quote(sheet)).code, 0);
  const std::string bdf = ReadFile(dir / "font.bdf");
  const auto shell = [](const std::string& script) {
    const int status = std::system(("/bin/sh -c " + Quote(script)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string exporter = std::string(GLYPHGRID_EXPORT) + " " + kSmall;
  struct Case {
    const char* path;
    const char* redirection;  // of the stream named, appending to the log
    bool fails;               // a run refused after the places were checked
  };
  const Case cases[] = {
      {"/dev/stdout", ">>", false},     {"/dev/fd/1", ">>", false},
      {"/proc/self/fd/1", ">>", false}, {"/dev/stderr", "2>>", false},
      {"/dev/fd/2", "2>>", false},      {"/proc/self/fd/2", "2>>", false},
      {"/proc/self/fd/3", "3>>", false}, {"/dev/stdout", ">>", true},
      {"/dev/stderr", "2>>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.fails ? " failing" : ""));
    WriteFile(log, "old\n");
    // Only the stream named goes to the log; the others to /dev/null.
    std::string streams = " >/dev/null 2>/dev/null ";
    streams += std::string(c.redirection) + Quote(log);
    const std::string args = c.fails ? "-f 'Liberation Mono' --size=-2731" : kSmall;
    const int code = shell(std::string(GLYPHGRID_EXPORT) + " " + args + " --bdf " + c.path + " " +
                           Quote(sheet) + streams);
    EXPECT_EQ(code, c.fails ? 1 : 0);
    const std::string got = ReadFile(log);
    if (c.fails) {
      EXPECT_EQ(got.substr(0, 4), "old\n");
      EXPECT_EQ(got.find("STARTFONT"), std::string::npos);
    } else {
      EXPECT_TRUE(got == "old\n" + bdf) << got.substr(0, 80);
    }
  }
  // Between what a script writes before and after it, in one file.
  const std::string all = dir / "all.h", gfx = dir / "font.h";
  ASSERT_EQ(RunExporter(std::string(kSmall) + " --symbol font --gfx " + Quote(gfx) + " " +
                        Quote(sheet)).code, 0);
  for (const char* into : {" >", " | cat >"}) {  // a file, and a pipe
    SCOPED_TRACE(into);
    ASSERT_EQ(shell("{ echo '// part 1'; " + exporter + " --symbol font --gfx /dev/stdout " +
                    Quote(sheet) + "; echo '// part 3'; }" + into + Quote(all)),
              0);
    EXPECT_TRUE(ReadFile(all) == "// part 1\n" + ReadFile(gfx) + "// part 3\n");
  }
}

// One output named twice is one mistake, refused before any work with one message and one exit
// code, however the second name is spelt.
TEST(OutputFaults, OneOutputNamedTwiceIsRefusedAlikeHoweverSpelt) {
  ScratchDir dir;
  const std::string sheet = dir / "sheet.pcx";
  ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
  WriteFile(sheet, "old");
  ASSERT_EQ(symlink("sheet.pcx", (dir / "link.h").c_str()), 0);
  ASSERT_EQ(symlink("new.h", (dir / "dangling.h").c_str()), 0);
  ASSERT_EQ(link(sheet.c_str(), (dir / "hard.h").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {sheet, sheet},
      {sheet, dir.path() + "/./sheet.pcx"},
      {sheet, dir.path() + "/sub/../sheet.pcx"},
      {sheet, dir / "link.h"},
      {sheet, dir / "hard.h"},
      {dir / "new.h", dir / "dangling.h"},  // a link to where the other is to be made
  };
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(second);
    const bool header_first = first != sheet;
    const Result r = RunExporter(std::string(kSmall) + " --c-header " +
                                 Quote(header_first ? first : second) + " --gfx " +
                                 Quote(header_first ? second : dir / "g.h") + " " + Quote(sheet));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string(kPrefix) + (header_first ? "--gfx" : "--c-header") +
                         " needs a file of its own.\n");
    EXPECT_EQ(ReadFile(sheet), "old");
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"dangling.h", "hard.h", "link.h", "sheet.pcx", "sub"}));
  }
}

// In a sticky folder anyone may write to, a target with other hard links may be anyone's link
// to anyone's file: refused before anything is rendered, whether or not the kernel let a user
// make the link (fs.protected_hardlinks), and the linked file is left as it was.
TEST(OutputFaults, AHardLinkInASharedFolderIsNeverWrittenThrough) {
  const std::string as_user = Unprivileged();
  if (as_user.empty() || geteuid() != 0) GTEST_SKIP() << "needs root to link as nobody";
  const std::string sysctl = "/proc/sys/fs/protected_hardlinks";
  const std::string setting = ReadFile(sysctl);
  struct Case {
    const char* protect;  // fs.protected_hardlinks while the user links
    mode_t mode;          // of root's file
    const char* args;
  };
  const Case cases[] = {
      {"0", 0644, kSmall},
      {"0", 0644, "-f 'Liberation Mono' --size=-2731"},  // would fail at rendering
      {"1", 0666, kSmall},  // a file the user may write: linked under either setting
      {"0", 0666, kSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "protected_hardlinks " << c.protect << ", " << std::oct << c.mode);
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    const std::string shared = scratch / "shared", victim = scratch / "victim", path = shared + "/sheet.pcx";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    chmod(shared.c_str(), 01777);
    WriteFile(victim, "root's own file");
    chmod(victim.c_str(), c.mode);
    std::ofstream(sysctl) << c.protect;
    const bool set = ReadFile(sysctl) == std::string(c.protect) + "\n";
    const int linked = std::system((as_user + " ln " + Quote(victim) + " " + Quote(path)).c_str());
    std::ofstream(sysctl) << setting;
    if (!set) GTEST_SKIP() << "cannot set fs.protected_hardlinks here";
    ASSERT_EQ(linked, 0) << "the user could not link the file";
    const Result r = RunExporter(std::string(c.args) + " " + Quote(path));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kPrefix + ("Error opening " + path) +
                         ": the file has other hard links in a folder anyone may write to, where "
                         "anyone may have made them; remove it or write elsewhere\n");
    EXPECT_EQ(ReadFile(victim), "root's own file");
    EXPECT_EQ(Listing(shared), std::set<std::string>{"sheet.pcx"});
  }
  EXPECT_EQ(ReadFile(sysctl), setting);
}

TEST(OutputFaults, AReadOnlyMountIsAnOpenErrorAndKeepsTheOldSheet) {
  ScratchDir dir;
  if (!dir.MountTiny("1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = dir / "sheet.pcx";
  const std::string old = Exported(kSmall);
  WriteFile(path, old);
  ASSERT_TRUE(dir.RemountReadOnly());
  const Result r = RunExporter(std::string(kLarger) + " " + Quote(path));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kPrefix + ("Error opening " + path) + ": Read-only file system\n");
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"sheet.pcx"});
}

TEST(OutputFaults, AFolderGivenAsTheOutputIsAnOpenError) {
  ScratchDir dir;
  const Result r = RunExporter(std::string(kSmall) + " " + Quote(dir.path()));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kPrefix + ("Error opening " + dir.path()) + ": Is a directory\n");
  EXPECT_EQ(dir.Count(), 0u);
}

// --- Interrupted exports ---------------------------------------------------------------------

// A system call that the exporter's child process sees fail with an errno whenever one of its
// arguments has any of the bits given: an O_TMPFILE refused, as on a filesystem without it, or
// a write past the start of a file failing, as on a disk that fills meanwhile.
struct SyscallFault {
  int nr = -1;  // none
  int arg = 0;
  uint32_t bits = 0;
  int error = 0;
};
const SyscallFault kNoUnnamedFiles{__NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP};
const SyscallFault kDiskFullPastTheStart{__NR_pwrite64, 3, ~0u, ENOSPC};

// In the child, before it runs the exporter.
bool InstallFault(const SyscallFault& fault) {
#if defined(__x86_64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fault.nr), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * fault.arg)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, fault.bits, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(fault.error)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

// Starts the exporter with args as a child, with the fault, standard error to err and, when
// traced, stopped before it runs for the caller to trace it. 126 as its exit code: the fault
// or the trace could not be set up here.
pid_t SpawnExporter(const std::vector<std::string>& args, const std::string& err,
                    const SyscallFault& fault, bool traced) {
  std::vector<char*> argv{const_cast<char*>(GLYPHGRID_EXPORT)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_WRONLY), err_fd = open(err.c_str(), O_WRONLY | O_CREAT, 0600);
  dup2(null, 1);
  dup2(err_fd, 2);
  if ((traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ||
      (fault.nr >= 0 && !InstallFault(fault)))
    _exit(126);
  if (traced) raise(SIGSTOP);
  execv(argv[0], argv.data());
  _exit(127);
}

struct Traced {
  bool stopped;  // whether the exporter was caught writing into the folder
  int status;    // as waitpid gives it
};

// What a traced exporter's system call works on: the file its descriptor argument arg
// names, as /proc shows it.
std::string FileOfArgument(pid_t pid, const __ptrace_syscall_info& info, int arg) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" +
                                           std::to_string(info.entry.args[arg]), ec)
      .string();
}

// Runs the exporter with args as a traced child, stops it at the entry of the first system
// call that stop_here picks, calls at_stop while it is stopped, and lets it run to its end.
Traced RunStoppedAt(const std::vector<std::string>& args, const SyscallFault& fault,
                    const std::string& err,
                    const std::function<bool(pid_t, const __ptrace_syscall_info&)>& stop_here,
                    const std::function<void(pid_t)>& at_stop) {
  const pid_t pid = SpawnExporter(args, err, fault, true);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return {false, status};
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  for (int signal = 0;; signal = 0) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return {false, status};
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (status >> 16 == 0) signal = WSTOPSIG(status);  // a signal for the child, not an event
      if (signal == SIGSTOP) signal = 0;
      continue;
    }
    __ptrace_syscall_info info {};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && stop_here(pid, info)) break;
  }
  at_stop(pid);
  ptrace(PTRACE_DETACH, pid, nullptr, 0);
  waitpid(pid, &status, 0);
  return {true, status};
}

// Stopped at the first write into a file in folder (the sheet being written).
Traced RunStoppedAtFirstWrite(const std::vector<std::string>& args, const std::string& folder,
                              const SyscallFault& fault, const std::string& err,
                              const std::function<void(pid_t)>& at_write) {
  return RunStoppedAt(
      args, fault, err,
      [&](pid_t pid, const __ptrace_syscall_info& info) {
        return info.entry.nr == SYS_write && FileOfArgument(pid, info, 0).rfind(folder + "/", 0) == 0;
      },
      at_write);
}

// Runs the exporter with args as a traced child in which every call of system call nr from
// the from-th on fails with error, as a disk or a file system failing midway would (a filter
// cannot count calls). The status as waitpid gives it; -1 when it cannot be traced here.
int RunFailingFrom(const std::vector<std::string>& args, const std::string& err, long nr,
                   int from, int error) {
#if defined(__x86_64__)
  // LeakSanitizer cannot look for leaks in a process that is traced to its end.
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string kept = options ? options : "";
  if (kSanitized) setenv("ASAN_OPTIONS", (kept + ":detect_leaks=0").c_str(), 1);
  const pid_t pid = SpawnExporter(args, err, SyscallFault(), true);
  if (kSanitized) {
    if (options)
      setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  int calls = 0;
  bool failing = false;
  for (int signal = 0;; signal = 0) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return status;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (status >> 16 == 0) signal = WSTOPSIG(status);
      if (signal == SIGSTOP) signal = 0;
      continue;
    }
    __ptrace_syscall_info info {};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    user_regs_struct regs {};
    ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && static_cast<long>(info.entry.nr) == nr &&
        ++calls >= from) {
      regs.orig_rax = static_cast<unsigned long long>(-1);  // not made
      ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      failing = true;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && failing) {
      regs.rax = static_cast<unsigned long long>(-error);
      ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      failing = false;
    }
  }
#else
  (void)args, (void)err, (void)nr, (void)from, (void)error;
  return -1;
#endif
}

// A signal while the sheet is written, and the folder renamed meanwhile: the export ends with
// the new sheet in the folder where it now is, or by the signal with nothing left of it, the
// old sheet as it was. Even SIGKILL leaves nothing where the file has no name until complete.
TEST(Interrupted, ASignalOrARenamedFolderLeavesNoTemporary) {
  struct Case {
    const char* what;
    int signal;  // 0: none
    bool named_temporary;
    bool rename_folder;
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, true, false},
      {"SIGTERM", SIGTERM, true, false},
      {"SIGHUP", SIGHUP, true, false},
      {"SIGKILL", SIGKILL, false, false},
      {"SIGTERM, folder renamed", SIGTERM, true, true},
      {"folder renamed", 0, false, true},
      {"folder renamed, named temporary", 0, true, true},
  };
  const std::string old = Exported(kSmall), sheet = Exported(kLarger);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    const std::string folder = scratch / "out", moved = scratch / "moved";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteFile(folder + "/sheet.pcx", old);
    const Traced t = RunStoppedAtFirstWrite(
        {"-f", "Glyphgrid Fixture", "-s", "40", folder + "/sheet.pcx"}, folder,
        c.named_temporary ? kNoUnnamedFiles : SyscallFault(), scratch / "stderr", [&](pid_t pid) {
          if (c.rename_folder) std::filesystem::rename(folder, moved);
          if (c.signal) kill(pid, c.signal);
        });
    const std::string err = ReadFile(scratch / "stderr");
    if (!t.stopped && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 126)
      GTEST_SKIP() << "no ptrace or seccomp here";
    ASSERT_TRUE(t.stopped) << "the write was not caught: " << err;
    const std::string now = c.rename_folder ? moved : folder;
    EXPECT_EQ(Listing(now), std::set<std::string>{"sheet.pcx"});
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == c.signal) << t.status << err;
      EXPECT_TRUE(ReadFile(now + "/sheet.pcx") == old);
    } else {
      EXPECT_TRUE(WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) << err;
      EXPECT_TRUE(ReadFile(now + "/sheet.pcx") == sheet);
    }
  }
}

// A file rewritten in place whose disk fills after its first bytes: the old content is put
// back, or where that fails too (the old file is as large), the message says so.
TEST(Interrupted, ARewriteInPlaceThatFailsMidwayPutsTheOldContentBack) {
  struct Case {
    const char* old_args;
    bool restored;
  };
  // Each write past the file's first 64 KB fails: the 38 KB sheet goes back in one write.
  const SyscallFault full_past_64k{__NR_pwrite64, 3, ~0xFFFFu, ENOSPC};
  const Case cases[] = {{kSmall, true}, {kLarger, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_args);
    ScratchDir dir;
    const std::string path = dir / "sheet.pcx", other = dir / "other.pcx";
    const std::string old = Exported(c.old_args);
    WriteFile(path, old);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const pid_t pid = SpawnExporter({"-f", "Glyphgrid Fixture", "-s", "40", path}, dir / "stderr",
                                    full_past_64k, false);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "no seccomp here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadFile(dir / "stderr"),
              kPrefix + ("Error writing " + path) + ": No space left on device" +
                  (c.restored ? "" : "; the file is partly overwritten") + "\n");
    if (c.restored) {
      EXPECT_TRUE(ReadFile(other) == old);
    }
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"other.pcx", "sheet.pcx", "stderr"}));
  }
}

// Publishing that fails midway, and whose undo fails too (every rename, every reservation of
// a rewrite's size, every write of one, from a given call on): one line says which files are
// new, which old, which partly overwritten, and under what name each old file waits beside its
// target.
TEST(Interrupted, AFailedUndoNamesEveryFileNewOldAndLeftBeside) {
  struct Case {
    const char* what;
    long nr;
    int from;       // the first call that fails
    bool in_place;  // every output hard-linked, so rewritten in place
    int news, partials;
  };
  const Case cases[] = {
      {"renames from the third", SYS_renameat2, 3, false, 2, 0},
      {"reservations from the third", SYS_fallocate, 3, true, 2, 0},
      // The sheet's second write fails, and so does every one putting it back.
      {"writes from the second", SYS_pwrite64, 2, true, 0, 1},
  };
  // The sheet first, of 350 KB: written in place in several writes.
  const auto outputs = [](const std::string& d) {
    return std::vector<std::string>{d + "/sheet.pcx", d + "/sheet.h", d + "/sheet.bdf"};
  };
  const auto args = [&](const char* size, const std::string& d) {
    const std::vector<std::string> o = outputs(d);
    return std::vector<std::string>{"-f", "Glyphgrid Fixture", "-s", size, "--c-header", o[1],
                                    "--bdf", o[2], o[0]};
  };
  const auto run = [](const std::vector<std::string>& a) {
    std::string line;
    for (const std::string& arg : a) line += Quote(arg) + " ";
    return RunExporter(line).code;
  };
  ScratchDir expected;
  ASSERT_EQ(run(args("40", expected.path())), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(run(args("8", dir.path())), 0);
    std::map<std::string, std::string> old;
    for (const std::string& path : outputs(dir.path())) {
      old[path] = ReadFile(path);
      if (c.in_place) {
        ASSERT_EQ(link(path.c_str(), (path + ".link").c_str()), 0);
      }
    }
    const std::set<std::string> before = Listing(dir.path());
    std::filesystem::remove(expected / "stderr");
    const int status = RunFailingFrom(args("40", dir.path()), expected / "stderr", c.nr, c.from, EIO);
    if (status == -1) GTEST_SKIP() << "no ptrace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = ReadFile(expected / "stderr");
    ASSERT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.rfind(kPrefix + std::string("Error writing ") + dir.path(), 0), 0u) << err;
    const std::string told = "; the set could not be put back as it was";
    ASSERT_NE(err.find(told), std::string::npos) << err;
    // The list after "; what: ", up to the next "; ".
    const auto list = [&](const std::string& what) {
      const size_t at = err.find("; " + what + ": ");
      if (at == std::string::npos) return std::string();
      const size_t from = at + what.size() + 4;
      return err.substr(from, err.find_first_of(";\n", from) - from);
    };
    const std::string news = list("new"), olds = list("old"), partials = list("partly overwritten");
    int new_count = 0, partial_count = 0;
    for (const std::string& path : outputs(dir.path())) {
      SCOPED_TRACE(path);
      // ", " or the end after each name: one is not the start of another.
      const auto in = [&](const std::string& l) { return (l + ", ").find(path + ", ") != std::string::npos; };
      EXPECT_EQ(in(news) + in(olds) + in(partials), 1) << err;  // one of the three
      new_count += in(news);
      partial_count += in(partials);
      const std::string name = path.substr(dir.path().size() + 1);
      if (in(news)) {
        EXPECT_TRUE(ReadFile(path) == ReadFile(expected / name));
      } else if (in(olds)) {
        EXPECT_TRUE(ReadFile(path) == old[path]);
      }
      // A renamed file's old version, under the name the line gives it.
      const std::string beside = "; the old " + path + " is beside it as ";
      const size_t b = err.find(beside);
      EXPECT_EQ(b != std::string::npos, in(news) && !c.in_place) << err;
      if (b != std::string::npos) {
        const size_t from = b + beside.size();
        const std::string kept = err.substr(from, err.find_first_of(";\n", from) - from);
        EXPECT_TRUE(ReadFile(dir / kept) == old[path]) << kept;
        std::filesystem::remove(dir / kept);
      }
    }
    EXPECT_EQ(new_count, c.news) << err;
    EXPECT_EQ(partial_count, c.partials) << err;
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

// Syncs that fail (EIO): the temporary's or the rewrite's own fails the export with the reason
// and the old file kept; the folder's, once the set is in place, fails it with the files new;
// an old file that cannot be removed once the new one is in place is a warning naming it.
TEST(Interrupted, FailedSyncsAndRemovalsAreReported) {
  struct Case {
    const char* what;
    SyscallFault fault;
    bool in_place;
    int code;
    const char* told;  // after "Error writing PATH: ", or the warning after "warning: the old PATH "
    bool published;
  };
  const Case cases[] = {
      {"the temporary's sync", {__NR_fdatasync, 0, ~0u, EIO}, false, 1, "Input/output error", false},
      {"the rewrite's sync", {__NR_fsync, 0, ~0u, EIO}, true, 1, "Input/output error", false},
      {"the folder's sync", {__NR_fsync, 0, ~0u, EIO}, false, 1,
       "Input/output error; the files are in place, but their folder could not be synced to the "
       "disk", true},
      {"the old copy's removal", {__NR_unlinkat, 0, ~0u, EPERM}, false, 0,
       "could not be removed and is left beside it as ", true},
  };
  const std::string old = Exported(kSmall), sheet = Exported(kLarger);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir / "sheet.pcx";
    WriteFile(path, old);
    if (c.in_place) {
      ASSERT_EQ(link(path.c_str(), (dir / "other.pcx").c_str()), 0);
    }
    const pid_t pid = SpawnExporter({"-f", "Glyphgrid Fixture", "-s", "40", path}, dir / "stderr",
                                    c.fault, false);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "no seccomp here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status;
    const std::string err = ReadFile(dir / "stderr");
    std::set<std::string> names{"sheet.pcx", "stderr"};
    if (c.in_place) names.insert("other.pcx");
    if (c.code) {
      EXPECT_EQ(err, kPrefix + ("Error writing " + path) + ": " + c.told + "\n");
    } else {
      const std::string warning = kPrefix + ("warning: the old " + path + " ") + c.told;
      ASSERT_EQ(err.rfind(warning, 0), 0u) << err;
      const std::string kept = err.substr(warning.size(), err.find(':', warning.size()) - warning.size());
      EXPECT_EQ(err.substr(warning.size() + kept.size()), ": Operation not permitted\n");
      EXPECT_TRUE(ReadFile(dir / kept) == old);
      names.insert(kept);
    }
    EXPECT_TRUE(ReadFile(path) == (c.published ? sheet : old));
    EXPECT_EQ(Listing(dir.path()), names);
  }
}

// The termination signals wait while a set is published: a signal at the first rename, or in
// the middle of a rewrite in place, ends the run only once every file is new.
TEST(Interrupted, ASignalWhilePublishingWaitsForTheWholeSet) {
  struct Case {
    const char* what;
    int signal;
    bool in_place;  // the sheet has another hard link: stopped at its first write in place
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGINT", SIGINT, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGTERM in place", SIGTERM, true},
  };
  const std::vector<std::string> args = {"-f", "Glyphgrid Fixture", "-s", "40", "--descriptor"};
  ScratchDir expected;
  ASSERT_EQ(RunExporter(std::string(kLarger) + " --descriptor " + Quote(expected / "sheet.fnt") +
                        " " + Quote(expected / "sheet.png"))
                .code,
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string sheet = dir / "sheet.png", descriptor = dir / "sheet.fnt";
    ASSERT_EQ(RunExporter(std::string(kSmall) + " --descriptor " + Quote(descriptor) + " " +
                          Quote(sheet))
                  .code,
              0);
    if (c.in_place) {
      ASSERT_EQ(link(sheet.c_str(), (dir / "other.pcx").c_str()), 0);
    }
    std::vector<std::string> run = args;
    run.insert(run.end(), {descriptor, sheet});
    const Traced t = RunStoppedAt(
        run, SyscallFault(), dir / "stderr",
        [&](pid_t pid, const __ptrace_syscall_info& info) {
          if (c.in_place) return info.entry.nr == SYS_pwrite64 && FileOfArgument(pid, info, 0) == sheet;
          return info.entry.nr == SYS_renameat2;
        },
        [&](pid_t pid) { kill(pid, c.signal); });
    if (!t.stopped && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 126)
      GTEST_SKIP() << "no ptrace here";
    ASSERT_TRUE(t.stopped) << ReadFile(dir / "stderr");
    EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == c.signal) << t.status;
    EXPECT_TRUE(ReadFile(sheet) == ReadFile(expected / "sheet.png"));
    EXPECT_EQ(ReadFile(descriptor), ReadFile(expected / "sheet.fnt"));
    std::set<std::string> names{"sheet.png", "sheet.fnt", "stderr"};
    if (c.in_place) names.insert("other.pcx");
    EXPECT_EQ(Listing(dir.path()), names);
  }
}

// SIGKILL between the renames of a set: the files already renamed are new, the others old,
// and the old file of each one renamed and the new file of the next wait beside them under
// their temporary names, as docs/file-replacement.md says.
TEST(Interrupted, SIGKILLBetweenTheRenamesLeavesTheOtherVersionBeside) {
  ScratchDir dir, expected;
  const std::string sheet = dir / "sheet.png", descriptor = dir / "sheet.fnt";
  const auto outputs = [](const ScratchDir& d) {
    return " --descriptor " + Quote(d / "sheet.fnt") + " " + Quote(d / "sheet.png");
  };
  ASSERT_EQ(RunExporter(kSmall + outputs(dir)).code, 0);
  ASSERT_EQ(RunExporter(kLarger + outputs(expected)).code, 0);
  const std::string old_sheet = ReadFile(sheet), old_descriptor = ReadFile(descriptor);
  int renames = 0;
  const Traced t = RunStoppedAt(
      {"-f", "Glyphgrid Fixture", "-s", "40", "--descriptor", descriptor, sheet}, SyscallFault(),
      dir / "stderr",
      [&](pid_t, const __ptrace_syscall_info& info) {
        return info.entry.nr == SYS_renameat2 && ++renames == 2;
      },
      [&](pid_t pid) { kill(pid, SIGKILL); });
  if (!t.stopped && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 126)
    GTEST_SKIP() << "no ptrace here";
  ASSERT_TRUE(t.stopped);
  EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == SIGKILL);
  EXPECT_TRUE(ReadFile(sheet) == ReadFile(expected / "sheet.png"));
  EXPECT_EQ(ReadFile(descriptor), old_descriptor);
  std::vector<std::string> beside;
  for (const std::string& name : Listing(dir.path()))
    if (name[0] == '.') beside.push_back(ReadFile(dir / name));
  std::sort(beside.begin(), beside.end());
  std::vector<std::string> left = {old_sheet, ReadFile(expected / "sheet.fnt")};
  std::sort(left.begin(), left.end());
  EXPECT_TRUE(beside == left);
}

// Links on the way to the output, walked by the kernel where it has openat2 and by hand where
// it does not: one of the shared folder's owner is followed, one planted by another user is
// not.
TEST(OutputFaults, LinksOnTheWayAreFollowedByTheSameRuleWithOrWithoutOpenat2) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  const SyscallFault no_openat2{__NR_openat2, 0, ~0u, ENOSYS};
  struct Case {
    uid_t owner;  // of the link to the folder
    int code;
  };
  const Case cases[] = {{0, 0}, {65534, 1}};
  for (const bool kernel_walk : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (kernel_walk ? "openat2 " : "by hand ") << c.owner);
      ScratchDir scratch;
      const std::string shared = scratch / "shared", link = shared + "/folder";
      const std::string real = scratch / "real";
      ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
      chmod(shared.c_str(), 01777);
      ASSERT_TRUE(std::filesystem::create_directory(real));
      ASSERT_EQ(symlink("../real", link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
      const std::string path = link + "/deeper/../sheet.pcx";
      ASSERT_TRUE(std::filesystem::create_directory(real + "/deeper"));
      const pid_t pid = SpawnExporter({"-f", "Glyphgrid Fixture", "-s", "8", path},
                                      scratch / "stderr",
                                      kernel_walk ? SyscallFault() : no_openat2, false);
      int status = 0;
      waitpid(pid, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "no seccomp here";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status;
      if (c.code == 0) {
        EXPECT_TRUE(ReadFile(real + "/sheet.pcx") == Exported(kSmall));
      } else {
        EXPECT_EQ(ReadFile(scratch / "stderr"),
                  kPrefix + ("Error opening " + path) + ": Permission denied\n");
        EXPECT_EQ(Listing(real), std::set<std::string>{"deeper"});
      }
    }
  }
}

// --- Nothing lost --------------------------------------------------------------------------

// Exports that fail at every stage after the arguments, each aimed at an existing sheet.
TEST(NothingLost, AnExistingSheetSurvivesEveryFailedExport) {
  struct Case {
    std::string args;
    std::string prefix;
    int code;
    std::string message;
  };
  const std::string too_wide_sheet =
      "The font sheet would be 32769 pixels wide, more than the 32767 a PCX file can hold; "
      "choose a smaller size.";
  const Case cases[] = {
      {"--max-color 255", "", 2, "--max-color: Please enter an integer between 1 and 254."},
      {"-s 3277", "", 2, "--size: The size is too large: use a size from -3276 to 3276."},
      {"-f 'Liberation Mono' --size=-2731", "", 1,
       "The character ' ' is too wide at this size: its bitmap would be wider than 32767 pixels; "
       "choose a smaller size."},
      {"-f 'Glyphgrid Fixture' -s 408", "", 1, too_wide_sheet},
      // The space alone needs 126 MB here.
      {"-f 'Liberation Mono' --size=-2730", MemoryLimit(64 << 10), 1, kNoMemoryToCapture},
  };
  const std::string old = Exported(kSmall);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const std::string path = dir / "sheet.pcx";
    WriteFile(path, old);
    const Result r = RunExporter(c.args + " " + Quote(path), c.prefix);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), kPrefix + c.message + "\n");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"sheet.pcx"});
  }
}

// A packed set replaced by one of fewer pages: once the new set is in place, the pages the old
// descriptor named and the new one does not are gone, in each descriptor form; files it names
// that are not this sheet's pages, or not in its folder, links, and everything a failed export
// would have replaced stay.
TEST(NothingLost, ReplacingAPackedSetRemovesThePagesItNoLongerNames) {
  struct Case {
    const char* form;
    const char* texture;  // the old set's largest page: binary names are of one length
    const char* new_args;
    bool fails;
  };
  const Case cases[] = {
      {"text", "64", "-s 1", false},
      {"xml", "64", "-s 1", false},
      {"binary", "128", "-s 2", false},
      {"text", "64", "--size=-2731", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + (c.fails ? " failing" : ""));
    ScratchDir dir;
    const std::string options = " --layout packed --descriptor " + Quote(dir / "p.fnt") +
                                " --descriptor-format " + c.form + " " + Quote(dir / "p.png");
    ASSERT_EQ(RunExporter("-f 'DejaVu Sans' -s 4 --texture " + std::string(c.texture) + options).code, 0);
    std::set<std::string> old = Listing(dir.path());
    ASSERT_GT(old.size(), 3u);  // several pages
    // Beside them: names of no page of the sheet, and a link where a page was.
    WriteFile(dir / "p_x.png", "mine");
    WriteFile(dir / "keep.png", "mine");
    std::filesystem::remove(dir / "p_1.png");
    ASSERT_EQ(symlink("keep.png", (dir / "p_1.png").c_str()), 0);
    const std::set<std::string> before = Listing(dir.path());
    const Result r = RunExporter("-f 'DejaVu Sans' " + std::string(c.new_args) + " --texture " +
                                 c.texture + options);
    EXPECT_EQ(r.code, c.fails ? 1 : 0) << r.err;
    std::set<std::string> expected = before;
    if (!c.fails) {
      // The new set's pages from its own run.
      ScratchDir fresh;
      ASSERT_EQ(RunExporter("-f 'DejaVu Sans' " + std::string(c.new_args) + " --texture " +
                            c.texture + " --layout packed --descriptor " + Quote(fresh / "p.fnt") +
                            " --descriptor-format " + c.form + " " + Quote(fresh / "p.png")).code, 0);
      expected = Listing(fresh.path());
      expected.insert({"p_x.png", "keep.png", "p_1.png"});
    }
    EXPECT_EQ(Listing(dir.path()), expected);
    EXPECT_EQ(ReadFile(dir / "keep.png"), "mine");
  }
  // A descriptor naming what is no page of the sheet, or outside its folder: left alone.
  ScratchDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
  WriteFile(dir / "p.fnt", "info face=\"x\"\npage id=0 file=\"notes.txt\"\npage id=1 file=\"sub/p_1.png\"\n"
                          "page id=2 file=\"../p_2.png\"\npage id=3 file=\"p.fnt\"\n");
  for (const char* name : {"notes.txt", "sub/p_1.png"}) WriteFile(dir / name, "mine");
  ASSERT_EQ(RunExporter("-f 'DejaVu Sans' -s 1 --layout packed --descriptor " + Quote(dir / "p.fnt") +
                        " " + Quote(dir / "p.png")).code, 0);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"notes.txt", "p.fnt", "p.png", "sub"}));
  EXPECT_EQ(Listing(dir / "sub"), std::set<std::string>{"p_1.png"});
}

TEST(NothingLost, TwoExportsInARowGiveTheSecondFileWhole) {
  const std::string small = Exported(kSmall);
  const std::string large = Exported("-f 'DejaVu Sans' -s 12 -m antialiased");
  ASSERT_GT(large.size(), small.size());
  // Larger after smaller, and smaller after larger: no byte of the first may remain.
  const std::vector<std::pair<std::string, const std::string*>> orders[] = {
      {{kSmall, &small}, {"-f 'DejaVu Sans' -s 12 -m antialiased", &large}},
      {{"-f 'DejaVu Sans' -s 12 -m antialiased", &large}, {kSmall, &small}},
  };
  for (const auto& order : orders) {
    ScratchDir dir;
    const std::string path = dir / "sheet.pcx";
    for (const auto& [args, expected] : order) {
      ASSERT_EQ(RunExporter(args + " " + Quote(path)).code, 0) << args;
      EXPECT_EQ(ReadFile(path), *expected) << args;
      EXPECT_EQ(dir.Count(), 1u);
    }
  }
}

// --- Memory --------------------------------------------------------------------------------

// Sizes that pass every check and ask for more memory than there is: the export says so in one
// line and writes nothing, and the next export is exactly the one a fresh run makes. With
// AddressSanitizer the limit is on each allocation, so only the cases with one large
// allocation apply there.
TEST(MemoryFaults, SizesBeyondTheMemoryGiveOneLineAndWriteNothing) {
  struct Case {
    const char* args;
    bool one_large_allocation;
  };
  const Case cases[] = {
      {"-f 'Liberation Mono' --size=-2730", true},  // the largest doubled advance: a 126 MB space
      {"-f 'Glyphgrid Fixture' -s 3276", false},    // the largest height: the strike x 409
      // Antialiased: an outline face drawn eight times over, its block counts beyond the limit
      {"-f 'Liberation Mono' --size=-270 -m antialiased", false},
  };
  const std::string expected = Exported(kSmall);
  ScratchDir dir;
  const std::string path = dir / "sheet.pcx";
  for (const Case& c : cases) {
    if (kSanitized && !c.one_large_allocation) continue;
    SCOPED_TRACE(c.args);
    const Result r = RunExporter(std::string(c.args) + " " + Quote(path), MemoryLimit(64 << 10));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(IsNoMemoryLine(r.err)) << r.err;
    EXPECT_EQ(dir.Count(), 0u);
  }
  ASSERT_EQ(RunExporter(std::string(kSmall) + " " + Quote(path)).code, 0);
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(dir.Count(), 1u);
}

// A character file without end or far too large is refused by its size, read a piece at a
// time, never whole, even under the lowest limit the exporter starts with.
TEST(MemoryFaults, AnEndlessOrHugeCharacterFileIsRefusedByItsSize) {
  ScratchDir dir;
  const std::string sparse = dir / "sparse.txt";
  WriteFile(sparse, "");
  std::filesystem::resize_file(sparse, uintmax_t{1} << 40);
  for (const std::string& file : {std::string("/dev/zero"), sparse}) {
    SCOPED_TRACE(file);
    const Result r = RunExporter(std::string(kSmall) + " --chars-file " + Quote(file) + " " +
                                     Quote(dir / "sheet.pcx"),
                                 MemoryLimit(16 << 10));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, kPrefix + ("--chars-file: " + file) +
                         ": The file is larger than 16 MB, more than the text of a set needs; "
                         "give a file of the sheet's characters.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "sheet.pcx"));
  }
}

TEST(MemoryFaults, ASheetFarLargerThanTheMemoryIsWrittenABandAtATime) {
  // 32257 x 24097 pixels, 740 MB as bytes, written under the same 64 MB limit: the sheet is
  // never held whole, and the exporter's memory does not grow with its cells either. In
  // Antialiased mode the glyphs are drawn 3272 pixels tall, and only their block counts kept.
  if (kSanitized) GTEST_SKIP() << "the limit applies to each allocation under AddressSanitizer";
  for (const char* mode : {"monochrome", "antialiased"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    const std::string path = dir / "sheet.pcx";
    const Result r = RunExporter("-f 'Glyphgrid Fixture' -s 400 -m " + std::string(mode) + " " +
                                     Quote(path),
                                 MemoryLimit(64 << 10));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 128u + 769u);
    auto word = [&](size_t at) { return static_cast<uint8_t>(file[at]) + 256 * static_cast<uint8_t>(file[at + 1]); };
    EXPECT_EQ(word(8), 32256);  // Xmax
    EXPECT_EQ(word(10), 24096);  // Ymax
    EXPECT_EQ(file[file.size() - 769], 12);
  }
}

// Whatever the limit, and wherever the first allocation fails (a glyph's buffer, a scaled
// glyph, the sheet), the export ends in the whole sheet or in one line with nothing written;
// never an abort. Bold Italic scales, emboldens and shears the strike; the limits are close
// together because which allocation fails first changes every few hundred kilobytes.
TEST(MemoryFaults, EveryLimitEndsInTheWholeSheetOrOneLine) {
  struct Sweep {
    const char* args;
    int step, last;  // kilobytes between limits, and the highest limit
    int sanitized_last;  // the highest cap on one allocation under AddressSanitizer, or 0
  };
  const Sweep sweeps[] = {
      {"-f 'Glyphgrid Fixture' -s 200 -y 'Bold Italic' -m antialiased", 256, 64 << 10, 8 << 10},
      {"-f 'Glyphgrid Fixture' -s 300", 1024, 100 << 10, 0},  // the sheet's memory too
  };
  for (const Sweep& sweep : sweeps) {
    const std::string args = sweep.args;
    SCOPED_TRACE(args);
    std::vector<int> limits;  // kilobytes
    if (kSanitized) {
      for (int kb = 1 << 10; kb <= sweep.sanitized_last; kb *= 2) limits.push_back(kb);
    } else {
      // From 16 MB: below it the loader cannot map the libraries (HarfBuzz brings GLib).
      for (int kb = 16 << 10; kb <= sweep.last; kb += sweep.step) limits.push_back(kb);
    }
    if (limits.empty()) continue;
    ScratchDir dir;
    // Every limit at once, eight at a time: a script of one line per limit for xargs.
    std::string script;
    for (int kb : limits) {
      const std::string out = dir / (std::to_string(kb) + ".pcx");
      script += "(" + MemoryLimit(kb) + " " + GLYPHGRID_EXPORT + " " + args + " " + Quote(out) +
                " 2>" + Quote(out + ".err") + "); echo $? >" + Quote(out + ".code") + "\n";
    }
    WriteFile(dir / "run", script);
    ASSERT_EQ(std::system(("tr '\\n' '\\0' <" + Quote(dir / "run") +
                           " | xargs -0 -P 8 -I{} sh -c '{}'")
                              .c_str()),
              0);
    std::string whole;  // the sheet without a limit, made only if some limit was enough
    for (int kb : limits) {
      SCOPED_TRACE(std::to_string(kb) + " KB");
      const std::string out = dir / (std::to_string(kb) + ".pcx");
      const int code = std::stoi(ReadFile(out + ".code"));
      const std::string err = UserLines(ReadFile(out + ".err"));
      if (code == 0) {
        if (whole.empty()) whole = Exported(args);
        EXPECT_EQ(ReadFile(out), whole);
        EXPECT_EQ(err, "");
        continue;
      }
      EXPECT_EQ(code, 1) << err;
      EXPECT_TRUE(IsNoMemoryLine(err)) << err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
    for (const std::string& name : Listing(dir.path()))
      EXPECT_NE(name[0], '.') << "a temporary file remains: " << name;
  }
}

// Glyphs of one pixel or none, where hinting can make an advance 0 or negative (DejaVu Sans's
// γ at one pixel): each is captured, blank or not, and never taken for memory that ran out.
TEST(MemoryFaults, GlyphsOfOnePixelOrNoneAreCapturedNotTakenForNoMemory) {
  const char* faces[] = {"DejaVu Sans", "DejaVu Serif", "Liberation Serif", "Liberation Mono",
                         "Glyphgrid Fixture"};
  // ASCII, Greek, Cyrillic, combining marks (no advance) and a zero-width space.
  const std::string chars = "--chars 32-126,0x370-0x3FF,0x400-0x45F,0x300-0x36F,0x200B";
  ScratchDir dir;
  const std::string path = dir / "sheet.pcx";
  for (const char* face : faces)
    for (const char* px : {"1", "-1", "2"})
      for (const char* mode : {"monochrome", "antialiased"})
        for (const char* hinting : {"native", "auto", "none"}) {
          const std::string args = "-f " + Quote(face) + " --px " + px + " -m " + mode +
                                   " --hinting " + hinting + " " + chars;
          SCOPED_TRACE(args);
          const Result r = RunExporter(args + " " + Quote(path));
          EXPECT_EQ(r.code, 0);
          // Only the warning for the characters the face lacks, if any.
          EXPECT_TRUE(r.err.empty() || (r.err.rfind(std::string(kPrefix) + "warning: the face lacks", 0) == 0 &&
                                        r.err.find('\n') == r.err.size() - 1))
              << r.err;
          int32_t w = 0, h = 0;
          EXPECT_FALSE(DecodePcx(ReadFile(path), &w, &h).empty());
        }
}

// --- Broken font files ---------------------------------------------------------------------

// A fonts folder of its own with broken files beside good ones: a DejaVu Sans cut short and a
// DejaVu Serif overwritten with garbage after fontconfig indexed them (so the face list still
// names them), a Liberation Sans cut inside its glyph data (listed under its file name), and
// garbage that was never a font.
class BrokenFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const std::string liberation = "/usr/share/fonts/truetype/liberation/";
    for (const std::string& f : {dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSerif.ttf",
                                 liberation + "LiberationSans-Regular.ttf"})
      if (!std::filesystem::exists(f)) GTEST_SKIP() << f << " is not installed";
    fonts_ = dir_ / "fonts";
    std::filesystem::create_directory(fonts_);
    std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", fonts_ + "/DejaVuSans.ttf");
    std::filesystem::copy_file(dejavu + "DejaVuSerif.ttf", fonts_ + "/DejaVuSerif.ttf");
    WriteFile(fonts_ + "/Glyphgrid Broken.ttf",
              ReadFile(liberation + "LiberationSans-Regular.ttf").substr(0, 60000));
    WriteFile(fonts_ + "/garbage.ttf", Garbage(4096));
    WriteFile(dir_ / "fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig>\n  <dir>" + fonts_ + "</dir>\n  <dir>" GLYPHGRID_FIXTURES
              "/fonts</dir>\n  <dir>" + liberation + "</dir>\n  <cachedir>" + (dir_ / "cache") +
              "</cachedir>\n</fontconfig>\n");
    env_ = "FONTCONFIG_FILE=" + Quote(dir_ / "fonts.conf") + " exec";
    // Indexed while whole, then damaged in place: the folder itself does not change, so
    // fontconfig keeps its index of the files as they were.
    ASSERT_EQ(RunExporter("--list-faces", env_).code, 0);
    const std::string sans = fonts_ + "/DejaVuSans.ttf", serif = fonts_ + "/DejaVuSerif.ttf";
    std::filesystem::resize_file(sans, 300000);
    const auto serif_size = std::filesystem::file_size(serif);
    std::ofstream(serif, std::ios::binary | std::ios::in) << Garbage(serif_size);
  }

  static std::string Garbage(size_t size) {
    std::string bytes(size, 0);
    uint32_t x = 2463534242u;
    for (char& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<char>(x);
    }
    return bytes;
  }

  // A sheet exported with the broken folder's configuration.
  Result ExportHere(const std::string& args, const std::string& path) {
    return RunExporter(args + " " + Quote(path), env_);
  }

  ScratchDir dir_;
  std::string fonts_;
  std::string env_;
};

TEST_F(BrokenFontsTest, TheFaceListAndTheOtherFontsKeepWorking) {
  const std::string list = dir_ / "faces";
  ASSERT_EQ(RunExporter("--list-faces >" + Quote(list), env_).code, 0);
  EXPECT_EQ(ReadFile(list),
            "DejaVu Sans\nDejaVu Serif\nGlyphgrid Broken\nGlyphgrid Fixture\nGlyphgrid Wide\n"
            "Liberation Mono\nLiberation Sans\nLiberation Sans Narrow\nLiberation Serif\n");
  for (const char* args : {"-f 'Glyphgrid Fixture' -s 8", "-f 'Liberation Serif' -s 12"}) {
    const std::string path = dir_ / "sheet.pcx";
    const Result r = ExportHere(args, path);
    EXPECT_EQ(r.code, 0) << args << r.err;
    EXPECT_EQ(ReadFile(path), Exported(args)) << args;  // as with the tests' own fonts
  }
}

TEST_F(BrokenFontsTest, ABrokenFaceGivesTheSheetOfTheSubstituteFont) {
  // What fontconfig offers for a name no font has: the best of the fonts that load.
  const std::string substitute = dir_ / "substitute.pcx";
  ASSERT_EQ(ExportHere("-f 'No Such Face' -s 12", substitute).code, 0);
  const std::string expected = ReadFile(substitute);
  ASSERT_TRUE(HasInk(expected)) << "the substitute is itself a broken font";
  for (const char* face : {"DejaVu Sans", "DejaVu Serif", "Glyphgrid Broken"}) {
    SCOPED_TRACE(face);
    const std::string path = dir_ / "broken.pcx";
    const Result r = ExportHere("-f " + Quote(face) + " -s 12", path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(path), expected);
  }
}

// --- Sizes at the 16-bit limits -------------------------------------------------------------

// The size sentence itself is the font description's (fontdesc_test) and the exporter's exit
// code for it is in cli_test; an existing file surviving it is under NothingLost. The largest
// heights pass that check and fail, here, only for memory (see MemoryFaults).

TEST(SizeLimits, ADoubledAdvancePast32767IsRefusedBeforeAnythingIsDrawn) {
  // Liberation Mono's advance is 0.6 em: at an em of 27310 pixels it is 16389, doubled 32778.
  // An em of 27300 gives 16383, doubled 32766, which passes (and needs gigabytes).
  ScratchDir dir;
  const Result r = RunExporter("-f 'Liberation Mono' --size=-2731 " + Quote(dir / "sheet.pcx"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, std::string(kPrefix) +
                       "The character ' ' is too wide at this size: its bitmap would be wider "
                       "than 32767 pixels; choose a smaller size.\n");
  EXPECT_EQ(dir.Count(), 0u);
}

// The sheet limits through the exporter's file path, with tables one pixel thin so that the
// largest sheets stay a few megabytes: the largest is written whole and decodes to the glyph
// in its grid; one pixel more is refused with the reason and the old file is kept.
TEST(SizeLimits, TheLargestSheetsAreWrittenWholeAndOnePixelMoreIsRefused) {
  struct Case {
    int antialias;
    int32_t w, h;       // the one glyph, code 'W', in capture pixels, all ink
    int32_t sheet_w, sheet_h;  // 0: refused
    const char* reason;
  };
  const Case cases[] = {
      {0, 2031, 1, 32513, 97, nullptr},
      {0, 2032, 1, 0, 0, "32769 pixels wide"},
      {0, 1, 5455, 257, 32737, nullptr},
      {0, 1, 5456, 0, 0, "32833 pixels tall"},
      {1, 2031 * 8, 8, 32513, 97, nullptr},
      {1, 2032 * 8, 8, 0, 0, "32769 pixels wide"},
      {1, 8, 5455 * 8, 257, 32737, nullptr},
      {1, 8, 5456 * 8, 0, 0, "32833 pixels tall"},
  };
  const int16_t maxcolor = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.antialias ? " aa" : ""));
    GlyphTable chars(DefaultCharSet(), Rendering{c.antialias, 1, maxcolor});
    const int32_t bw = (c.w + 7) / 8;
    const std::vector<uint8_t> ink(static_cast<size_t>(bw) * c.h, 0xFF);
    ASSERT_TRUE(chars['W' - kFirstChar].Set(c.w, c.h, bw, ink.data()));
    ScratchDir dir;
    const std::string path = dir / "sheet.pcx";
    WriteFile(path, "the old sheet");
    const Status s = WriteOutputs(ExportOutputs::Sheet(path), chars, FontMetrics());
    if (!c.reason) {
      ASSERT_TRUE(s.ok()) << s.message();
      int32_t width = 0, height = 0;
      const std::vector<uint8_t> pixels = DecodePcx(ReadFile(path), &width, &height);
      ASSERT_FALSE(pixels.empty()) << "not a whole PCX file";
      EXPECT_EQ(width, c.sheet_w);
      EXPECT_EQ(height, c.sheet_h);
      // The glyph's sheet pixels at its origin, 255 everywhere else.
      const int32_t scale = c.antialias ? 8 : 1, gw = c.w / scale, gh = c.h / scale;
      const int32_t cell_w = (c.sheet_w - 1) / 16, cell_h = (c.sheet_h - 1) / 6;
      const int32_t x0 = ('W' - kFirstChar) % 16 * cell_w + 1;
      const int32_t y0 = ('W' - kFirstChar) / 16 * cell_h + 1;
      const uint8_t glyph = c.antialias ? maxcolor : 254;
      size_t wrong = 0;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const bool in_glyph = x >= x0 && x < x0 + gw && y >= y0 && y < y0 + gh;
          wrong += pixels[static_cast<size_t>(y) * width + x] != (in_glyph ? glyph : 255);
        }
      EXPECT_EQ(wrong, 0u);
    } else {
      EXPECT_NE(s.message().find(c.reason), std::string::npos) << s.message();
      EXPECT_EQ(ReadFile(path), "the old sheet");
    }
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"sheet.pcx"});
  }
}

}  // namespace
