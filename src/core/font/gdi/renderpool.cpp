#include "renderpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "gdi.h"

namespace gdi {

bool RenderBuffer::Reserve(size_t bytes) {
  if (bytes <= capacity_) return true;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) / page * page;
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see mremap, so a buffer moved onto pages another thread's buffer
  // left would look like a race: there, a grown buffer is a fresh mapping, its old bytes dropped
  // (no rendering outlives its borrowing).
  if (data_) {
    munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = dirty_ = 0;
  }
#endif
  void* data = data_ ? mremap(data_, capacity_, bytes, MREMAP_MAYMOVE)
                     : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                            -1, 0);
  if (data == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
  // A large rendering in 2 MB pages: fewer faults to populate it, fewer misses to draw and
  // read it.
  madvise(data, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(static_cast<uint8_t*>(data) + capacity_, bytes - capacity_, MADV_POPULATE_WRITE);
#endif
  data_ = static_cast<uint8_t*>(data);
  capacity_ = bytes;  // the pages added are 0
  return true;
}

uint8_t* RenderBuffer::Zeroed(size_t size) {
  // Only what an earlier rendering may have set needs clearing.
  std::memset(data_, 0, std::min(size, dirty_));
  dirty_ = std::max(dirty_, size);
  return data_;
}

void RenderBuffer::Unmap() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = dirty_ = 0;
}

struct RenderPool::State {
  size_t limit = 0;
  size_t mapped = 0;  // the capacity of every buffer, lent or idle
  size_t lent = 0;    // of those lent
  std::vector<std::unique_ptr<RenderBuffer>> idle;
  std::mutex mutex;
  std::condition_variable returned;

  // Smallest first; under the lock.
  void SortIdle() {
    std::sort(idle.begin(), idle.end(),
              [](const auto& a, const auto& b) { return a->capacity() < b->capacity(); });
  }
};

RenderPool::RenderPool(size_t budget) : state_(std::make_unique<State>()) {
  state_->limit = budget;
}

RenderPool::~RenderPool() = default;

RenderBuffer* RenderPool::Borrow(size_t size) {
  State& s = *state_;
  const size_t grain = size_t{1} << 16;
  const size_t want = (size + grain - 1) / grain * grain;
  std::unique_ptr<RenderBuffer> buffer;
  std::vector<std::unique_ptr<RenderBuffer>> dropped;  // unmapped after the lock
  size_t before = 0;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
      // The smallest idle buffer that holds the rendering; else the largest, grown, or a new
      // one, with idle buffers unmapped to make room.
      s.SortIdle();
      auto fits = std::find_if(s.idle.begin(), s.idle.end(),
                               [&](const auto& b) { return b->capacity() >= size; });
      if (fits != s.idle.end()) {
        buffer = std::move(*fits);
        s.idle.erase(fits);
        s.lent += buffer->capacity();
        return buffer.release();
      }
      const size_t largest = s.idle.empty() ? 0 : s.idle.back()->capacity();
      for (size_t i = 0; i + 1 < s.idle.size() && s.mapped - largest + want > s.limit; ++i) {
        s.mapped -= s.idle[i]->capacity();
        dropped.push_back(std::move(s.idle[i]));
      }
      s.idle.erase(std::remove(s.idle.begin(), s.idle.end(), nullptr), s.idle.end());
      // Alone, a rendering may go beyond the budget: nothing else would ever make room.
      if (s.mapped - largest + want <= s.limit || s.lent == 0) {
        if (!s.idle.empty()) {
          buffer = std::move(s.idle.back());
          s.idle.pop_back();
        }
        s.mapped += want - largest;
        s.lent += want;
        before = largest;
        break;
      }
      s.returned.wait(lock);
    }
  }
  dropped.clear();
  if (!buffer) buffer = std::make_unique<RenderBuffer>();
  if (buffer->Reserve(want)) return buffer.release();
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.mapped -= want - before;
    s.lent -= want;
    if (before > 0) s.idle.push_back(std::move(buffer));
  }
  s.returned.notify_all();
  return nullptr;
}

void RenderPool::Trim(size_t keep) {
  State& s = *state_;
  std::vector<std::unique_ptr<RenderBuffer>> dropped;  // unmapped after the lock
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.SortIdle();
    size_t kept = 0;
    size_t i = 0;
    while (i < s.idle.size() && kept + s.idle[i]->capacity() <= keep)
      kept += s.idle[i++]->capacity();
    for (size_t j = i; j < s.idle.size(); ++j) {
      s.mapped -= s.idle[j]->capacity();
      dropped.push_back(std::move(s.idle[j]));
    }
    s.idle.resize(i);
  }
}

void RenderPool::Return(RenderBuffer* buffer) {
  if (!buffer) return;
  State& s = *state_;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.lent -= buffer->capacity();
    s.idle.emplace_back(buffer);
  }
  s.returned.notify_all();
}

}  // namespace gdi
