#include "sheetfile.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// --- Removing temporary names on a signal -------------------------------------------------
// Each slot names one temporary file in a folder. A slot is filled while its folder is
// kFilling and armed by storing the folder, so the handler only ever reads a complete name.
constexpr int kCleanupSlots = 16;
constexpr int kFree = -1, kFilling = -2;
struct CleanupSlot {
  std::atomic<int> dir{kFree};
  char name[NAME_MAX + 1] = {};
};
CleanupSlot g_cleanup[kCleanupSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndRaise(int sig) {
  for (CleanupSlot& slot : g_cleanup) {
    const int dir = slot.dir.load();
    if (dir >= 0) unlinkat(dir, slot.name, 0);
  }
  // SA_RESETHAND has restored the default action, which ends the process once this returns.
  raise(sig);
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCleanupSignals) {
      struct sigaction old {};
      // A signal the program ignores (nohup) or handles itself is left to it.
      if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
          old.sa_handler != SIG_DFL)
        continue;
      struct sigaction sa {};
      sa.sa_handler = RemoveTemporariesAndRaise;
      sa.sa_flags = SA_RESETHAND;
      sigemptyset(&sa.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&sa.sa_mask, other);
      sigaction(sig, &sa, nullptr);
    }
  });
}

// The slot now naming name in dir, or -1 when all are taken (then it is not removed on a
// signal, only by the program).
int ArmCleanup(int dir, const std::string& name) {
  InstallCleanupHandlers();
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    int expected = kFree;
    if (!g_cleanup[i].dir.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_cleanup[i].name, name.c_str(), name.size() + 1);
    g_cleanup[i].dir.store(dir);
    return i;
  }
  return -1;
}

// --- Places --------------------------------------------------------------------------------

// ".NAME.XXXXXX", random, within the length a name may have.
std::string TemporaryName(const std::string& base) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> counter{0};
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(getpid()) << 32;
  }
  bits ^= counter.fetch_add(0x9E3779B97F4A7C15u);
  std::string name = "." + base.substr(0, NAME_MAX - 8) + ".";
  for (int i = 0; i < 6; ++i, bits /= 62) name += kLetters[bits % 62];
  return name;
}

constexpr int kMaxLinks = 40;  // as the kernel follows them

// Where path leads when opened: the folder (held open) and the file's name in it, links
// followed, or a place of the process's own descriptors (/dev/stdout, /proc/self/fd/N), which
// names no file that could be replaced.
struct Place {
  int dir = -1;
  std::string base;
  bool own_descriptor = false;
};
// The number of the open descriptor of this process that base names in the procfs folder
// dir (/proc/self/fd, /dev/fd), or -1.
int OwnDescriptor(int dir, const std::string& base) {
  if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  struct stat at {};
  if (fstat(dir, &at) != 0) return -1;
  const auto is_dir = [&at](const char* folder) {
    struct stat st {};
    return stat(folder, &st) == 0 && st.st_dev == at.st_dev && st.st_ino == at.st_ino;
  };
  const bool ours = is_dir("/proc/self/fd") || is_dir("/proc/thread-self/fd");
  const int fd = std::stoi(base);
  return ours && fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

// 0, or the errno of opening path.
int ResolvePlace(const std::string& path, Place* place) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    const size_t slash = at.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
    const std::string base = slash == std::string::npos ? at : at.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return EISDIR;
    const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct statfs fs {};
    if (fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      const int own = OwnDescriptor(fd, base);
      close(fd);
      // Opening the name would reopen the file for writing although the descriptor takes no
      // writes: a closed standard stream's stand-in, or a file given for reading only.
      if (own >= 0 && (fcntl(own, F_GETFL) & O_ACCMODE) == O_RDONLY) return EBADF;
      place->own_descriptor = true;
      return 0;
    }
    struct stat st {};
    const bool found = fstatat(fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (const int err = errno; !found && err != ENOENT) {
      close(fd);
      return err;
    }
    if (!found || !S_ISLNK(st.st_mode)) {
      place->dir = fd;
      place->base = base;
      return 0;
    }
    // As the kernel's protected_symlinks: in a sticky folder anyone may write to, a link is
    // followed only when it belongs to the folder's owner or to the process.
    struct stat folder {};
    if (fstat(fd, &folder) == 0 && (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
        st.st_uid != folder.st_uid && st.st_uid != geteuid()) {
      close(fd);
      return EACCES;
    }
    char text[PATH_MAX];
    const ssize_t n = hops < kMaxLinks ? readlinkat(fd, base.c_str(), text, sizeof text) : -1;
    const int link_err = hops < kMaxLinks ? errno : ELOOP;
    close(fd);
    if (n < 0) return link_err;
    if (n == 0 || n == static_cast<ssize_t>(sizeof text)) return ENAMETOOLONG;
    const std::string link(text, static_cast<size_t>(n));
    at = link[0] == '/' ? link : dir + "/" + link;
  }
}

}  // namespace

SheetFile::~SheetFile() { Abandon(); }

Status SheetFile::OpenFailed(int err) const {
  return Status::Error("Error opening " + path_, err ? std::strerror(err) : "");
}

Status SheetFile::WriteFailed(int err, const char* what) const {
  std::string detail = err ? std::strerror(err) : "";
  if (what) detail += std::string(detail.empty() ? "" : "; ") + what;
  return Status::Error("Error writing " + (mode_ == Mode::Stdout ? std::string("standard output") : path_),
                       detail);
}

void SheetFile::ReleaseName() {
  if (slot_ >= 0) g_cleanup[slot_].dir.store(kFree);
  slot_ = -1;
  temp_.clear();
}

void SheetFile::Abandon() {
  if (stream_) fclose(stream_);
  stream_ = nullptr;
  if (fd_ >= 0 && mode_ != Mode::Stdout) close(fd_);
  fd_ = -1;
  if (target_ >= 0) close(target_);
  target_ = -1;
  if (!temp_.empty()) unlinkat(dir_, temp_.c_str(), 0);
  ReleaseName();
  if (dir_ >= 0) close(dir_);
  dir_ = -1;
  mode_ = Mode::None;
  finished_ = false;
  write_error_ = 0;
  identity_ = {};
}

bool SheetFile::SameTarget(const SheetFile& other) const {
  const Identity &a = identity_, &b = other.identity_;
  if (!a.folder_ino || !b.folder_ino) return false;
  return (a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino && base_ == other.base_) ||
         (a.file_ino && a.file_dev == b.file_dev && a.file_ino == b.file_ino);
}

ssize_t SheetFile::CookieWrite(void* self, const char* data, size_t size) {
  auto* file = static_cast<SheetFile*>(self);
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(file->fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!file->write_error_) file->write_error_ = n < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int SheetFile::CookieClose(void*) { return 0; }  // the descriptor is the SheetFile's

// The stream over fd, which records the reason of a failed write; fd is the SheetFile's
// from here on, to close even when no stream could be made.
Status SheetFile::WrapStream(int fd) {
  fd_ = fd;
  stream_ = fopencookie(this, "wb", {nullptr, CookieWrite, nullptr, CookieClose});
  return stream_ ? Status() : OpenFailed(errno);
}

Status SheetFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  Status s = OpenPlace();
  if (!s.ok()) Abandon();
  return s;
}

Status SheetFile::OpenPlace() {
  if (path_ == "-") {
    mode_ = Mode::Stdout;
    return WrapStream(STDOUT_FILENO);
  }
  if (path_.empty()) return OpenFailed(ENOENT);
  Place place;
  if (int err = ResolvePlace(path_, &place)) return OpenFailed(err);
  if (place.own_descriptor) {
    // What a descriptor of this process names is written as opening it would, never replaced.
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return OpenFailed(errno);
    mode_ = Mode::Direct;
    return WrapStream(fd);
  }
  dir_ = place.dir;
  base_ = place.base;
  struct stat st {};
  const bool exists = fstatat(dir_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(st.st_mode)) return OpenFailed(EISDIR);
  if (struct stat folder {}; (!exists || S_ISREG(st.st_mode)) && fstat(dir_, &folder) == 0) {
    identity_ = {folder.st_dev, exists ? st.st_dev : 0, folder.st_ino, exists ? st.st_ino : 0};
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a socket can't be replaced; it is written directly.
    const int fd = openat(dir_, base_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenFailed(errno);
    mode_ = Mode::Direct;
    return WrapStream(fd);
  }
  if (!exists) return OpenTemporary(nullptr);
  // A file the user may not write stays as it is, although its folder would allow a rename.
  if (faccessat(dir_, base_.c_str(), W_OK, AT_EACCESS) != 0) return OpenFailed(errno);
  // Other names of the file see the new sheet, as they would after opening it for writing.
  if (st.st_nlink > 1) return OpenInPlace();
  if (OpenTemporary(&st).ok()) return Status();
  // The folder takes no new file, but the file itself may be written.
  return OpenInPlace();
}

Status SheetFile::OpenTemporary(const struct stat* old) {
  // A new file gets the mode a plain create gives (the umask applies), a replacement its own.
  const mode_t create_mode = old ? 0600 : 0666;
  int fd = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode);
  mode_ = Mode::Unnamed;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    const std::string name = TemporaryName(base_);
    fd = openat(dir_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, create_mode);
    if (fd >= 0) {
      temp_ = name;
      slot_ = ArmCleanup(dir_, name);
      mode_ = Mode::Named;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) return OpenFailed(errno);
  if (old) {
    // Owner and group where the process may set them; set-id bits only with both kept.
    bool kept = fchown(fd, old->st_uid, old->st_gid) == 0;
    if (!kept && fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
    }
    fchmod(fd, old->st_mode & (kept ? 07777 : 01777));
  }
  return WrapStream(fd);
}

Status SheetFile::OpenInPlace() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlinkat(dir_, temp_.c_str(), 0);
  ReleaseName();
  target_ = openat(dir_, base_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (target_ < 0) return OpenFailed(errno);
  // The new content waits in memory until it is complete and its size known.
  int spool = memfd_create("glyphgrid-sheet", MFD_CLOEXEC);
  if (spool < 0) spool = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spool < 0) return OpenFailed(errno);
  mode_ = Mode::InPlace;
  return WrapStream(spool);
}

// Copies the spooled content over the target: its size reserved first, so that a full disk
// fails before the old content is touched, then written, then the rest cut off.
Status SheetFile::CopyIntoTarget() {
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size < 0) return WriteFailed(errno);
  if (size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
    return WriteFailed(errno);
  const char* partly = "the file is partly overwritten";
  char buffer[1 << 16];
  for (off_t at = 0; at < size;) {
    const ssize_t n = pread(fd_, buffer, static_cast<size_t>(std::min<off_t>(size - at, sizeof buffer)), at);
    if (n <= 0) return WriteFailed(n < 0 ? errno : EIO, at ? partly : nullptr);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(target_, buffer + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return WriteFailed(w < 0 ? errno : EIO, at + done ? partly : nullptr);
      done += w;
    }
    at += n;
  }
  if (ftruncate(target_, size) != 0) return WriteFailed(errno, partly);
  const int closed = close(target_);
  target_ = -1;
  return closed == 0 ? Status() : WriteFailed(errno, partly);
}

Status SheetFile::Finish() {
  if (finished_) return Status();
  if (!stream_) return WriteFailed(0);
  const bool flushed = fflush(stream_) == 0 && !ferror(stream_);
  fclose(stream_);
  stream_ = nullptr;
  Status s;
  if (!flushed) {
    s = WriteFailed(write_error_ ? write_error_ : EIO);
  } else if (mode_ == Mode::InPlace) {
    s = CopyIntoTarget();
  } else if (mode_ == Mode::Direct || mode_ == Mode::Named) {
    // A file system may report a failed write only on the last close.
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) s = WriteFailed(errno);
  }
  if (s.ok())
    finished_ = true;
  else
    Abandon();
  return s;
}

// Gives the unnamed file a temporary name, then renames it over the target: a name of its own
// exists only between the two.
Status SheetFile::LinkIntoPlace() {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = TemporaryName(base_);
    int err = linkat(fd_, "", dir_, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (err && err != EEXIST) {
      // Without the capability that AT_EMPTY_PATH needs, the same file through /proc.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      err = linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (err == EEXIST) continue;
    if (err) return WriteFailed(err);
    temp_ = name;
    slot_ = ArmCleanup(dir_, name);
    break;
  }
  if (temp_.empty()) return WriteFailed(EEXIST);
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) return WriteFailed(errno);
  return Status();
}

Status SheetFile::Publish() {
  if (!finished_) return WriteFailed(0);
  Status s = mode_ == Mode::Unnamed ? LinkIntoPlace() : Status();
  if (s.ok() && !temp_.empty()) {
    if (renameat(dir_, temp_.c_str(), dir_, base_.c_str()) == 0)
      ReleaseName();
    else
      s = WriteFailed(errno);
  }
  Abandon();  // the file is in place: only the folder and names are let go
  return s;
}

Status SheetFile::Commit() {
  if (Status s = Finish(); !s.ok()) return s;
  return Publish();
}

Status CommitAll(SheetFile* const* files, size_t count) {
  Status status;
  for (size_t j = 1; j < count && status.ok(); ++j)
    for (size_t i = 0; i < j && status.ok(); ++i)
      if (files[i]->SameTarget(*files[j]))
        status = Status::Error("Error writing " + files[j]->path(),
                               "the same file as " + files[i]->path() +
                                   "; give each output a file of its own");
  // Files rewritten in place change as they finish: last, once every other one has finished.
  for (bool in_place : {false, true})
    for (size_t i = 0; i < count && status.ok(); ++i)
      if (files[i]->in_place() == in_place) status = files[i]->Finish();
  for (size_t i = 0; i < count && status.ok(); ++i) status = files[i]->Publish();
  if (!status.ok())
    for (size_t i = 0; i < count; ++i) files[i]->Abandon();
  return status;
}
