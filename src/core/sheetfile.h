// The output file of one export: written beside its target and moved into place only when
// every byte has been written and the file closed, so a failed export never leaves a truncated
// file and never damages the file it was to replace.
//
// The folder is held open from the start, so a folder renamed meanwhile still receives the
// file (or loses its temporary). Where the filesystem allows, the temporary file has no name
// until it is complete; otherwise its name is removed on SIGINT, SIGTERM and SIGHUP too.
// The replacement takes the old file's mode and, where the process may set them, its owner and
// group. Links are followed, never replaced. Devices, pipes, sockets and the standard streams
// (/dev/stdout, /proc/self/fd/N) are written directly.
//
// Where a temporary file cannot do (the target has other hard links, or its folder takes no
// new file while the target is writable), the target is rewritten in place, as opening it for
// writing would: the new content is spooled in memory, its size reserved in the target where
// the filesystem can, and only then copied over the old, so a full disk is nearly always found
// before the old content is touched. Such a file, and a direct one, is not all-or-nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "status.h"

class SheetFile {
 public:
  SheetFile() = default;
  ~SheetFile();  // abandons a file that was not published
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;

  // Opens the file for binary writing; "-" is standard output. Error: "Error opening <path>",
  // with the system's reason as detail.
  Status Open(const std::string& path);
  FILE* stream() const { return stream_; }
  // Everything but moving into place: flushes and closes (an in-place file is written here).
  // Error: "Error writing <path>" with the reason as detail, and the file is abandoned.
  Status Finish();
  // Moves a finished file into place. Error: "Error writing <path>", and the file is abandoned.
  Status Publish();
  // Finish, then Publish.
  Status Commit();
  // Removes what was written and keeps the file it was to replace; nothing once published.
  void Abandon();
  // Whether the target is rewritten in place (or written directly) rather than replaced.
  bool in_place() const { return mode_ == Mode::InPlace || mode_ == Mode::Direct; }
  // Whether both open files would end as one file: one name in one folder once links are
  // followed, or two names of one existing file. Never for what is written directly.
  bool SameTarget(const SheetFile& other) const;
  const std::string& path() const { return path_; }

 private:
  enum class Mode { None, Stdout, Direct, InPlace, Unnamed, Named };

  Status OpenFailed(int err) const;
  Status WriteFailed(int err, const char* what = nullptr) const;
  Status OpenPlace();
  Status OpenTemporary(const struct stat* old);  // old: the file replaced, or null
  Status OpenInPlace();
  Status WrapStream(int fd);
  Status CopyIntoTarget();
  Status LinkIntoPlace();
  void ReleaseName();

  static ssize_t CookieWrite(void* self, const char* data, size_t size);
  static int CookieClose(void* self);

  // The target's folder and, where it exists, the file: zero for what is written directly.
  struct Identity {
    dev_t folder_dev = 0, file_dev = 0;
    ino_t folder_ino = 0, file_ino = 0;
  };

  std::string path_;   // as the user gave it, for messages
  std::string base_;   // the target's name in its folder, links resolved
  std::string temp_;   // the temporary file's name in the folder, while it has one
  int dir_ = -1;       // the target's folder
  int fd_ = -1;        // the file the stream writes to: temporary, spool or direct
  int target_ = -1;    // the target, when rewritten in place
  int slot_ = -1;      // the signal clean-up slot holding temp_, or -1
  int write_error_ = 0;  // the first errno of a failed write
  FILE* stream_ = nullptr;
  Mode mode_ = Mode::None;
  bool finished_ = false;
  Identity identity_;
};

// Refuses files of which two would end as one (the first path named in the detail); then
// finishes every file (those rewritten in place last), and publishes them only when all
// finished; on any failure every file not yet published is abandoned and the first error is
// returned. Files rewritten in place or written directly are changed as they finish, and a
// publish that fails after others succeeded cannot take those back: all-or-none holds for the
// replaced files, and up to the first publish.
Status CommitAll(SheetFile* const* files, size_t count);
