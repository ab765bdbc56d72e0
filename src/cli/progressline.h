// A line on standard error saying how far a long run has come, for a person at a terminal:
// drawn once the run has taken a second, redrawn a few times a second, erased when it ends.
// Never drawn when standard error is a pipe or a file, so logs and scripts see no change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "progress.h"

class ProgressLine {
 public:
  // describe gives the line's text; it is called on the line's own thread. The line goes to
  // out when that is a terminal, after first, redrawn every every.
  explicit ProgressLine(std::function<std::string()> describe, FILE* out = stderr,
                        std::chrono::milliseconds first = std::chrono::seconds(1),
                        std::chrono::milliseconds every = std::chrono::milliseconds(200));
  ~ProgressLine();  // erases the line, if drawn, before returning
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  void Run();

  std::function<std::string()> describe_;
  FILE* out_;
  std::chrono::milliseconds first_, every_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

// "123 of 4096 characters drawn, 1 of 3 files written": one export's part of the line.
std::string DescribeProgress(const Progress& progress);
