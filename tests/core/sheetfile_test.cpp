/*
 * Exercises a file writer that publishes its output only on commit, using real files, links,
 * mounts and devices in scratch folders. Each test opens a path, writes through the stdio stream
 * and commits, then checks the status text, the file contents and the number of entries left in
 * the folder, so a stray temporary shows up as a wrong count. Destroying a writer without
 * committing must leave the old file as it was. Committing several writers together must publish
 * all of them or none, and refuses two that lead to the same file.
 */
#include "sheetfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"

using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

namespace {

// Runs one whole export: open, write, commit. The result of fwrite is not looked at, because a
// failed write is expected to surface in the status of Commit. An early return destroys the file
// uncommitted.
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
  // The order matters to callers: when both paths lead to one file, the error names the second
  // path and its detail names the first.
  SheetFile* const files[] = {&first, &second};
  return CommitAll(files, 2);
}

TEST(SheetFileTest, WritesAndReplacesWholeFilesLeavingNoTemporary) {
  ScratchDir dir;
  const std::string path = dir / "out.pcx";
  ASSERT_TRUE(WriteAll(path, "first version").ok());
  EXPECT_EQ(ReadFile(path), "first version");
  // Set explicitly so that the later mode check does not depend on the umask.
  chmod(path.c_str(), 0640);
  const bool root = geteuid() == 0;
  // Giving a file to another owner needs root, so ownership is checked only then.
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
  const std::string path = dir / "out.pcx", other = dir / "other.pcx";
  // Longer than the text that replaces it, so bytes left over from a missing truncation would
  // show.
  WriteFile(path, std::string(1000, 'o'));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_TRUE(WriteAll(path, "shorter").ok());
  // Reading by the other name proves that the same inode was rewritten; a rename over the first
  // name would have left the old text here.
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
  // The target is relative, so it must be resolved against the link's folder and not the working
  // directory.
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
  // The open descriptor keeps the file alive after unlink, so its content can be reached only
  // through the descriptor and no longer by name.
  const int fd = open(deleted.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  unlink(deleted.c_str());
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), stream.c_str()), 0);
  ASSERT_TRUE(WriteAll(stream, "to the stream").ok());
  char back[32] = {};
  // pread reads from offset 0 wherever the descriptor's position stands. "to the stream" is 13
  // bytes, and the zeroed buffer ends the string.
  EXPECT_EQ(pread(fd, back, sizeof back, 0), 13);
  EXPECT_STREQ(back, "to the stream");
  close(fd);
  // As the kernel guards a shared folder such as /tmp: another user's link there is not followed.
  if (geteuid() == 0) {
    const std::string shared = dir / "shared", planted = shared + "/planted.pcx";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    // mkdir's mode is cut by the umask, so the sticky, world-writable mode is set again.
    chmod(shared.c_str(), 01777);
    ASSERT_EQ(symlink((dir / "victim.pcx").c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(WriteAll(planted, "none").detail(), "Permission denied");
    EXPECT_FALSE(std::filesystem::exists(dir / "victim.pcx"));
    // Removed so that the final count sees only the three links and created.pcx.
    std::filesystem::remove_all(shared);
  }
  for (const std::string& link : {dangling, loop, stream}) {
    struct stat st {};
    // lstat examines the link itself; stat would follow it, and would fail on the loop.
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
    // The inner scope destroys the uncommitted file before the folder is checked.
    SheetFile file;
    ASSERT_TRUE(file.Open(path).ok());
    fputs("half a new sheet", file.stream());
  }
  EXPECT_EQ(ReadFile(path), "old sheet");
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(SheetFileTest, PlacesThatCannotBeOpenedAreReported) {
  ScratchDir dir;
  // A missing parent folder, a path that is itself a folder, and an empty path. The final count of
  // 0 also shows that the missing parent was not created.
  for (const std::string& path : {dir / "missing/out.pcx", dir.path(), std::string()}) {
    SheetFile file;
    EXPECT_EQ(file.Open(path).message(), "Error opening " + path);  // the reason apart
  }
  EXPECT_EQ(dir.Count(), 0u);
}

TEST(SheetFileTest, AFullDeviceIsAWriteError) {
  SheetFile file;
  // This device opens normally and fails each write with "no space", so the error can come only
  // after Open has succeeded.
  ASSERT_TRUE(file.Open("/dev/full").ok());
  fwrite(std::string(10000, 'x').data(), 1, 10000, file.stream());
  EXPECT_EQ(file.Commit().message(), "Error writing /dev/full");
}

TEST(SheetFileTest, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchDir dir;
  if (!dir.MountTiny("64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = dir / "out.pcx";
  WriteFile(path, "old sheet");
  // 256 KiB cannot fit on the 64 KiB disk, so the new content fails while the old file must stay
  // readable.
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
  // A read-only mount refuses writes even to root, which permission bits would not. The failure
  // must come from Open, before any data is written.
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
    // The failing file sits between two good ones: committing one by one would already have
    // replaced a when the error came. b does not exist beforehand, so a count of 1 shows that it
    // was not created either.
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
  // In the dangling pair neither output exists yet, so the clash can't be found by comparing
  // existing files. In the hard link pair the names differ and only the file itself is shared.
  const std::pair<std::string, std::string> pairs[] = {
      {a, dir.path() + "/./a.pcx"}, {a, dir / "link.pcx"}, {dir / "dangling.pcx", dir / "new.pcx"},
      {a, dir / "hard.pcx"}};
  // A refusal changes nothing on disk, so each pair starts from the same four entries: a.pcx, the
  // two symbolic links and the hard link.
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
  // The same device twice is accepted, since neither write replaces the other's content as it
  // would in a regular file.
  SheetFile* const files[] = {&first, &second, &null1, &null2};
  EXPECT_TRUE(CommitAll(files, 4).ok());
}

}  // namespace
