// The output file of one export: written beside its target and moved into place only when
// every byte has been written and the file closed, so a failed export never leaves a truncated
// file and never damages the file it was to replace.
#pragma once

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

  // Opens the file for binary writing; "-" is standard output. Error: "Error opening <path>".
  Status Open(const std::string& path);
  FILE* stream() const { return stream_; }
  // Everything but moving into place: flushes and closes. Error: "Error writing <path>", and
  // the file is abandoned.
  Status Finish();
  // Moves a finished file into place. Error: "Error writing <path>", and the file is abandoned.
  Status Publish();
  // Finish, then Publish.
  Status Commit();
  // Removes what was written and keeps the file it was to replace; nothing once published.
  void Abandon();

 private:
  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file to replace, links resolved
  std::string temp_;    // the file being written, empty when writing the target directly
  FILE* stream_ = nullptr;
  bool is_stdout_ = false;
  bool finished_ = false;
};

// Finishes every file, then publishes them only when all finished; on any failure every file
// not yet published is abandoned and the first error returned. A publish that fails after
// others succeeded cannot take those back (renames are not undone).
Status CommitAll(SheetFile* const* files, size_t count);
