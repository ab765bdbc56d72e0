// Putting a set in place as one, with the termination signals held.
#include "sheetfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "sheetfile_parts.h"

namespace sheetfile_parts {
namespace {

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

}  // namespace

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

void DisarmCleanup(int slot) { g_cleanup[slot].dir.store(kFree); }

}  // namespace sheetfile_parts

using namespace sheetfile_parts;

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
