#include "sheetfile.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// --- Signals -------------------------------------------------------------------------------
// Each slot names one temporary file in a folder. A slot is filled while its folder is
// kFilling and armed by storing the folder, so the handler only ever reads a complete name.
// While a set is being published the signals are held: blocked on the publishing thread, and
// recorded by the handler when another thread receives them, to be acted on once it ends.
constexpr int kCleanupSlots = 16;
constexpr int kFree = -1, kFilling = -2;
struct CleanupSlot {
  std::atomic<int> dir{kFree};
  char name[NAME_MAX + 1] = {};
};
CleanupSlot g_cleanup[kCleanupSlots];
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> g_holding{false};
std::atomic<int> g_held_signal{0};

extern "C" void RemoveTemporariesAndRaise(int sig) {
  if (g_holding.load()) {
    g_held_signal.store(sig);
    return;
  }
  for (CleanupSlot& slot : g_cleanup) {
    const int dir = slot.dir.load();
    if (dir >= 0) unlinkat(dir, slot.name, 0);
  }
  // The default action ends the process once this handler returns and unblocks the signal.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kTerminationSignals) {
      struct sigaction old {};
      // A signal the program ignores (nohup) or handles itself is left to it.
      if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
          old.sa_handler != SIG_DFL)
        continue;
      struct sigaction sa {};
      sa.sa_handler = RemoveTemporariesAndRaise;
      sigemptyset(&sa.sa_mask);
      for (int other : kTerminationSignals) sigaddset(&sa.sa_mask, other);
      sigaction(sig, &sa, nullptr);
    }
  });
}

// The termination signals held for the life of the object, then acted on.
class SignalsHeld {
 public:
  SignalsHeld() {
    InstallCleanupHandlers();
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kTerminationSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    g_holding.store(true);
  }
  ~SignalsHeld() {
    g_holding.store(false);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);  // those sent to this thread arrive now
    if (const int sig = g_held_signal.exchange(0)) raise(sig);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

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

// --- Descriptors ---------------------------------------------------------------------------

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

std::atomic<bool> g_no_openat2{false};

// Where the kernel has openat2: path opened as a place from dir, refusing every link on the
// way (ELOOP), a last name that is a link too unless flags hold O_NOFOLLOW, which opens the
// link itself. -1 with ENOSYS where the kernel lacks it.
int OpenWithoutLinks(int dir, const char* path, uint64_t flags) {
  if (g_no_openat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how {};
  how.flags = flags | O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, dir, path, &how, sizeof how);
  if (fd < 0 && errno == ENOSYS) g_no_openat2.store(true, std::memory_order_relaxed);
  return static_cast<int>(fd);
}

// One name in dir, opened as a place; a link is opened as itself, never followed.
int OpenName(int dir, const std::string& name) {
  const int fd = OpenWithoutLinks(dir, name.c_str(), O_NOFOLLOW);
  if (fd >= 0 || errno != ENOSYS) return fd;
  return openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the process has a capability in its effective set.
bool HasCapability(int cap) {
  __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[cap / 32].effective >> (cap % 32)) & 1;
}

// The attributes statx gives of an open place (append-only, immutable, mount root), or 0.
uint64_t Attributes(int fd) {
  struct statx st {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st) != 0) return 0;
  return st.stx_attributes & st.stx_attributes_mask;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Where path leads when opened: its folder and the file there (both held open as places, the
// file only where it exists), or a descriptor of this process (/dev/stdout, /proc/self/fd/N),
// which names no file that could be replaced.
struct Place {
  Fd dir;
  std::string base;
  Fd file;
  struct stat st {};  // the file's, where it exists
  struct stat folder {};
  bool procfs = false;
  int own = -1;  // the descriptor it names, or -1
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
    return stat(folder, &st) == 0 && SameFile(st, at);
  };
  const bool ours = is_dir("/proc/self/fd") || is_dir("/proc/thread-self/fd");
  const int fd = std::stoi(base);
  return ours && fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

// The names of path in order; "" for a trailing slash, which names no file.
std::deque<std::string> Names(const std::string& path) {
  std::deque<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    const size_t slash = std::min(path.find('/', at), path.size());
    names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  // Leading and doubled slashes, and "." on the way, name nothing more.
  std::deque<std::string> kept;
  for (size_t i = 0; i < names.size(); ++i)
    if (i + 1 == names.size() || (!names[i].empty() && names[i] != ".")) kept.push_back(names[i]);
  return kept;
}

// As the kernel's protected_symlinks: in a sticky folder anyone may write to, a link is
// followed only when it belongs to the folder's owner or to the process.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  return (folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) ||
         link.st_uid == folder.st_uid || link.st_uid == geteuid();
}

// 0, or the errno of opening path. Each name is opened from its folder's descriptor without
// following a link; a link met on the way is read from its own descriptor and its text put in
// its place, so no name is looked up twice.
int ResolvePlace(const std::string& path, Place* place) {
  if (path.empty()) return ENOENT;
  Fd dir(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno;
  std::deque<std::string> names = Names(path);
  for (int hops = 0;;) {
    // Where nothing on the way is a link, the kernel walks the folders at once.
    if (names.size() > 2) {
      std::string folders;
      for (size_t i = 0; i + 1 < names.size(); ++i) folders += (i ? "/" : "") + names[i];
      const int fd = OpenWithoutLinks(dir.get(), folders.c_str(), O_DIRECTORY);
      if (fd >= 0) {
        dir.reset(fd);
        names.erase(names.begin(), names.end() - 1);
      } else if (errno != ELOOP && errno != ENOSYS && errno != EXDEV) {
        return errno;
      }
    }
    const std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();
    if (last && (name.empty() || name == "." || name == "..")) return EISDIR;
    struct stat folder {};
    if (fstat(dir.get(), &folder) != 0) return errno;
    if (last) {
      struct statfs fs {};
      if (fstatfs(dir.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
        place->own = OwnDescriptor(dir.get(), name);
        // Opening the name would reopen the file for writing although the descriptor takes
        // no writes: a closed standard stream's stand-in, or a file given for reading only.
        if (place->own >= 0 && (fcntl(place->own, F_GETFL) & O_ACCMODE) == O_RDONLY) return EBADF;
        place->procfs = true;
        place->dir = std::move(dir);
        place->base = name;
        return 0;
      }
    }
    Fd at(OpenName(dir.get(), name));
    if (at.get() < 0) {
      if (errno == ENOENT && last) {
        place->dir = std::move(dir);
        place->base = name;
        place->folder = folder;
        return 0;
      }
      return errno;
    }
    struct stat st {};
    if (fstat(at.get(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      if (!MayFollow(folder, st)) return EACCES;
      if (++hops > kMaxLinks) return ELOOP;
      char text[PATH_MAX];
      const ssize_t n = readlinkat(at.get(), "", text, sizeof text);
      if (n < 0) return errno;
      if (n == 0 || n == static_cast<ssize_t>(sizeof text)) return ENAMETOOLONG;
      const std::string link(text, static_cast<size_t>(n));
      if (link[0] == '/') dir.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (dir.get() < 0) return errno;
      std::deque<std::string> more = Names(link);
      // A link to a folder ends in a folder's name; what follows it is still to be walked.
      if (!last && more.back().empty()) more.pop_back();
      names.insert(names.begin(), more.begin(), more.end());
      continue;
    }
    if (last) {
      place->dir = std::move(dir);
      place->base = name;
      place->file = std::move(at);
      place->st = st;
      place->folder = folder;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    dir = std::move(at);
  }
}

// How a resolved place is to be written.
enum class Way { Direct, New, Replace, InPlace };

// Whether a new file can be made in the folder: an unnamed one in an append-only folder, where
// a named temporary could never be removed again.
int CanCreate(const Place& place, bool append_only) {
  if (!append_only) return faccessat(place.dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  const int fd = openat(place.dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR ? EPERM : errno;
  close(fd);
  return 0;
}

// Whether a rename in the folder may put a new file in place of the existing one.
bool CanReplace(const Place& place, uint64_t folder_attributes, uint64_t file_attributes) {
  if (folder_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) return false;
  if (file_attributes & STATX_ATTR_MOUNT_ROOT) return false;  // a file mounted over: EBUSY
  const struct stat &folder = place.folder, &st = place.st;
  // The sticky folder's rule for removing a name: the file's owner, the folder's, or
  // CAP_FOWNER.
  if ((folder.st_mode & S_ISVTX) && st.st_uid != geteuid() && folder.st_uid != geteuid() &&
      !HasCapability(CAP_FOWNER))
    return false;
  return faccessat(place.dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// The way to write place, or the errno refusing it. probe: nothing will be opened, so check
// what opening would find.
int Decide(const Place& place, bool probe, Way* way) {
  if (place.procfs) {
    *way = Way::Direct;
    return 0;
  }
  const uint64_t folder_attributes = Attributes(place.dir.get());
  const bool append_only = folder_attributes & STATX_ATTR_APPEND;
  if (place.file.get() < 0) {
    *way = Way::New;
    return probe || append_only ? CanCreate(place, append_only) : 0;
  }
  if (S_ISDIR(place.st.st_mode)) return EISDIR;
  if (!S_ISREG(place.st.st_mode)) {
    // A device, a pipe or a socket can't be replaced; it is written directly.
    *way = Way::Direct;
    return 0;
  }
  // A file the user may not write stays as it is, although its folder would allow a rename.
  if (faccessat(place.file.get(), "", W_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
    if (errno != EINVAL) return errno;
    if (faccessat(place.dir.get(), place.base.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  const uint64_t file_attributes = Attributes(place.file.get());
  if (file_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) return EPERM;
  // Other names of the file see the new sheet, as they would after opening it for writing.
  *way = place.st.st_nlink > 1 || !CanReplace(place, folder_attributes, file_attributes)
             ? Way::InPlace
             : Way::Replace;
  return 0;
}

// What an output is, to tell whether two meet: a stream by its descriptor, a file by its
// folder and name and by itself; a device never.
SheetFile::Identity IdentityOf(const Place& place) {
  SheetFile::Identity id;
  struct stat st {};
  if (place.own >= 0) {
    id.descriptor = place.own;
    if (fstat(place.own, &st) != 0 || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return id;
  } else if (place.file.get() >= 0 && (S_ISCHR(place.st.st_mode) || S_ISBLK(place.st.st_mode))) {
    return id;
  } else {
    st = place.st;
    id.folder_dev = place.folder.st_dev;
    id.folder_ino = place.folder.st_ino;
    id.base = place.base;
  }
  if (st.st_ino) {
    id.file_dev = st.st_dev;
    id.file_ino = st.st_ino;
  }
  return id;
}

SheetFile::Identity StdoutIdentity() {
  Place place;
  place.own = STDOUT_FILENO;
  return IdentityOf(place);
}

// Reserves the size, copies size bytes of from over to, and cuts off the rest; 0 or the
// errno. *touched tells whether to was changed before it failed.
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
  if (ftruncate(to, size) != 0) return errno;
  return fsync(to) == 0 || errno == EINVAL ? 0 : errno;
}

constexpr int kLockWaitMs = 5000;  // how long a second writer waits for an in-place file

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

Status SameFileError(const std::string& second, const std::string& first) {
  return Status::Error("Error writing " + Escaped(second), "the same file as " + Escaped(first) +
                                                            "; give each output a file of its own");
}

}  // namespace

bool SheetFile::Identity::Meets(const Identity& other) const {
  if (descriptor >= 0 && descriptor == other.descriptor) return true;
  if (file_ino && file_dev == other.file_dev && file_ino == other.file_ino) return true;
  return folder_ino && folder_dev == other.folder_dev && folder_ino == other.folder_ino &&
         base == other.base;
}

SheetFile::~SheetFile() { Abandon(); }

Status SheetFile::OpenFailed(int err, const char* why) const {
  return Status::Error("Error opening " + Escaped(path_), why ? why : err ? std::strerror(err) : "");
}

Status SheetFile::WriteFailed(int err, const char* what) const {
  std::string detail = err ? std::strerror(err) : "";
  if (what) detail += std::string(detail.empty() ? "" : "; ") + what;
  return Status::Error("Error writing " + (mode_ == Mode::Stdout ? std::string("standard output") : Escaped(path_)),
                       detail);
}

void SheetFile::ReleaseName() {
  if (slot_ >= 0) g_cleanup[slot_].dir.store(kFree);
  slot_ = -1;
  temp_.clear();
  temp_is_old_ = false;
}

void SheetFile::Abandon() {
  if (stream_) fclose(stream_);
  stream_ = nullptr;
  if (mode_ != Mode::Stdout) CloseFd(&fd_);
  fd_ = -1;
  if (locked_) NoteLock(old_, false);
  locked_ = false;
  CloseFd(&target_);  // and its lock
  CloseFd(&backup_);
  // An old file kept aside is the caller's to settle; only a new one is removed here.
  if (!temp_.empty() && !temp_is_old_) unlinkat(dir_, temp_.c_str(), 0);
  ReleaseName();
  CloseFd(&dir_);
  mode_ = Mode::None;
  finished_ = applied_ = created_ = has_old_ = false;
  write_error_ = 0;
  backup_size_ = 0;
  new_ino_ = 0;
  identity_ = {};
}

bool SheetFile::SameTarget(const SheetFile& other) const { return identity_.Meets(other.identity_); }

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
    identity_ = StdoutIdentity();
    return WrapStream(STDOUT_FILENO);
  }
  Place place;
  if (int err = ResolvePlace(path_, &place)) return OpenFailed(err);
  Way way = Way::New;
  if (int err = Decide(place, false, &way)) return OpenFailed(err);
  identity_ = IdentityOf(place);
  base_ = place.base;
  if (place.procfs) {
    // What a descriptor of this process names is written as opening it would, never replaced.
    const std::string name =
        place.own >= 0 ? "/proc/self/fd/" + std::to_string(place.own) : place.base;
    const int fd = openat(place.own >= 0 ? AT_FDCWD : place.dir.get(), name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return OpenFailed(errno);
    mode_ = Mode::Direct;
    return WrapStream(fd);
  }
  dir_ = place.dir.release();
  old_ = place.st;
  has_old_ = place.file.get() >= 0;
  if (way == Way::Direct) {
    const int fd = openat(dir_, base_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenFailed(errno);
    mode_ = Mode::Direct;
    Status s = WrapStream(fd);
    struct stat st {};
    if (s.ok() && (fstat(fd, &st) != 0 || !SameFile(st, old_)))
      return OpenFailed(0, "the file was replaced while it was opened; try again");
    return s;
  }
  if (way == Way::InPlace) return OpenInPlace();
  const bool append_only = Attributes(dir_) & STATX_ATTR_APPEND;
  Status s = OpenTemporary(way == Way::Replace);
  // An unnamed temporary is all an append-only folder takes for a new file.
  if (!s.ok() && way == Way::New && append_only) return OpenFailed(EPERM);
  if (s.ok() || way == Way::New) return s;
  // The folder takes no new file, but the file itself may be written.
  return OpenInPlace();
}

Status SheetFile::OpenTemporary(bool replacing) {
  // A new file gets the mode a plain create gives (the umask applies), a replacement its own
  // once written.
  const mode_t create_mode = replacing ? 0600 : 0666;
  int fd = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode);
  mode_ = Mode::Unnamed;
  const bool append_only = Attributes(dir_) & STATX_ATTR_APPEND;
  for (int tries = 0; fd < 0 && !append_only && tries < 100; ++tries) {
    std::string name = TemporaryName(base_);
    fd = openat(dir_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, create_mode);
    if (fd >= 0) {
      // Nothing that could throw between making the name and holding it.
      slot_ = ArmCleanup(dir_, name);
      temp_ = std::move(name);
      mode_ = Mode::Named;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) return OpenFailed(errno);
  return WrapStream(fd);
}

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
  for (int waited = 0; flock(target_, LOCK_EX | LOCK_NB) != 0; waited += 10) {
    if (errno != EWOULDBLOCK && errno != EINTR) return OpenFailed(errno);
    if (waited >= kLockWaitMs)
      return OpenFailed(0, "another program is writing this file; try again when it has finished");
    const timespec pause {0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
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

// Data, then owner, then mode: a write and a change of owner clear the set-id bits, which
// the mode then puts back where the process may set them.
Status SheetFile::SettleTemporary() {
  if (fdatasync(fd_) != 0) return WriteFailed(errno);
  if (has_old_) {
    const bool owner = fchown(fd_, old_.st_uid, old_.st_gid) == 0;
    const bool group = owner || fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0;
    fchmod(fd_, old_.st_mode & (01777 | (owner ? 04000 : 0) | (group ? 02000 : 0)));
  }
  struct stat st {};
  if (fstat(fd_, &st) == 0) new_ino_ = st.st_ino;
  if (mode_ == Mode::Named) {
    // A file system may report a failed write only on the last close.
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) return WriteFailed(errno);
  }
  return Status();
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
  } else if (mode_ == Mode::Direct) {
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) s = WriteFailed(errno);
  } else if (mode_ == Mode::Named || mode_ == Mode::Unnamed) {
    s = SettleTemporary();
  } else if (mode_ == Mode::InPlace && (fcntl(target_, F_GETFL) & O_ACCMODE) == O_RDWR) {
    // The old content aside, to put back if the set cannot be published whole.
    backup_ = memfd_create("glyphgrid-old", MFD_CLOEXEC);
    struct stat st {};
    int err = backup_ < 0 || fstat(target_, &st) != 0 ? errno : 0;
    for (off_t at = 0; !err && at < st.st_size;) {
      const ssize_t n = sendfile(backup_, target_, &at, static_cast<size_t>(st.st_size - at));
      if (n <= 0) err = n < 0 ? errno : EIO;
    }
    if (err) s = WriteFailed(err);
    backup_size_ = st.st_size;
  }
  if (s.ok())
    finished_ = true;
  else
    Abandon();
  return s;
}

// Copies from (size bytes) over the target. Where the new content fails midway, the old is
// put back; only when that fails too is the file left partly overwritten.
Status SheetFile::CopyIn(int from, off_t size, bool restoring) {
  bool touched = false;
  const int err = CopyOver(from, target_, size, &touched);
  if (!err) {
    // The kernel clears set-id bits on a write by another than root: the mode follows the data.
    struct stat st {};
    if (fstat(target_, &st) == 0 && (st.st_mode & 07777) != (old_.st_mode & 07777))
      fchmod(target_, old_.st_mode & 07777);
    return Status();
  }
  if (restoring || !touched) return WriteFailed(err, restoring ? "the file is partly overwritten" : nullptr);
  if (backup_ >= 0 && CopyIn(backup_, backup_size_, true).ok()) return WriteFailed(err);
  return WriteFailed(err, "the file is partly overwritten");
}

// Puts the new file under the target's name and keeps the old one under the temporary's,
// until the set is settled or undone.
Status SheetFile::Exchange() {
  if (mode_ == Mode::Unnamed && !has_old_) {
    // A new name: the file gets it at once, or fails where a file has appeared meanwhile.
    int err = linkat(fd_, "", dir_, base_.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (err && err != EEXIST) {
      // Without the capability that AT_EMPTY_PATH needs, the same file through /proc.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      err = linkat(AT_FDCWD, self.c_str(), dir_, base_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (!err) {
      created_ = true;
      return Status();
    }
    if (err != EEXIST) return WriteFailed(err);
  }
  for (int tries = 0; mode_ == Mode::Unnamed && temp_.empty() && tries < 100; ++tries) {
    std::string name = TemporaryName(base_);
    int err = linkat(fd_, "", dir_, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (err && err != EEXIST) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      err = linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (err == EEXIST) continue;
    if (err) return WriteFailed(err);
    slot_ = ArmCleanup(dir_, name);
    temp_ = std::move(name);
  }
  if (temp_.empty()) return WriteFailed(EEXIST);
  if (!has_old_ && renameat2(dir_, temp_.c_str(), dir_, base_.c_str(), RENAME_NOREPLACE) == 0) {
    ReleaseName();
    created_ = true;
    return Status();
  }
  if (renameat2(dir_, temp_.c_str(), dir_, base_.c_str(), RENAME_EXCHANGE) == 0) {
    temp_is_old_ = true;
    return Status();
  }
  // The target has gone meanwhile, or the filesystem cannot exchange: a plain rename.
  if (errno == ENOENT && renameat2(dir_, temp_.c_str(), dir_, base_.c_str(), RENAME_NOREPLACE) == 0) {
    created_ = true;
  } else if (errno != EINVAL || renameat(dir_, temp_.c_str(), dir_, base_.c_str()) != 0) {
    return WriteFailed(errno);
  }
  ReleaseName();
  return Status();
}

Status SheetFile::Apply() {
  Status s;
  if (mode_ == Mode::InPlace) {
    s = CopyIn(fd_, lseek(fd_, 0, SEEK_END), false);
  } else if (mode_ == Mode::Unnamed || mode_ == Mode::Named) {
    s = Exchange();
  }
  applied_ = s.ok();
  return s;
}

void SheetFile::Undo() {
  if (!applied_) return;
  applied_ = false;
  if (mode_ == Mode::InPlace && backup_ >= 0) {
    CopyIn(backup_, backup_size_, true);
  } else if (temp_is_old_) {
    if (renameat2(dir_, temp_.c_str(), dir_, base_.c_str(), RENAME_EXCHANGE) == 0)
      temp_is_old_ = false;  // the temporary holds the new file again, for Abandon to remove
    else
      ReleaseName();  // the old file stays beside, under the temporary's name
  } else if (created_) {
    struct stat st {};
    if (fstatat(dir_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == new_ino_)
      unlinkat(dir_, base_.c_str(), 0);
  }
}

void SheetFile::Settle() {
  if (temp_is_old_) unlinkat(dir_, temp_.c_str(), 0);
  ReleaseName();
}

void SheetFile::SyncFolder() const {
  const int folder = openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

Status SheetFile::Publish() {
  SheetFile* self = this;
  return CommitAll(&self, 1);
}

Status SheetFile::Commit() { return Publish(); }

Status CommitAll(SheetFile* const* files, size_t count) {
  Status status;
  for (size_t j = 1; j < count && status.ok(); ++j)
    for (size_t i = 0; i < j && status.ok(); ++i)
      if (files[i]->SameTarget(*files[j])) status = SameFileError(files[j]->path(), files[i]->path());
  // Streams last: their bytes cannot be taken back once another file fails.
  using Mode = SheetFile::Mode;
  const auto is_stream = [](const SheetFile* f) { return f->mode_ == Mode::Stdout || f->mode_ == Mode::Direct; };
  for (bool streams : {false, true})
    for (size_t i = 0; i < count && status.ok(); ++i)
      if (is_stream(files[i]) == streams) status = files[i]->Finish();
  if (status.ok()) {
    SignalsHeld held;
    // The rewrites in place first: they take longest and are the likeliest to fail; the
    // renames after them are quick.
    std::vector<SheetFile*> order;
    for (bool in_place : {true, false})
      for (size_t i = 0; i < count; ++i)
        if ((files[i]->mode_ == Mode::InPlace) == in_place) order.push_back(files[i]);
    size_t applied = 0;
    try {
      for (; applied < order.size() && status.ok(); ++applied) status = order[applied]->Apply();
    } catch (...) {
      // Out of memory midway (a name is a string): what was published goes back first.
      for (size_t i = applied + 1; i-- > 0;) order[i]->Undo();
      throw;
    }
    if (status.ok()) {
      for (SheetFile* f : order) f->Settle();
      // Then the changed names are made durable, each folder once, after the old files have
      // gone: a folder's sync takes milliseconds on a journaled disk.
      for (size_t i = 0; i < order.size(); ++i) {
        const SheetFile::Identity& id = order[i]->identity_;
        const auto same_folder = [&](const SheetFile* f) {
          return f->identity_.folder_dev == id.folder_dev && f->identity_.folder_ino == id.folder_ino;
        };
        if ((order[i]->mode_ == Mode::Named || order[i]->mode_ == Mode::Unnamed) &&
            std::none_of(order.begin(), order.begin() + static_cast<long>(i), same_folder))
          order[i]->SyncFolder();
      }
    } else {
      for (size_t i = applied; i-- > 0;) order[i]->Undo();
    }
    for (SheetFile* f : order) f->Abandon();  // only the folders and descriptors are let go now
  }
  if (!status.ok())
    for (size_t i = 0; i < count; ++i) files[i]->Abandon();
  return status;
}

Status CheckPlaces(const std::string* paths, size_t count) {
  std::vector<SheetFile::Identity> ids(count);
  for (size_t i = 0; i < count; ++i) {
    if (paths[i] == "-") {
      ids[i] = StdoutIdentity();
      continue;
    }
    Place place;
    Way way = Way::New;
    int err = ResolvePlace(paths[i], &place);
    if (!err) err = Decide(place, true, &way);
    if (err) return Status::Error("Error opening " + Escaped(paths[i]), std::strerror(err));
    ids[i] = IdentityOf(place);
  }
  for (size_t j = 1; j < count; ++j)
    for (size_t i = 0; i < j; ++i)
      if (ids[i].Meets(ids[j])) return SameFileError(paths[j], paths[i]);
  return Status();
}

bool NamesStandardOutput(const std::string& path) {
  if (path == "-") return true;
  Place place;
  return ResolvePlace(path, &place) == 0 && IdentityOf(place).Meets(StdoutIdentity());
}
