// How many threads the capture and the sheet writers share their work among, and the threads
// that help the calling one.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// The most threads any work is shared among, the calling one included.
inline constexpr int kMaxWorkerThreads = 16;

// The processors this process may run on.
int RunnableProcessors();

// One for each processor this process may run on, up to eight: what the PNG writer shares its
// bands among.
int DefaultWorkerThreads();

// The threads for the capture of a table in the mode antialias (nonzero too for a large set
// in -m grey), as a caller asked for them:
// 0 for one a processor up to the capture's own maximum, else 1 to kMaxWorkerThreads.
int CaptureThreads(int threads, int antialias);

// The threads for the capture of count glyphs with outlines or shadows, as a caller asked for
// them: 0 for one each 48 glyphs up to one a processor, else 1 to kMaxWorkerThreads.
int EffectsCaptureThreads(int threads, int count);

// Up to kMaxWorkerThreads - 1 threads beside the calling one, all joined by Join or, at the
// latest, when the object goes, so none outlives the work it shares. Each gets a stack of
// kHelperStackBytes, not the process default of several megabytes, so that a process with
// little address space still has it for the work itself.
class HelperThreads {
 public:
  static constexpr size_t kHelperStackBytes = size_t{1} << 20;

  HelperThreads() = default;
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads() { Join(); }

  // Starts a thread running work, which must not throw; false, and nothing started, when no
  // thread can be had.
  template <typename Work>
  bool Start(Work&& work) {
    using Task = std::decay_t<Work>;
    if (started_ == kMaxWorkerThreads - 1) return false;
    std::unique_ptr<Task> task(new (std::nothrow) Task(std::forward<Work>(work)));
    if (!task) return false;
    auto run = [](void* p) -> void* {
      std::unique_ptr<Task>(static_cast<Task*>(p))->operator()();
      return nullptr;
    };
    if (!StartThread(&threads_[started_], run, task.get())) return false;
    task.release();  // the thread's now
    ++started_;
    return true;
  }
  int started() const { return started_; }
  void Join();

 private:
  static bool StartThread(pthread_t* thread, void* (*run)(void*), void* task);

  pthread_t threads_[kMaxWorkerThreads - 1] = {};
  int started_ = 0;
};

// Runs work(item, thread) for the items 0 to count - 1 on up to threads threads, never more
// than there are items (each helper costs a thread and what prepare makes): thread 0 is
// the calling one, 1 to threads - 1 its helpers. prepare(t) runs on the calling thread just
// before helper t starts, to make what that thread needs of its own; when it returns false no
// more helpers start. Each thread takes the next item not yet taken: a helper that starts
// late, or cannot start, just takes fewer. work returns false for an item that failed; once
// one has, no higher item is started. Returns the lowest failed item, or count, after every
// helper is joined.
template <typename Prepare, typename Work>
int RunWorkload(int count, int threads, const Prepare& prepare, const Work& work) {
  std::atomic<int> next{0};
  std::atomic<int> first_failed{count};
  auto run = [&](int thread) {
    for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      if (i > first_failed.load(std::memory_order_relaxed)) break;
      if (work(i, thread)) continue;
      int seen = first_failed.load(std::memory_order_relaxed);
      while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
      }
      break;
    }
  };
  {
    HelperThreads helpers;
    for (int t = 1; t < std::min(threads, count); ++t)
      if (!prepare(t) || !helpers.Start([&run, t] { run(t); })) break;
    run(0);
  }
  return first_failed.load();
}
