// Putting a set in place as one, with the termination signals held.
#include "sheetfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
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
  } else {
    replaced_ = true;  // the old file is gone: this one cannot be taken back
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

SheetFile::Undone SheetFile::Undo(std::string* aside) {
  if (!applied_) return partial_ ? Undone::Partial : Undone::Old;
  applied_ = false;
  if (mode_ == Mode::InPlace) {
    bool touched = false;
    if (backup_ < 0) return Undone::New;
    if (CopyIn(backup_, backup_size_, true, &touched).ok()) return Undone::Old;
    return touched ? Undone::Partial : Undone::New;
  }
  if (temp_is_old_) {
    if (renameat2(dir_, temp_.c_str(), dir_, base_.c_str(), RENAME_EXCHANGE) == 0) {
      temp_is_old_ = false;  // the temporary holds the new file again, for Abandon to remove
      return Undone::Old;
    }
    *aside = temp_;
    ReleaseName();  // the old file stays beside, under the temporary's name
    return Undone::New;
  }
  if (created_) {
    struct stat st {};
    // Only the file published here is removed; another put there since is not ours.
    if (fstatat(dir_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ino != new_ino_)
      return Undone::Old;
    return unlinkat(dir_, base_.c_str(), 0) == 0 ? Undone::Old : Undone::New;
  }
  return replaced_ ? Undone::New : Undone::Old;
}

std::string SheetFile::Settle() {
  std::string warning;
  if (temp_is_old_ && unlinkat(dir_, temp_.c_str(), 0) != 0)
    warning = "the old " + Escaped(path_) + " could not be removed and is left beside it as " +
              Escaped(temp_) + ": " + std::strerror(errno);
  ReleaseName();
  return warning;
}

Status SheetFile::Publish() {
  SheetFile* self = this;
  return CommitAll(&self, 1);
}

Status SheetFile::Commit() { return Publish(); }

namespace {

// The folders a set is published into, each locked once and in one order (by device and
// inode), so that two writers of the same targets publish one whole set after the other.
// flock, which follows the open folder, not the process. A folder that cannot be opened for
// reading or takes no lock is published into unlocked, as before.
struct FolderLock {
  dev_t dev;
  ino_t ino;
  Fd fd;
  const SheetFile* first;  // the first file of the set in it, for messages
  bool renamed;            // whether a name in it changes: synced after publishing
};

}  // namespace

Status CommitAll(SheetFile* const* files, size_t count, std::vector<std::string>* warnings) {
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
  std::vector<FolderLock> folders;
  for (size_t i = 0; i < count && status.ok(); ++i) {
    const SheetFile* f = files[i];
    if (f->dir_ < 0 || is_stream(f)) continue;
    const bool renamed = f->mode_ != Mode::InPlace;
    const SheetFile::Identity& id = f->identity_;
    auto known = std::find_if(folders.begin(), folders.end(), [&](const FolderLock& l) {
      return l.dev == id.folder_dev && l.ino == id.folder_ino;
    });
    if (known == folders.end())
      folders.push_back({id.folder_dev, id.folder_ino,
                         Fd(openat(f->dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), f, renamed});
    else
      known->renamed = known->renamed || renamed;
  }
  std::sort(folders.begin(), folders.end(), [](const FolderLock& a, const FolderLock& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  });
  for (FolderLock& folder : folders) {
    if (!status.ok() || folder.fd.get() < 0) continue;
    const int fd = folder.fd.get();
    if (WaitForLock([fd] { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }) == EWOULDBLOCK)
      status = Status::Error("Error writing " + Escaped(folder.first->path()),
                             "another program is putting files in this folder; try again when "
                             "it has finished");
  }
  if (status.ok()) {
    SignalsHeld held;
    // The rewrites in place first: they take longest and are the likeliest to fail; the
    // renames after them are quick.
    std::vector<SheetFile*> order;
    for (bool in_place : {true, false})
      for (size_t i = 0; i < count; ++i)
        if ((files[i]->mode_ == Mode::InPlace) == in_place) order.push_back(files[i]);
    size_t applied = 0;
    std::string aside;
    try {
      for (; applied < order.size() && status.ok(); ++applied) status = order[applied]->Apply();
    } catch (...) {
      // Out of memory midway (a name is a string): what was published goes back first.
      for (size_t i = applied + 1; i-- > 0;) order[i]->Undo(&aside);
      throw;
    }
    if (status.ok()) {
      for (SheetFile* f : order)
        if (std::string warning = f->Settle(); !warning.empty() && warnings)
          warnings->push_back(std::move(warning));
      // Then the changed names are made durable, each folder once, after the old files have
      // gone: a folder's sync takes milliseconds on a journaled disk. The set is in place
      // whatever the sync answers, but not known to be on the disk.
      for (const FolderLock& folder : folders)
        if (status.ok() && folder.renamed && folder.fd.get() >= 0 && fsync(folder.fd.get()) != 0 &&
            errno != EINVAL)
          status = Status::Error("Error writing " + Escaped(folder.first->path()),
                                 std::string(std::strerror(errno)) +
                                     "; the files are in place, but their folder could not be "
                                     "synced to the disk");
    } else {
      // Each file as undoing left it; told in full only when one could not be put back.
      std::vector<std::string> now_new, now_old, partial, beside;
      for (size_t i = 0; i < count; ++i)
        if (is_stream(files[i])) now_new.push_back(files[i]->path());
      // applied counts the file that failed too: a rewrite it left partly overwritten.
      for (size_t i = applied; i-- > 0;) {
        std::string kept;
        switch (order[i]->Undo(&kept)) {
          case SheetFile::Undone::Old: break;
          case SheetFile::Undone::New: now_new.push_back(order[i]->path()); break;
          case SheetFile::Undone::Partial: partial.push_back(order[i]->path()); break;
        }
        if (!kept.empty())
          beside.push_back("the old " + Escaped(order[i]->path()) + " is beside it as " +
                           Escaped(kept));
      }
      // One file alone says what became of it in its own detail.
      if (order.size() > 1 &&
          (now_new.size() > static_cast<size_t>(std::count_if(files, files + count, is_stream)) ||
           !partial.empty())) {
        for (SheetFile* f : order)
          if (std::find(now_new.begin(), now_new.end(), f->path()) == now_new.end() &&
              std::find(partial.begin(), partial.end(), f->path()) == partial.end())
            now_old.push_back(f->path());
        const auto list = [](const char* what, const std::vector<std::string>& paths) {
          std::string text;
          for (const std::string& p : paths) text += (text.empty() ? "" : ", ") + Escaped(p);
          return text.empty() ? text : std::string("; ") + what + ": " + text;
        };
        std::string told = "; the set could not be put back as it was" + list("new", now_new) +
                           list("old", now_old) + list("partly overwritten", partial);
        for (const std::string& b : beside) told += "; " + b;
        status = Status::Error(status.message(), status.detail() + told);
      }
    }
    for (SheetFile* f : order) f->Abandon();  // only the folders and descriptors are let go now
  }
  if (!status.ok())
    for (size_t i = 0; i < count; ++i) files[i]->Abandon();
  return status;
}

void RemoveBeside(const std::string& path, const std::vector<std::string>& names,
                  std::vector<std::string>* warnings) {
  if (names.empty() || path == "-") return;
  // The folder the path names, as its pages' names are made from it (a link that is the
  // sheet's own name leads elsewhere).
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  Fd dir;
  Place place;
  if (folder == "." || folder == "/")
    dir.reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  else if (ResolvePlace(folder, &place) == 0 && !place.procfs && S_ISDIR(place.st.st_mode))
    dir = std::move(place.file);
  if (dir.get() < 0) return;
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    struct stat st {};
    if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT && warnings)
      warnings->push_back("the old page " + Escaped(name) + " beside " + Escaped(path) +
                          " could not be removed: " + std::strerror(errno));
  }
}
