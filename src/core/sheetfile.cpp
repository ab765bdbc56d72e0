#include "sheetfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

SheetFile::~SheetFile() { Abandon(); }

void SheetFile::Abandon() {
  if (stream_ && !is_stdout_) fclose(stream_);
  stream_ = nullptr;
  finished_ = false;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

Status SheetFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  const Status failed = Status::Error("Error opening " + path);
  if (path == "-") {
    is_stdout_ = true;
    stream_ = stdout;
    return Status();
  }
  is_stdout_ = false;
  if (path.empty()) return failed;

  // Write through a link to the file it names, as opening the link would.
  std::string target = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
  }
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return failed;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe can't be replaced; it is written directly.
    stream_ = fopen(target.c_str(), "wb");
    return stream_ ? Status() : failed;
  }
  // A file the user may not write stays as it is, although its folder would allow a rename.
  if (exists && access(target.c_str(), W_OK) != 0) return failed;

  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return failed;
  temp_ = temp;
  target_ = target;

  // The permissions a plain create would give, or those of the file being replaced.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    close(fd);
    Abandon();
    return failed;
  }
  return Status();
}

Status SheetFile::Finish() {
  const Status failed = Status::Error("Error writing " + (is_stdout_ ? std::string("standard output") : path_));
  if (!stream_) return finished_ ? Status() : failed;
  if (is_stdout_) {
    const bool ok = fflush(stdout) == 0 && !ferror(stdout);
    stream_ = nullptr;
    finished_ = ok;
    return ok ? Status() : failed;
  }
  const bool written = fflush(stream_) == 0 && !ferror(stream_);
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    Abandon();
    return failed;
  }
  finished_ = true;
  return Status();
}

Status SheetFile::Publish() {
  if (!finished_) return Status::Error("Error writing " + path_);
  if (!temp_.empty()) {
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      Abandon();
      return Status::Error("Error writing " + path_);
    }
    temp_.clear();
  }
  finished_ = false;
  return Status();
}

Status SheetFile::Commit() {
  if (Status s = Finish(); !s.ok()) return s;
  return Publish();
}

Status CommitAll(SheetFile* const* files, size_t count) {
  Status status;
  for (size_t i = 0; i < count && status.ok(); ++i) status = files[i]->Finish();
  for (size_t i = 0; i < count && status.ok(); ++i) status = files[i]->Publish();
  if (!status.ok())
    for (size_t i = 0; i < count; ++i) files[i]->Abandon();
  return status;
}
