// Where a path leads, decided on the opened files, and how each is to be written.
#include "sheetfile.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "sheetfile_parts.h"

namespace sheetfile_parts {
namespace {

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

constexpr int kMaxLinks = 40;  // as the kernel follows them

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

// A sticky folder anyone may write to, such as /tmp.
bool SharedFolder(const struct stat& folder) {
  return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// As the kernel's protected_symlinks: in a sticky folder anyone may write to, a link is
// followed only when it belongs to the folder's owner or to the process.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  return !SharedFolder(folder) || link.st_uid == folder.st_uid || link.st_uid == geteuid();
}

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
}  // namespace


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
  // Another name of the file in a shared folder may be anyone's link to anyone's file, whatever
  // protected_hardlinks says now: never written through.
  if (place.st.st_nlink > 1 && SharedFolder(place.folder)) return kLinkedInSharedFolder;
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


void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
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

Status SameFileError(const std::string& second, const std::string& first) {
  return Status::Error("Error writing " + Escaped(second), "the same file as " + Escaped(first) +
                                                            "; give each output a file of its own");
}

const char* PlaceError(int err) {
  if (err == kLinkedInSharedFolder)
    return "the file has other hard links in a folder anyone may write to, where anyone may "
           "have made them; remove it or write elsewhere";
  return err ? std::strerror(err) : "";
}

}  // namespace sheetfile_parts

using namespace sheetfile_parts;

bool SheetFile::Identity::Meets(const Identity& other) const {
  if (descriptor >= 0 && descriptor == other.descriptor) return true;
  if (file_ino && file_dev == other.file_dev && file_ino == other.file_ino) return true;
  return folder_ino && folder_dev == other.folder_dev && folder_ino == other.folder_ino &&
         base == other.base;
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
    if (err) return Status::Error("Error opening " + Escaped(paths[i]), PlaceError(err));
    ids[i] = IdentityOf(place);
  }
  for (size_t j = 1; j < count; ++j)
    for (size_t i = 0; i < j; ++i)
      if (ids[i].Meets(ids[j])) return SameFileError(paths[j], paths[i]);
  return Status();
}

bool SamePlace(const std::string& a, const std::string& b) {
  if (a == b) return true;
  SheetFile::Identity ids[2];
  const std::string* paths[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    Place place;
    if (*paths[i] == "-")
      ids[i] = StdoutIdentity();
    else if (ResolvePlace(*paths[i], &place) == 0)
      ids[i] = IdentityOf(place);
    else
      return false;
  }
  return ids[0].Meets(ids[1]);
}
