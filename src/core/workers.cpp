#include "workers.h"

#include <sched.h>

#include <algorithm>

int RunnableProcessors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

int DefaultWorkerThreads() { return std::min(RunnableProcessors(), kMaxWorkerThreads); }

int WorkerThreads(int threads) {
  return threads > 0 ? std::min(threads, kMaxWorkerThreads) : DefaultWorkerThreads();
}
