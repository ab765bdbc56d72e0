// The output file of one export: written beside its target and moved into place only when
// every byte has been written and the file closed, so a failed export never leaves a truncated
// file and never damages the file it was to replace.
#pragma once

#include <cstdio>
#include <string>

#include "status.h"

class SheetFile {
 public:
  SheetFile() = default;
  ~SheetFile();  // removes the temporary file of an export that did not commit
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;

  // Opens the file for binary writing; "-" is standard output. Error: "Error opening <path>".
  Status Open(const std::string& path);
  FILE* stream() const { return stream_; }
  // Flushes and closes, then renames into place. Error: "Error writing <path>".
  Status Commit();

 private:
  void Abandon();

  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file to replace, links resolved
  std::string temp_;    // the file being written, empty when writing the target directly
  FILE* stream_ = nullptr;
  bool is_stdout_ = false;
};
