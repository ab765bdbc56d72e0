// How many threads the capture and the sheet writer share their work among, and the threads
// that help the calling one.
#pragma once

#include <exception>
#include <thread>
#include <utility>

// More gain little: each thread holds a glyph's rendering or a band of the sheet, and the
// file is written by one.
inline constexpr int kMaxWorkerThreads = 4;

// The processors this process may run on.
int RunnableProcessors();

// One for each processor this process may run on, up to the maximum.
int DefaultWorkerThreads();

// threads as a caller asked for it: 0 for the default, else 1 to the maximum.
int WorkerThreads(int threads);

// Up to kMaxWorkerThreads - 1 threads beside the calling one, all joined by Join or, at the
// latest, when the object goes, so none outlives the work it shares.
class HelperThreads {
 public:
  HelperThreads() = default;
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads() { Join(); }

  // Starts a thread running work; false, and nothing started, when no thread can be had.
  template <typename Work>
  bool Start(Work&& work) {
    if (started_ == kMaxWorkerThreads - 1) return false;
    try {
      threads_[started_] = std::thread(std::forward<Work>(work));
    } catch (const std::exception&) {
      return false;
    }
    ++started_;
    return true;
  }
  int started() const { return started_; }
  void Join() {
    for (; started_ > 0; --started_) threads_[started_ - 1].join();
  }

 private:
  std::thread threads_[kMaxWorkerThreads - 1];
  int started_ = 0;
};
