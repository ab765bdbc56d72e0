/*
 * Draws one terminal line from a thread of its own, which sleeps on a condition variable between
 * redraws so that the destructor can wake it at once and join it. describe_ runs with mutex_ held,
 * so a slow one delays the destructor.
 */
#include "progressline.h"

#include <unistd.h>

ProgressLine::ProgressLine(std::function<std::string()> describe, FILE* out,
                           std::chrono::milliseconds first, std::chrono::milliseconds every)
    : describe_(std::move(describe)), out_(out), first_(first), every_(every) {
  if (isatty(fileno(out_))) thread_ = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  thread_.join();
}

void ProgressLine::Run() {
  std::unique_lock lock(mutex_);
  // A run that ends within first_ returns here with nothing drawn, so nothing has to be erased.
  if (stopped_.wait_for(lock, first_, [this] { return stop_; })) return;
  do {
    // From the start of the line, the rest of it cleared: the text may have grown shorter.
    std::fprintf(out_, "\r%s\033[K", describe_().c_str());
    std::fflush(out_);
  } while (!stopped_.wait_for(lock, every_, [this] { return stop_; }));
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
}

std::string DescribeProgress(const Progress& progress) {
  std::string line = std::to_string(progress.done.load()) + " of " +
                     std::to_string(progress.total.load()) + " characters drawn";
  // Loaded once, so that the test, the number and the singular agree.
  if (const int files = progress.files.load(); files > 0)
    line += ", " + std::to_string(progress.written.load()) + " of " + std::to_string(files) +
            (files == 1 ? " file written" : " files written");
  return line;
}
