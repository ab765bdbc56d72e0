#include "workers.h"

#include <sched.h>

#include <algorithm>

int RunnableProcessors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

// Deflate is nearly all of a PNG band's cost: at size 72 Antialiased eight threads took 0.8
// to 0.9 of the wall time of four, for a band buffer and a compressor more each. On the 8 MB
// page of 3,000 ideographs at 48 px, -m grey, fifteen took 0.9 of eight's wall time for 2 %
// more processor time, the figure that export is shortest of.
int DefaultWorkerThreads() { return std::min(RunnableProcessors(), 8); }

int CaptureThreads(int threads, int antialias) {
  // Beyond eight the capture at size 72 Antialiased gains no time, and each thread holds a
  // glyph's rendering of a few megabytes. Monochrome glyphs, drawn an eighth the size, gain
  // nothing from more than four but memory. FreeType's own antialiasing (-m grey, counted
  // here as antialias for sets of more than 256 characters) is slower than its one-bit
  // rendering: 3,000 ideographs at 48 px took 7 ms on eight threads, 12 on four; beyond eight
  // the faces' copies, made one after another, took what the threads gained.
  const int most = antialias ? 8 : 4;
  return threads > 0 ? std::min(threads, kMaxWorkerThreads) : std::min(RunnableProcessors(), most);
}

int EffectsCaptureThreads(int threads, int count) {
  // Each glyph is stroked, drawn twice, blurred and composited: the work of thousands keeps
  // every processor busy (3,000 ideographs at 48 px: 66 ms on fifteen threads, 82 on eight,
  // the same processor time), while each thread more costs a copy of the face and its
  // buffers' first pages (the 95 of ASCII at 32 px: 6.6 ms of processor time on two, 8.7 on
  // eight, in the same wall time within a tenth).
  if (threads > 0) return std::min(threads, kMaxWorkerThreads);
  return std::clamp((count + 47) / 48, 1, std::min(RunnableProcessors(), kMaxWorkerThreads));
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
