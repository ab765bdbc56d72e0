// What the files of the output library share; not for use outside it.
//   places.cpp     where a path leads and how it is to be written (CheckPlaces)
//   sheetfile.cpp  opening a file and finishing its temporary
//   inplace.cpp    rewriting a file in place under its lock
//   commit.cpp     putting a set in place with the signals held (CommitAll)
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include <unistd.h>

#include "sheetfile.h"

namespace sheetfile_parts {

// An owned descriptor.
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

void CloseFd(int* fd);

// The attributes statx gives of an open place (append-only, immutable, mount root), or 0.
uint64_t Attributes(int fd);
bool SameFile(const struct stat& a, const struct stat& b);

// ".NAME.XXXXXX", random, within the length a name may have.
std::string TemporaryName(const std::string& base);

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

// 0, or the errno of opening path. Each name is opened from its folder's descriptor without
// following a link; a link met on the way is read from its own descriptor and its text put in
// its place, so no name is looked up twice.
int ResolvePlace(const std::string& path, Place* place);

// How a resolved place is to be written.
enum class Way { Direct, New, Replace, InPlace };

// The way to write place, or the errno refusing it. probe: nothing will be opened, so check
// what opening would find.
int Decide(const Place& place, bool probe, Way* way);

// What an output is, to tell whether two meet: a stream by its descriptor, a file by its
// folder and name and by itself; a device never.
SheetFile::Identity IdentityOf(const Place& place);
SheetFile::Identity StdoutIdentity();

Status SameFileError(const std::string& second, const std::string& first);

// Decide's refusal of a file with other hard links in a folder anyone may write to: anyone
// may have linked another's file there, and nobody can tell afterwards who did.
constexpr int kLinkedInSharedFolder = -1;
// The reason for an errno of ResolvePlace or Decide (or kLinkedInSharedFolder).
const char* PlaceError(int err);
inline constexpr char kNoReader[] = "nothing reads from this pipe";

// How long a writer waits for another's lock: on a file rewritten in place, on a folder that
// another set is being published into.
constexpr int kLockWaitMs = 5000;

// Waits up to kLockWaitMs for try_lock to stop answering EWOULDBLOCK; 0 or its errno.
template <typename TryLock>
int WaitForLock(TryLock try_lock) {
  for (int waited = 0;; waited += 10) {
    const int err = try_lock();
    if (err != EWOULDBLOCK && err != EINTR) return err;
    if (waited >= kLockWaitMs) return EWOULDBLOCK;
    const timespec pause {0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

// The files this process rewrites in place, locked (inplace.cpp).
bool HoldsLock(const struct stat& st);
void NoteLock(const struct stat& st, bool held);

// The signal clean-up slot now naming name in dir, or -1 when all are taken (then it is not
// removed on a signal, only by the program); DisarmCleanup(slot) lets it go (commit.cpp).
int ArmCleanup(int dir, const std::string& name);
void DisarmCleanup(int slot);

}  // namespace sheetfile_parts
