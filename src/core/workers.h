// How many threads the capture and the sheet writer share their work among.
#pragma once

// More gain little: each thread holds a glyph's rendering or a band of the sheet, and the
// file is written by one.
inline constexpr int kMaxWorkerThreads = 4;

// One for each processor this process may run on, up to the maximum.
int DefaultWorkerThreads();

// threads as a caller asked for it: 0 for the default, else 1 to the maximum.
int WorkerThreads(int threads);
