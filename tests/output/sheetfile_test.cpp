#include "sheetfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

namespace {

Status WriteAll(const std::string& path, const std::string& data) {
  SheetFile file;
  if (Status s = file.Open(path); !s.ok()) return s;
  fwrite(data.data(), 1, data.size(), file.stream());
  return file.Commit();
}

// Opens both files, writes each its text, and commits them together.
Status CommitBoth(const std::string& a, const char* text_a, const std::string& b,
                  const char* text_b) {
  SheetFile first, second;
  if (Status s = first.Open(a); !s.ok()) return s;
  if (Status s = second.Open(b); !s.ok()) return s;
  fputs(text_a, first.stream());
  fputs(text_b, second.stream());
  SheetFile* const files[] = {&first, &second};
  return CommitAll(files, 2);
}

TEST(SheetFileTest, WritesAndReplacesWholeFilesLeavingNoTemporary) {
  ScratchDir dir;
  const std::string path = dir / "out.pcx";
  ASSERT_TRUE(WriteAll(path, "first version").ok());
  EXPECT_EQ(ReadFile(path), "first version");
  chmod(path.c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(WriteAll(path, "second").ok());
  EXPECT_EQ(ReadFile(path), "second");
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);  // and its owner and group
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(SheetFileTest, AFileWithOtherHardLinksIsRewrittenInPlace) {
  ScratchDir dir;
  if (!dir.MountTiny("64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  chmod(dir.path().c_str(), 0755);  // not the shared folder a tmpfs starts as
  const std::string path = dir / "out.pcx", other = dir / "other.pcx";
  WriteFile(path, std::string(1000, 'o'));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_TRUE(WriteAll(path, "shorter").ok());
  EXPECT_EQ(ReadFile(other), "shorter");
  // Too large for the disk: refused before the old content is touched.
  const Status s = WriteAll(path, std::string(256 * 1024, 'x'));
  EXPECT_EQ(s.message(), "Error writing " + path);
  EXPECT_EQ(s.detail(), "No space left on device");
  EXPECT_EQ(ReadFile(other), "shorter");
  EXPECT_EQ(dir.Count(), 2u);
}

// Links are followed as opening the path would follow them, and never replaced.
TEST(SheetFileTest, LinksAreWrittenThroughNeverReplaced) {
  ScratchDir dir;
  const std::string dangling = dir / "dangling.pcx", loop = dir / "loop.pcx";
  ASSERT_EQ(symlink("created.pcx", dangling.c_str()), 0);
  ASSERT_TRUE(WriteAll(dangling, "through").ok());
  EXPECT_EQ(ReadFile(dir / "created.pcx"), "through");

  ASSERT_EQ(symlink("loop.pcx", loop.c_str()), 0);
  const Status s = WriteAll(loop, "none");
  EXPECT_EQ(s.message(), "Error opening " + loop);
  EXPECT_EQ(s.detail(), "Too many levels of symbolic links");

  // A link to a descriptor of the process (as /dev/stdout is), here a file already deleted:
  // the descriptor's file is written and the link stays.
  const std::string deleted = dir / "deleted", stream = dir / "stream.pcx";
  const int fd = open(deleted.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  unlink(deleted.c_str());
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), stream.c_str()), 0);
  ASSERT_TRUE(WriteAll(stream, "to the stream").ok());
  char back[32] = {};
  EXPECT_EQ(pread(fd, back, sizeof back, 0), 13);
  EXPECT_STREQ(back, "to the stream");
  close(fd);
  // As the kernel guards a shared folder such as /tmp: another user's link there is not followed.
  if (geteuid() == 0) {
    const std::string shared = dir / "shared", planted = shared + "/planted.pcx";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    chmod(shared.c_str(), 01777);
    ASSERT_EQ(symlink((dir / "victim.pcx").c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(WriteAll(planted, "none").detail(), "Permission denied");
    EXPECT_FALSE(std::filesystem::exists(dir / "victim.pcx"));
    std::filesystem::remove_all(shared);
  }
  for (const std::string& link : {dangling, loop, stream}) {
    struct stat st {};
    lstat(link.c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(dir.Count(), 4u);
}

TEST(SheetFileTest, AnExportThatDoesNotCommitLeavesTheOldFile) {
  ScratchDir dir;
  const std::string path = dir / "out.pcx";
  WriteFile(path, "old sheet");
  {
    SheetFile file;
    ASSERT_TRUE(file.Open(path).ok());
    fputs("half a new sheet", file.stream());
  }
  EXPECT_EQ(ReadFile(path), "old sheet");
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(SheetFileTest, PlacesThatCannotBeOpenedAreReported) {
  ScratchDir dir;
  for (const std::string& path : {dir / "missing/out.pcx", dir.path(), std::string()}) {
    SheetFile file;
    EXPECT_EQ(file.Open(path).message(), "Error opening " + path);  // the reason apart
  }
  // A name with a line break in it stays on the message's one line.
  SheetFile file;
  EXPECT_EQ(file.Open(dir / "two\nlines/\x1B.pcx").message(),
            "Error opening " + dir / "two\\nlines/\\x1B.pcx");
  EXPECT_EQ(dir.Count(), 0u);
}

TEST(SheetFileTest, AFullDeviceIsAWriteError) {
  SheetFile file;
  ASSERT_TRUE(file.Open("/dev/full").ok());
  fwrite(std::string(10000, 'x').data(), 1, 10000, file.stream());
  EXPECT_EQ(file.Commit().message(), "Error writing /dev/full");
}

TEST(SheetFileTest, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchDir dir;
  if (!dir.MountTiny("64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = dir / "out.pcx";
  WriteFile(path, "old sheet");
  const Status s = WriteAll(path, std::string(256 * 1024, 'x'));
  EXPECT_EQ(s.message(), "Error writing " + path);
  EXPECT_EQ(ReadFile(path), "old sheet");
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(SheetFileTest, AReadOnlyFolderIsAnOpenError) {
  ScratchDir dir;
  if (!dir.MountTiny("64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = dir / "out.pcx";
  WriteFile(path, "old sheet");
  ASSERT_TRUE(dir.RemountReadOnly());
  EXPECT_EQ(WriteAll(path, "new").message(), "Error opening " + path);
  EXPECT_EQ(ReadFile(path), "old sheet");
}

TEST(SheetFileTest, ALinkIsWrittenThroughAndStaysALink) {
  ScratchDir dir;
  const std::string target = dir / "real.pcx", link = dir / "link.pcx";
  WriteFile(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WriteAll(link, "new").ok());
  EXPECT_EQ(ReadFile(target), "new");
  struct stat st {};
  lstat(link.c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SheetFileTest, CommitAllPublishesEveryFileOrNone) {
  ScratchDir dir;
  const std::string a = dir / "a.pcx", b = dir / "b.pcx";
  WriteFile(a, "old a");
  {
    SheetFile first, full, last;
    ASSERT_TRUE(first.Open(a).ok());
    ASSERT_TRUE(full.Open("/dev/full").ok());
    ASSERT_TRUE(last.Open(b).ok());
    for (SheetFile* f : {&first, &full, &last}) fwrite("new", 1, 3, f->stream());
    fwrite(std::string(10000, 'x').data(), 1, 10000, full.stream());
    SheetFile* const files[] = {&first, &full, &last};
    EXPECT_EQ(CommitAll(files, 3).message(), "Error writing /dev/full");
  }
  EXPECT_EQ(ReadFile(a), "old a");
  EXPECT_EQ(dir.Count(), 1u);

  ASSERT_TRUE(CommitBoth(a, "new a", b, "new b").ok());
  EXPECT_EQ(ReadFile(a), "new a");
  EXPECT_EQ(ReadFile(b), "new b");
  EXPECT_EQ(dir.Count(), 2u);
}

// Two outputs that would end as one file are refused before either is written: the same name
// spelt otherwise, through a link, a dangling link to the other's new name, a hard link.
TEST(SheetFileTest, CommitAllRefusesTwoFilesBoundForOne) {
  ScratchDir dir;
  const std::string a = dir / "a.pcx";
  WriteFile(a, "old a");
  ASSERT_EQ(symlink("a.pcx", (dir / "link.pcx").c_str()), 0);
  ASSERT_EQ(symlink("new.pcx", (dir / "dangling.pcx").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), (dir / "hard.pcx").c_str()), 0);
  const std::pair<std::string, std::string> pairs[] = {
      {a, dir.path() + "/./a.pcx"}, {a, dir / "link.pcx"}, {dir / "dangling.pcx", dir / "new.pcx"},
      {a, dir / "hard.pcx"}};
  for (const auto& [first_path, second_path] : pairs) {
    const Status s = CommitBoth(first_path, "first", second_path, "second");
    EXPECT_EQ(s.message(), "Error writing " + second_path);
    EXPECT_EQ(s.detail(),
              "the same file as " + first_path + "; give each output a file of its own");
    EXPECT_EQ(ReadFile(a), "old a") << second_path;
    EXPECT_EQ(dir.Count(), 4u) << second_path;
  }
  // Different files in one folder, and two writes to a device, are no conflict.
  SheetFile first, second, null1, null2;
  ASSERT_TRUE(first.Open(a).ok());
  ASSERT_TRUE(second.Open(dir / "b.pcx").ok());
  ASSERT_TRUE(null1.Open("/dev/null").ok());
  ASSERT_TRUE(null2.Open("/dev/null").ok());
  SheetFile* const files[] = {&first, &second, &null1, &null2};
  EXPECT_TRUE(CommitAll(files, 4).ok());
}

// A set whose last file cannot be published (its folder removed meanwhile) puts back every
// file published before it: a new one removed, a replaced one and one rewritten in place
// with their old content.
TEST(SheetFileTest, CommitAllPutsEveryFileBackWhenALaterOneFails) {
  struct Case {
    const char* what;
    bool existing, hard_linked;
  };
  const Case cases[] = {
      {"a new file", false, false},
      {"a replaced file", true, false},
      {"a file rewritten in place", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string a = dir / "a.pcx", other = dir / "other.pcx", gone = dir / "gone";
    if (c.existing) WriteFile(a, "old a");
    if (c.hard_linked) {
      ASSERT_EQ(link(a.c_str(), other.c_str()), 0);
    }
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    struct stat before {};
    stat(a.c_str(), &before);
    {
      SheetFile first, second;
      ASSERT_TRUE(first.Open(a).ok());
      ASSERT_TRUE(second.Open(gone + "/b.fnt").ok());
      EXPECT_EQ(first.in_place(), c.hard_linked);
      fputs("the new a, longer than the old", first.stream());
      fputs("new b", second.stream());
      std::filesystem::remove_all(gone);
      SheetFile* const files[] = {&first, &second};
      const Status s = CommitAll(files, 2);
      EXPECT_EQ(s.message(), "Error writing " + gone + "/b.fnt");
      EXPECT_EQ(s.detail(), "No such file or directory");
    }
    EXPECT_EQ(std::filesystem::exists(a), c.existing);
    if (c.existing) {
      EXPECT_EQ(ReadFile(a), "old a");
      struct stat after {};
      stat(a.c_str(), &after);
      EXPECT_EQ(after.st_ino, before.st_ino);  // the old file itself, not a copy
    }
    EXPECT_EQ(dir.Count(), c.existing ? 1u + c.hard_linked : 0u);
  }
}

// Links anywhere on the way in a sticky folder anyone may write to are followed only when
// they belong to the folder's owner or to the process, as the kernel does for the last name.
TEST(SheetFileTest, EveryLinkOnTheWayInASharedFolderFollowsTheProtectedLinksRule) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  struct Case {
    const char* link;  // in the shared folder
    uid_t owner;
    const char* target;  // what the link points to, from the scratch folder
    const char* path;    // written, from the shared folder
    const char* written;  // where the file lands, from the scratch folder, or null: refused
  };
  const Case cases[] = {
      {"folder", 65534, "victim", "folder/out.pcx", nullptr},
      {"deeper", 65534, "victim", "deeper/./out.pcx", nullptr},
      {"file", 65534, "victim/out.pcx", "file", nullptr},
      {"own", 0, "victim", "own/out.pcx", "victim/out.pcx"},
      {"chain", 0, "shared/folder", "chain/out.pcx", nullptr},  // a planted link further on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScratchDir dir;
    const std::string shared = dir / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    chmod(shared.c_str(), 01777);
    ASSERT_TRUE(std::filesystem::create_directory(dir / "victim"));
    for (const Case& other : cases) {
      const std::string link = shared + "/" + other.link;
      ASSERT_EQ(symlink((dir / other.target).c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), other.owner, other.owner), 0);
    }
    const Status s = WriteAll(shared + "/" + c.path, "sheet");
    if (c.written) {
      EXPECT_TRUE(s.ok()) << s.Explained();
      EXPECT_EQ(ReadFile(dir / c.written), "sheet");
    } else {
      EXPECT_EQ(s.message(), "Error opening " + shared + "/" + c.path);
      EXPECT_EQ(s.detail(), "Permission denied");
      EXPECT_EQ(std::filesystem::directory_iterator(dir / "victim"), std::filesystem::directory_iterator());
    }
  }
}

// Targets a rename cannot replace are rewritten in place, and nothing is left beside them;
// what cannot be written either way is refused by the check made before any rendering.
TEST(SheetFileTest, TargetsARenameCannotReplaceAreRewrittenInPlaceOrRefusedUpFront) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts and file attributes need root";
  enum Setup { kBindMounted, kAppendOnlyFolder, kNewInAppendOnlyFolder, kImmutable, kAppendOnlyFile };
  struct Case {
    const char* what;
    Setup setup;
    const char* refused;  // the reason, or null: written
  };
  const Case cases[] = {
      {"a file mounted over", kBindMounted, nullptr},
      {"a file in an append-only folder", kAppendOnlyFolder, nullptr},
      {"a new file in an append-only folder", kNewInAppendOnlyFolder, nullptr},
      {"an immutable file", kImmutable, "Operation not permitted"},
      {"an append-only file", kAppendOnlyFile, "Operation not permitted"},
  };
  const auto set_flag = [](const std::string& path, int flag) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= flag, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) close(fd);
    return set;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (!dir.MountTiny("1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string folder = dir / "out", path = folder + "/sheet.pcx", source = dir / "source";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    if (c.setup != kNewInAppendOnlyFolder) WriteFile(path, "the old sheet");
    bool ready = true;
    switch (c.setup) {
      case kBindMounted:
        WriteFile(source, "the old sheet");
        ready = mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        break;
      case kAppendOnlyFolder:
      case kNewInAppendOnlyFolder:
        ready = set_flag(folder, FS_APPEND_FL);
        break;
      case kImmutable: ready = set_flag(path, FS_IMMUTABLE_FL); break;
      case kAppendOnlyFile: ready = set_flag(path, FS_APPEND_FL); break;
    }
    if (!ready) GTEST_SKIP() << "cannot set up " << c.what << " here";
    const Status checked = CheckPlaces(&path, 1);
    const Status s = WriteAll(path, "new");
    if (c.refused) {
      EXPECT_EQ(checked.Explained(), "Error opening " + path + ": " + c.refused);
      EXPECT_EQ(s.Explained(), checked.Explained());
      EXPECT_EQ(ReadFile(path), "the old sheet");
    } else {
      EXPECT_TRUE(checked.ok()) << checked.Explained();
      EXPECT_TRUE(s.ok()) << s.Explained();
      EXPECT_EQ(ReadFile(path), "new");
      if (c.setup == kBindMounted) {
        EXPECT_EQ(ReadFile(source), "new");
      }
    }
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path(), path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    if (c.setup == kBindMounted) umount2(path.c_str(), MNT_DETACH);
  }
}

// A file rewritten in place is locked from its opening to its publishing: a writer in another
// process waits for it, and gives up with a clear reason when it is held too long.
TEST(SheetFileTest, ARewriteInPlaceLocksOutOtherWriters) {
  struct Case {
    // Whether this process holds the file until the other writer has given up waiting, or
    // commits while the other still waits (a moment after letting it start).
    bool outlast;
    const char* second_error;  // the other writer's, or null
  };
  const Case cases[] = {
      {false, nullptr},
      {true, "another program is writing this file; try again when it has finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outlast);
    ScratchDir dir;
    const std::string path = dir / "out.pcx", other = dir / "other.pcx", err = dir / "err";
    WriteFile(path, "old");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    // The other writer is forked before the file is opened, so it shares no descriptor of it,
    // and starts once the file is open.
    int opened[2];
    ASSERT_EQ(pipe(opened), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      char go = 0;
      close(opened[1]);
      if (read(opened[0], &go, 1) != 1) _exit(2);
      const Status s = WriteAll(path, "second");
      WriteFile(err, s.detail());
      _exit(s.ok() ? 0 : 1);
    }
    close(opened[0]);
    SheetFile first;
    ASSERT_TRUE(first.Open(path).ok());
    ASSERT_TRUE(first.in_place());
    fputs("first writer", first.stream());
    ASSERT_EQ(write(opened[1], "g", 1), 1);
    close(opened[1]);
    // No timing decides the outcome: the other writer either has to outwait a holder that waits
    // for it to end, or is still waiting (or not yet started) when the holder commits.
    int status = 0;
    if (c.outlast)
      waitpid(pid, &status, 0);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(other), "old");  // the second writer has waited
    ASSERT_TRUE(first.Commit().ok());
    if (!c.outlast) waitpid(pid, &status, 0);
    if (c.second_error) {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(ReadFile(err), c.second_error);
      EXPECT_EQ(ReadFile(other), "first writer");
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
      EXPECT_EQ(ReadFile(other), "second");
    }
    std::filesystem::remove(err);
    EXPECT_EQ(dir.Count(), 2u);
  }
}

// Two processes publishing the same six files into one folder at once, hundreds of times:
// every time the folder holds one whole set or the other, never a mix, and nothing beside it.
TEST(SheetFileTest, TwoWritersOfOneSetGiveOneSetOrTheOther) {
  ScratchDir dir;
  const char* names[] = {"o.png", "o.fnt", "o.h", "o.vlw", "o.bdf", "g.h"};
  for (const char* name : names) WriteFile(dir / name, "old");
  // A writer forked for each run, started with the other by one byte on a pipe.
  const auto spawn = [&](int go, char tag) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    SheetFile files[6];
    SheetFile* order[6];
    for (int i = 0; i < 6; ++i) {
      if (!files[i].Open(dir / names[i]).ok()) _exit(2);
      fputc(tag, files[i].stream());
      order[i] = &files[i];
    }
    char byte = 0;
    if (read(go, &byte, 1) != 1) _exit(3);
    _exit(CommitAll(order, 6).ok() ? 0 : 1);
  };
  int mixed = 0;
  for (int pair = 0; pair < 300; ++pair) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t a = spawn(go[0], 'A'), b = spawn(go[0], 'B');
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    for (pid_t pid : {a, b}) {
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pair " << pair;
    }
    const std::string first = ReadFile(dir / names[0]);
    for (const char* name : names) mixed += ReadFile(dir / name) != first;
    ASSERT_EQ(dir.Count(), 6u) << "pair " << pair;
  }
  EXPECT_EQ(mixed, 0);
}

// A file rewritten in place waits for another program's lock of any kind: flock, lockf and
// an open file description's fcntl lock.
TEST(SheetFileTest, ARewriteInPlaceWaitsForEveryKindOfLock) {
  enum Kind { kFlock, kLockf, kOfd };
  for (const Kind kind : {kFlock, kLockf, kOfd}) {
    SCOPED_TRACE(kind);
    ScratchDir dir;
    const std::string path = dir / "out.pcx", other = dir / "other.pcx";
    WriteFile(path, "old");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const int held = open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    switch (kind) {
      case kFlock: ASSERT_EQ(flock(held, LOCK_EX), 0); break;
      case kLockf: ASSERT_EQ(lockf(held, F_LOCK, 0), 0); break;
      case kOfd: ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0); break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(held);  // flock and OFD locks go with the last descriptor of their opening
      _exit(WriteAll(path, "new").ok() ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(other), "old");  // still waiting
    close(held);  // and with it the lock
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(other), "new");
  }
}

// A pipe is written as it is; one that nobody reads is refused at once instead of waiting for
// a reader for ever.
TEST(SheetFileTest, APipeWithoutAReaderIsRefusedAtOnce) {
  ScratchDir dir;
  const std::string fifo = dir / "fifo", got = dir / "got";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Status s = WriteAll(fifo, "sheet");
  EXPECT_EQ(s.Explained(), "Error opening " + fifo + ": nothing reads from this pipe");
  EXPECT_EQ(CheckPlaces(&fifo, 1).Explained(), "");  // its reader may come before the sheet
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(fifo.c_str(), O_RDONLY);
    char buffer[64];
    const ssize_t n = in < 0 ? -1 : read(in, buffer, sizeof buffer);
    WriteFile(got, n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "");
    _exit(0);
  }
  Status written;
  for (int tries = 0; tries < 500; ++tries) {  // until the reader has opened its end
    written = WriteAll(fifo, "sheet");
    if (written.ok()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(written.ok()) << written.Explained();
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(ReadFile(got), "sheet");
}


}  // namespace
