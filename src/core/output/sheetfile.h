// The output files of one export, written so that a failed export never leaves a truncated
// file and never damages the files it was to replace, and so that a set of outputs is put in
// place as one.
//
// Paths are resolved once, by descriptor: each name on the way is opened from its folder
// without following a link, and links are then followed by hand, so a name swapped meanwhile
// cannot redirect the write. In a sticky folder anyone may write to, a link is followed only
// when it belongs to the folder's owner or to the process (the kernel's protected_symlinks),
// for every name on the way. Every decision is taken on the opened file, never on a name.
//
// A file is written to a temporary beside its target (with no name until it is complete where
// the filesystem allows), synced, given the old file's owner and group where the process may
// set them and then its mode, and exchanged with the target on publishing, so the old file
// stays at hand until the whole set is in place. Links are followed, never replaced. Devices,
// pipes, sockets and the standard streams (/dev/stdout, /proc/self/fd/N) are written directly
// and cannot be taken back.
//
// Where a rename cannot do (the target has other hard links, its folder takes no new file, is
// append-only, or the rename may not replace it: another user's file in a sticky folder, a
// file mounted over), the target is rewritten in place under an exclusive lock: the new
// content is spooled in memory, the old content copied aside, and at publishing the new is
// copied over the old (its size reserved first) and the old restored on any failure.
//
// Publishing happens with SIGINT, SIGTERM and SIGHUP held until it ends; what SIGKILL in that
// instant can leave is said in docs/file-replacement.md.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "status.h"

class SheetFile {
 public:
  SheetFile() = default;
  ~SheetFile();  // abandons a file that was not published
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;

  // Opens the file for binary writing; "-" is standard output. Error: "Error opening <path>",
  // with the system's reason as detail. A file rewritten in place is locked from here on; a
  // second writer waits for the lock a few seconds, then gives up with that reason.
  Status Open(const std::string& path);
  FILE* stream() const { return stream_; }
  // Everything but putting into place: flushes, syncs, sets owner and mode. Nothing visible
  // changes but what is written directly. Error: "Error writing <path>" with the reason as
  // detail, and the file is abandoned.
  Status Finish();
  // Puts a finished file into place (CommitAll of this file alone).
  Status Publish();
  // Finish, then Publish.
  Status Commit();
  // Removes what was written and keeps the file it was to replace; nothing once published.
  void Abandon();
  // Whether the target is rewritten in place (or written directly) rather than replaced.
  bool in_place() const { return mode_ == Mode::InPlace || mode_ == Mode::Direct; }
  // Whether both open files would end as one file or one stream: one name in one folder once
  // links are followed, two names of one existing file, or one descriptor of this process.
  // Never for two writes to a device.
  bool SameTarget(const SheetFile& other) const;
  const std::string& path() const { return path_; }

  // The target's folder, the file where it exists, and the descriptor of this process it
  // names: zero (-1) for what is not there. Public for the checks made before any file is
  // opened.
  struct Identity {
    dev_t folder_dev = 0, file_dev = 0;
    ino_t folder_ino = 0, file_ino = 0;
    int descriptor = -1;
    std::string base;
    bool Meets(const Identity& other) const;
  };

 private:
  enum class Mode { None, Stdout, Direct, InPlace, Unnamed, Named };
  // What undoing a published file left under its name.
  enum class Undone { Old, New, Partial };
  friend Status CommitAll(SheetFile* const* files, size_t count,
                          std::vector<std::string>* warnings);

  Status OpenFailed(int err, const char* why = nullptr) const;
  Status WriteFailed(int err, const char* what = nullptr) const;
  Status OpenPlace();
  Status OpenTemporary(bool replacing);
  Status OpenInPlace();
  Status OpenInPlaceSpool();
  Status WrapStream(int fd);
  Status SettleTemporary();
  Status Apply();
  Status CopyIn(int from, off_t size, bool restoring, bool* touched = nullptr);
  Status Exchange();
  Undone Undo(std::string* aside);  // aside: the name the old file is left under, if any
  std::string Settle();  // a warning, or empty
  void ReleaseName();

  static ssize_t CookieWrite(void* self, const char* data, size_t size);
  static int CookieClose(void* self);

  std::string path_;   // as the user gave it, for messages
  std::string base_;   // the target's name in its folder, links resolved
  std::string temp_;   // the temporary file's name in the folder, while it has one
  bool temp_is_old_ = false;  // temp_ names the replaced file, kept until the set is in place
  bool created_ = false;      // published under a name that had no file
  bool replaced_ = false;     // published over the old file, which is gone
  bool partial_ = false;      // a rewrite in place that failed and could not be put back
  int dir_ = -1;       // the target's folder
  int fd_ = -1;        // the file the stream writes to: temporary, spool or direct
  int target_ = -1;    // the target, when rewritten in place (locked)
  int backup_ = -1;    // its old content, while the set is being published
  off_t backup_size_ = 0;
  int slot_ = -1;      // the signal clean-up slot holding temp_, or -1
  int write_error_ = 0;  // the first errno of a failed write
  FILE* stream_ = nullptr;
  Mode mode_ = Mode::None;
  bool finished_ = false;
  bool applied_ = false;
  struct stat old_ {};  // the file replaced, where there is one
  bool has_old_ = false;
  bool locked_ = false;  // holds the lock of target_
  ino_t new_ino_ = 0;   // the new file, once finished
  Identity identity_;
};

// Refuses files of which two would end as one (the first path named in the detail); then
// finishes every file, and publishes them only when all finished: each folder locked (flock,
// in one order, waiting as for a file rewritten in place), so that two writers of the same
// targets give one whole set or the other, then with the termination signals held, files
// rewritten in place first, then the replacements, each keeping the old file until every one
// is in place, then each folder synced. On any failure every file is put back as it was (or
// abandoned before publishing) and the first error is returned; where one cannot be put back,
// its detail names every file that is new, every one that is old or partly overwritten, and
// the name each old file left beside its target has. What was written directly cannot be
// taken back. A folder that cannot be synced is an error over a set in place; an old file
// that cannot be removed once the set is in place a warning (in warnings, when given).
Status CommitAll(SheetFile* const* files, size_t count,
                 std::vector<std::string>* warnings = nullptr);

// Checks, without writing anything, that each path could be opened and published (as
// SheetFile::Open would decide: replaced, rewritten in place, or written directly), and that
// no two would meet in one file or stream. The same errors as Open and CommitAll; for the
// export to refuse a place before it renders anything.
Status CheckPlaces(const std::string* paths, size_t count);

// Whether the two paths would end as one file or stream (as SheetFile::SameTarget decides),
// however each is spelt: "./", "sub/..", a link, a hard link; "-", a name of standard
// output's descriptor (/dev/stdout, /proc/self/fd/1) or the file it goes to. Two equal texts
// always do; a path that cannot be resolved meets no other.
bool SamePlace(const std::string& a, const std::string& b);

// Removes the regular files called names (no folders in them) from the folder path's text
// names; links and anything else are left. For the files of an old set that the set just put in
// place replaces without naming them; a name that cannot be removed is a warning.
void RemoveBeside(const std::string& path, const std::vector<std::string>& names,
                  std::vector<std::string>* warnings);
