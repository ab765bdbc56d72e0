/*
 * Turns the process's CPU affinity mask into thread counts, and starts helper threads with a stack
 * size of its own, joined newest first. The counts are only advice: nothing here ties them to the
 * threads actually started.
 */
#include "workers.h"

#include <sched.h>

#include <algorithm>

int RunnableProcessors() {
  cpu_set_t set;
  // A failed call counts as one processor, so callers still get a usable count.
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

int DefaultWorkerThreads() { return std::min(RunnableProcessors(), 4); }

int WorkerThreads(int threads) {
  return threads > 0 ? std::min(threads, kMaxWorkerThreads) : DefaultWorkerThreads();
}

int CaptureThreads(int threads) {
  // Beyond eight the capture at size 72 Antialiased gains no time, and each thread holds a
  // glyph's rendering of a few megabytes.
  constexpr int kMostCaptureThreads = 8;
  return threads > 0 ? std::min(threads, kMaxWorkerThreads)
                     : std::min(RunnableProcessors(), kMostCaptureThreads);
}

bool HelperThreads::StartThread(pthread_t* thread, void* (*run)(void*), void* task) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool started = pthread_attr_setstacksize(&attr, kHelperStackBytes) == 0 &&
                       pthread_create(thread, &attr, run, task) == 0;
  pthread_attr_destroy(&attr);
  return started;
}

void HelperThreads::Join() {
  for (; started_ > 0; --started_) pthread_join(threads_[started_ - 1], nullptr);
}
