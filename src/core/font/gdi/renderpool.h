// Internal to the graphics stand-in: the pages an outline glyph is rendered into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gdi {

// Pages mapped for renderings, kept from glyph to glyph: at large sizes a rendering is
// megabytes, and fresh memory for each glyph costs more than drawing it. Mapped directly, so
// that what is given back leaves the process instead of staying in the allocator's pool of
// the thread that drew; grown in place, so that the pages already touched stay.
class RenderBuffer {
 public:
  RenderBuffer() = default;
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;
  ~RenderBuffer() { Unmap(); }

  // At least bytes of capacity; false, and the buffer as it was, without memory.
  bool Reserve(size_t bytes);
  // The first size bytes (at most the capacity), all 0, for the rasteriser to set bits in.
  uint8_t* Zeroed(size_t size);
  size_t capacity() const { return capacity_; }
  void Unmap();

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
  size_t dirty_ = 0;  // bytes from the start that may be other than 0
};

}  // namespace gdi
