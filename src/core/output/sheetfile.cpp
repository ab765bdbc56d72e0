// One output file: opening its place, writing its temporary or spool, finishing it.
#include "sheetfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sheetfile_parts.h"

namespace sheetfile_parts {

}  // namespace sheetfile_parts

using namespace sheetfile_parts;

SheetFile::~SheetFile() { Abandon(); }

Status SheetFile::OpenFailed(int err, const char* why) const {
  return Status::Error("Error opening " + Escaped(path_), why ? why : PlaceError(err));
}

Status SheetFile::WriteFailed(int err, const char* what) const {
  std::string detail = err ? std::strerror(err) : "";
  if (what) detail += std::string(detail.empty() ? "" : "; ") + what;
  return Status::Error("Error writing " + (mode_ == Mode::Stdout ? std::string("standard output") : Escaped(path_)),
                       detail);
}

void SheetFile::ReleaseName() {
  if (slot_ >= 0) DisarmCleanup(slot_);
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
  finished_ = applied_ = created_ = replaced_ = partial_ = has_old_ = false;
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
    // A descriptor of this process (/dev/stdout, /proc/self/fd/N) is written as the stream it
    // is, where it stands and in its own mode (appending), as "-" is: reopening the name
    // would truncate the file behind it.
    const int fd = place.own >= 0
                       ? fcntl(place.own, F_DUPFD_CLOEXEC, 3)
                       : openat(place.dir.get(), place.base.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return OpenFailed(errno);
    mode_ = Mode::Direct;
    return WrapStream(fd);
  }
  dir_ = place.dir.release();
  old_ = place.st;
  has_old_ = place.file.get() >= 0;
  if (way == Way::Direct) {
    // A pipe nobody reads would hold the export for ever: refused at once.
    const bool fifo = S_ISFIFO(old_.st_mode);
    const int fd = openat(dir_, base_.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd < 0 && fifo && errno == ENXIO) return OpenFailed(0, kNoReader);
    if (fd < 0) return OpenFailed(errno);
    mode_ = Mode::Direct;
    Status s = WrapStream(fd);
    if (s.ok() && fifo && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
      return OpenFailed(errno);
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
