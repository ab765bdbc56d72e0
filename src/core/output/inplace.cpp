// Rewriting a file in place: the new content spooled, the old kept aside, both under a lock.
#include "sheetfile.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "sheetfile_parts.h"

namespace sheetfile_parts {
namespace {

// Reserves the size, copies size bytes of from over to, and cuts off the rest (not synced);
// 0 or the errno. *touched tells whether to was changed before it failed.
int CopyOver(int from, int to, off_t size, bool* touched) {
  *touched = false;
  if (size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
    return errno;
  char buffer[1 << 16];
  for (off_t at = 0; at < size;) {
    const ssize_t n = pread(from, buffer, static_cast<size_t>(std::min<off_t>(size - at, sizeof buffer)), at);
    if (n <= 0) return n < 0 ? errno : EIO;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(to, buffer + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      *touched = true;
      done += w;
    }
    at += n;
  }
  *touched = true;
  return ftruncate(to, size) == 0 ? 0 : errno;
}

// Both kinds of lock other programs take on a whole file: flock, and fcntl's (lockf, and the
// open file description's), which Linux keeps apart. 0, EWOULDBLOCK while another holds
// either, or the errno.
int LockWhole(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  const int err = errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
  flock(fd, LOCK_UN);
  return err;
}

// The files this process rewrites in place: a second SheetFile of one of them is not another
// writer to wait for but the same target twice, which CommitAll refuses.
// A child of a fork does not hold its parent's locks.
struct LockKey {
  pid_t pid;
  dev_t dev;
  ino_t ino;
  bool operator==(const LockKey&) const = default;
};

std::mutex g_locked_mutex;
std::vector<LockKey> g_locked;

}  // namespace

bool HoldsLock(const struct stat& st) {
  std::lock_guard<std::mutex> hold(g_locked_mutex);
  return std::find(g_locked.begin(), g_locked.end(), LockKey{getpid(), st.st_dev, st.st_ino}) !=
         g_locked.end();
}

void NoteLock(const struct stat& st, bool held) {
  std::lock_guard<std::mutex> hold(g_locked_mutex);
  const LockKey key{getpid(), st.st_dev, st.st_ino};
  if (held)
    g_locked.push_back(key);
  else
    g_locked.erase(std::find(g_locked.begin(), g_locked.end(), key));
}

}  // namespace sheetfile_parts

using namespace sheetfile_parts;

Status SheetFile::OpenInPlace() {
  CloseFd(&fd_);
  if (!temp_.empty()) unlinkat(dir_, temp_.c_str(), 0);
  ReleaseName();
  // Read too where allowed, to keep the old content until the set is in place.
  target_ = openat(dir_, base_.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (target_ < 0) target_ = openat(dir_, base_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (target_ < 0) return OpenFailed(errno);
  struct stat st {};
  if (fstat(target_, &st) != 0 || !SameFile(st, old_))
    return OpenFailed(0, "the file was replaced while it was opened; try again");
  // One rewrite at a time: another exporter's waits here until this one has published.
  if (HoldsLock(old_)) return OpenInPlaceSpool();
  if (const int err = WaitForLock([this] { return LockWhole(target_); }); err == EWOULDBLOCK)
    return OpenFailed(0, "another program is writing this file; try again when it has finished");
  else if (err)
    return OpenFailed(err);
  locked_ = true;
  NoteLock(old_, true);
  return OpenInPlaceSpool();
}

Status SheetFile::OpenInPlaceSpool() {
  // The new content waits in memory until it is complete and its size known.
  int spool = memfd_create("glyphgrid-sheet", MFD_CLOEXEC);
  if (spool < 0) spool = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spool < 0) return OpenFailed(errno);
  mode_ = Mode::InPlace;
  return WrapStream(spool);
}

// Copies from (size bytes) over the target. Where the new content fails midway, the old is
// put back; only when that fails too is the file left partly overwritten.
Status SheetFile::CopyIn(int from, off_t size, bool restoring, bool* touched_out) {
  bool touched = false;
  int err = CopyOver(from, target_, size, &touched);
  if (touched_out) *touched_out = touched;
  // The old content put back stands whether or not the disk confirms it; the new must be on
  // the disk before the set counts as published.
  if (!err && fsync(target_) != 0 && errno != EINVAL && !restoring) err = errno;
  if (!err) {
    // The kernel clears set-id bits on a write by another than root: the mode follows the data.
    struct stat st {};
    if (fstat(target_, &st) == 0 && (st.st_mode & 07777) != (old_.st_mode & 07777))
      fchmod(target_, old_.st_mode & 07777);
    return Status();
  }
  if (restoring || !touched) return WriteFailed(err, restoring ? "the file is partly overwritten" : nullptr);
  if (backup_ >= 0 && CopyIn(backup_, backup_size_, true).ok()) return WriteFailed(err);
  partial_ = true;
  return WriteFailed(err, "the file is partly overwritten");
}
