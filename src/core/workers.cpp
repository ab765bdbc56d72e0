#include "workers.h"

#include <sched.h>

#include <algorithm>

int DefaultWorkerThreads() {
  cpu_set_t set;
  const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(n, 1, kMaxWorkerThreads);
}

int WorkerThreads(int threads) {
  return threads > 0 ? std::min(threads, kMaxWorkerThreads) : DefaultWorkerThreads();
}
