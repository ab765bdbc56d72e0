// How far a long piece of work has come, and a request to stop it, shared with the thread that
// watches it (a dialog's progress bar). Atomic counters only: no lock, no toolkit.
#pragma once

#include <atomic>

// What the work is doing: drawing the characters, placing the glyphs on the pages, writing
// the files.
enum class ProgressStage { Drawing, Placing, Writing };

struct Progress {
  std::atomic<int> done{0};   // characters captured so far
  std::atomic<int> total{0};  // characters to capture
  std::atomic<int> written{0};      // files (a sheet's pages each) written so far
  std::atomic<int> files{0};        // files to write, once the characters are captured
  std::atomic<ProgressStage> stage{ProgressStage::Drawing};
  std::atomic<bool> cancel{false};  // set by the watcher; the work stops at its next check

  bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// The text of the error a cancelled piece of work ends with.
inline constexpr char kCancelled[] = "Cancelled.";
