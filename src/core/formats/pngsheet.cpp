#include "pngsheet.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "compose.h"
#include "glyphink.h"
#include "pngwrite.h"
#include "workers.h"

namespace {

// Rows one thread composes and compresses at a time.
constexpr int32_t kBandRows = 32;
// The filtered bytes that make another thread worth starting.
constexpr size_t kBytesPerThread = size_t{512} << 10;

std::string NoMemory() {
  return "There is not enough memory to encode the PNG file; choose a smaller size.";
}

// The alpha of each composed value: Monochrome ink (254) is opaque; in Antialiased the sheet is
// composed with the ink counts themselves (0 to 64) as its ramp, n of 64 being n x 255 / 64,
// rounded. Blank (255) is transparent. The alpha sheet's palette index is the composed value.
// A distance field's value, and in the alpha sheet coverage, is composed inverted
// (kFieldInverse), so its alpha is the value again.
std::array<png_byte, 256> AlphaOf(int antialias, bool field) {
  std::array<png_byte, 256> alpha{};
  if (field)
    for (int k = 0; k < 256; ++k) alpha[k] = static_cast<png_byte>(kFieldInverse - k);
  else if (antialias)
    for (int n = 0; n <= kFullInk; ++n) alpha[n] = InkLevel(n, 255);
  else
    alpha[254] = 255;
  return alpha;
}

// How composed values become the file's samples. A sheet whose values decode to at most 16
// colours (a Monochrome grid has three) is written at the smallest depth that holds them, its
// palette those colours alone; otherwise at 8 bits, the index being the value itself.
struct Packing {
  int depth = 8;
  std::array<uint8_t, 256> index{};  // the sample of each composed value, below 8 bits
  std::array<uint8_t, 256> run{};    // a byte of samples of that value alone
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;  // the palette's transparency, for the alpha sheet
};

Packing PackingOf(const uint8_t* ramp, int antialias, bool field, bool coverage,
                  const png_byte* alphas) {
  // Every value the composer can write: blank, then the ramp's colours (coverage's 256) or
  // Monochrome's two; a distance field's may be any.
  std::vector<uint8_t> values = {kSheetBlank};
  if (field)
    for (int v = 0; v < 256; ++v) values.push_back(static_cast<uint8_t>(v));
  else if (coverage)
    values.insert(values.end(), ramp, ramp + 256);
  else if (antialias)
    values.insert(values.end(), ramp, ramp + kFullInk + 1);
  else
    values.insert(values.end(), {0, kSheetInk});
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  Packing p;
  for (const uint8_t v : values) {
    // In the alpha sheet every index is white, told apart by its alpha alone.
    const auto grey = static_cast<png_byte>(alphas ? 255 : field ? kFieldInverse - v : v);
    const png_byte alpha = alphas ? alphas[v] : 255;
    size_t k = 0;
    while (k < p.palette.size() && (p.palette[k].red != grey || p.alphas[k] != alpha)) ++k;
    if (k == p.palette.size()) {
      p.palette.push_back({grey, grey, grey});
      p.alphas.push_back(alpha);
    }
    p.index[v] = static_cast<uint8_t>(k);
  }
  p.depth = p.palette.size() <= 2 ? 1 : p.palette.size() <= 4 ? 2 : p.palette.size() <= 16 ? 4 : 8;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; k += p.depth)
      p.run[v] = static_cast<uint8_t>(p.run[v] << p.depth | p.index[v]);
  if (p.depth == 8) {
    // Index k is grey level k, as in the PCX (a field's value, which is composed inverted); in
    // the alpha sheet every index is white.
    p.palette.resize(256);
    p.alphas.assign(256, 255);
    for (int k = 0; k < 256; ++k) {
      const auto grey = static_cast<png_byte>(alphas ? 255 : field ? kFieldInverse - k : k);
      p.palette[k] = {grey, grey, grey};
      if (alphas) p.alphas[k] = alphas[k];
    }
  }
  return p;
}

// The bytes of a filtered row: its filter type, then width samples of depth bits.
size_t FilteredRowBytes(int32_t width, int depth) {
  return (static_cast<size_t>(width) * static_cast<size_t>(depth) + 7) / 8 + 1;
}

// A row of samples at fewer than 8 bits, written as the composer gives it (SheetComposer::
// PutRow): runs of one value, most of a sheet, fill whole bytes at once, and single values
// are shifted in. The first sample of a byte is its high bits.
class PackedRow {
 public:
  PackedRow(uint8_t* out, const Packing& p) : out_(out), p_(&p) {}
  void Put(uint8_t value, int32_t count) {
    if (count <= 0) return;
    const Packing& p = *p_;
    const int per_byte = 8 / p.depth;
    const unsigned sample = p.index[value];
    for (; filled_ > 0 && count > 0; --count) Push(sample);
    const int32_t whole = count / per_byte;
    if (whole > 0) {
      std::memset(out_, p.run[value], static_cast<size_t>(whole));
      out_ += whole;
      count -= whole * per_byte;
    }
    for (; count > 0; --count) Push(sample);
  }
  void PutBytes(const uint8_t* bytes, int32_t count, const uint8_t* map = nullptr) {
    for (int32_t x = 0; x < count; ++x) Push(p_->index[map ? map[bytes[x]] : bytes[x]]);
  }
  // The last byte, its unused low bits 0.
  void End() {
    if (filled_ > 0) *out_++ = static_cast<uint8_t>(bits_ << (8 - filled_ * p_->depth));
    filled_ = 0;
    bits_ = 0;
  }

 private:
  void Push(unsigned sample) {
    bits_ = bits_ << p_->depth | sample;
    if (++filled_ * p_->depth == 8) {
      *out_++ = static_cast<uint8_t>(bits_);
      filled_ = 0;
      bits_ = 0;
    }
  }

  uint8_t* out_;
  const Packing* p_;
  unsigned bits_ = 0;  // the samples of the byte being filled
  int filled_ = 0;     // how many
};

// Each byte of row less the byte above it (PNG's Up filter), eight at a time without carries
// between bytes.
void SubtractRow(uint8_t* row, const uint8_t* above, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080u;
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t a, b;
    std::memcpy(&a, row + x, 8);
    std::memcpy(&b, above + x, 8);
    const uint64_t d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    std::memcpy(row + x, &d, 8);
  }
  for (; x < n; ++x) row[x] = static_cast<uint8_t>(row[x] - above[x]);
}

// The image data of one band: its filtered rows compressed as a piece of one deflate stream
// (ended by a flush to a byte boundary, or by the stream's end for the last band), and the
// rows' Adler-32, which combine into the stream's checksum. Bands are compressed apart, so
// that several threads share the work; a band starts without the previous band's history,
// which with run-length matching costs a few bytes.
struct Band {
  std::vector<uint8_t> bytes;
  uLong adler = 1;
  uLong length = 0;  // filtered bytes
  bool ok = false;
};

// zlib's memory, each page written before zlib sees it: it reads tables it has not written
// (sliding the match history, which run-length matching never fills), and a fresh page first
// read is the shared zero page, whose replacement at the first write stops every other thread
// of the process to flush its address cache. The stores are volatile: the compiler turns
// malloc and a memset of zeros into calloc, which leaves fresh pages untouched.
voidpf WrittenAlloc(voidpf, uInt items, uInt size) {
  const size_t bytes = size_t{items} * size;
  auto* p = static_cast<volatile uint8_t*>(std::malloc(bytes));
  if (p)
    for (size_t k = 0; k < bytes; k += 4096) p[k] = 0;
  return const_cast<uint8_t*>(p);
}
void FreeAlloc(voidpf, voidpf p) { std::free(p); }

// What one thread keeps from band to band: its rows, and a compressor that is reset rather
// than made anew, so that its tables are allocated and first touched once.
struct EncoderState {
  std::vector<uint8_t> rows;
  std::vector<uint8_t> scratch;  // a glyph row, for the composer's rows of runs
  z_stream z{};
  bool started = false;
  EncoderState() {
    z.zalloc = WrittenAlloc;
    z.zfree = FreeAlloc;
  }
  EncoderState(const EncoderState&) = delete;
  EncoderState& operator=(const EncoderState&) = delete;
  ~EncoderState() {
    if (started) deflateEnd(&z);
  }
};

class BandEncoder {
 public:
  // mem_level is zlib's memory level (see EncodeRows).
  BandEncoder(const SheetComposer& composer, const SheetGeometry& g, const Packing& packing,
              int mem_level)
      : composer_(&composer),
        g_(g),
        packing_(&packing),
        row_bytes_(FilteredRowBytes(g.width, packing.depth)),
        mem_level_(mem_level) {}
  // An RGBA page's, four bytes a pixel.
  BandEncoder(const RgbaComposer& composer, const SheetGeometry& g)
      : rgba_(&composer), g_(g), row_bytes_(4 * static_cast<size_t>(g.width) + 1), mem_level_(8) {}
  size_t row_bytes() const { return row_bytes_; }

  // Composes and compresses band b into band; false without memory. Any thread may call it.
  bool Encode(int32_t b, bool last, EncoderState& state, Band& band) const {
    // Every band but the first and the last that no glyph reaches, nor the row above it,
    // filters to the same zeros and so compresses to the same bytes (a packed page's blank
    // lower half, say, indexed or RGBA): the first such is compressed, the others take its
    // bytes.
    const int32_t y0 = b * kBandRows;
    if (y0 > 0 && !last &&
        (composer_ ? composer_->Blank(y0 - 1, y0 + kBandRows)
                   : rgba_->Blank(y0 - 1, y0 + kBandRows))) {
      std::call_once(blank_.once,
                     [&] { blank_.band.ok = EncodeRows(b, false, state, blank_.band); });
      if (!blank_.band.ok) return false;
      try {
        band.bytes = blank_.band.bytes;
      } catch (const std::bad_alloc&) {
        return false;
      }
      band.adler = blank_.band.adler;
      band.length = blank_.band.length;
      return true;
    }
    return EncodeRows(b, last, state, band);
  }

 private:
  bool EncodeRows(int32_t b, bool last, EncoderState& state, Band& band) const {
    std::vector<uint8_t>& rows = state.rows;
    const int32_t y0 = b * kBandRows, y1 = std::min(g_.height, y0 + kBandRows);
    const auto count = static_cast<size_t>(y1 - y0);
    const bool packed = packing_ && packing_->depth < 8;
    // Each row after its filter byte, below the row above the band, which the Up filter
    // subtracts (zeros above the sheet). Below 8 bits the rows are composed apart and packed.
    try {
      rows.resize(row_bytes_ * (count + 1));
      if (packed) state.scratch.resize(static_cast<size_t>(std::max(1, composer_->widest())));
      band.bytes.clear();
    } catch (const std::bad_alloc&) {
      return false;
    }
    const int32_t above = y0 > 0 ? 1 : 0;
    if (rgba_) {
      rgba_->Compose(y0 - above, y1, rows.data() + (1 - above) * row_bytes_ + 1, row_bytes_);
    } else if (packed) {
      for (int32_t y = y0 - above; y < y1; ++y) {
        PackedRow row(rows.data() + static_cast<size_t>(y - y0 + 1) * row_bytes_ + 1, *packing_);
        composer_->PutRow(y, row, state.scratch.data());
        row.End();
      }
    } else {
      std::memset(rows.data(), kSheetBlank, rows.size());  // glyphs composed over it
      composer_->Compose(y0 - above, y1, rows.data() + (1 - above) * row_bytes_ + 1, row_bytes_);
    }
    if (y0 == 0) std::memset(rows.data(), 0, row_bytes_);
    // Bottom up, so that each row's upper neighbour is still unfiltered.
    for (size_t y = count; y > 0; --y) {
      uint8_t* row = rows.data() + y * row_bytes_;
      row[0] = 2;  // filter: Up
      SubtractRow(row + 1, row + 1 - row_bytes_, row_bytes_ - 1);
    }
    const uint8_t* data = rows.data() + row_bytes_;
    const size_t length = row_bytes_ * count;
    band.length = static_cast<uLong>(length);
    // libdeflate's checksum, several times faster than zlib's here.
    band.adler = libdeflate_adler32(1, data, length);

    // Filter and compression as measured on sheets of 12, 24, 72 and 200, both modes, both
    // kinds (zlib's time, kilobytes for 72 Bold Antialiased indexed / alpha):
    //   none + run-length 1   1.0   556 / 352     Up + run-length 1   0.9-1.3   331 / 321
    //   Sub + run-length 1    1.1   720 / 465     Up + default 6      2.5-3.3   384 / 372
    //   Up + default 1        1.1   593 / 588     Up + default 9      5-7       362 / 354
    // Up turns the blank and the rows that repeat into zeros, and run-length matching of
    // those is smallest and fastest on every sheet measured (within 1.1 x of optipng -o2 but
    // for 1-bit Monochrome alpha sheets, 1.4 x); choosing Sub or Up by band lost (nonzero
    // bytes chose Sub for bands where Up compressed better). A smaller symbol buffer than the
    // default keeps it in cache: a third faster, for one percent more bytes. Coverage and RGBA
    // pages are the exception (mem_level_): coverage's edges of 256 levels leave few runs, as
    // do an RGBA page's colour edges, and the default buffer, a quarter as many trees built,
    // took three quarters of the time of the smaller (0.7 on 3,000 ideographs outlined at 48 px).
    z_stream& z = state.z;
    if (state.started ? deflateReset(&z) != Z_OK
                      : deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, mem_level_, Z_RLE) != Z_OK)
      return false;
    state.started = true;
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(length);
    // Bands compress to a small part of their rows: the output grows only when it must. A
    // flush is complete once it leaves output space unused; the last band, at the stream's end.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    bool ok = true;
    int r = Z_OK;
    for (size_t done = 0; ok;) {
      try {
        band.bytes.resize(std::max<size_t>(2 * band.bytes.size(), 4 << 10));
      } catch (const std::bad_alloc&) {
        ok = false;
        break;
      }
      z.next_out = band.bytes.data() + done;
      z.avail_out = static_cast<uInt>(band.bytes.size() - done);
      r = deflate(&z, flush);
      done = band.bytes.size() - z.avail_out;
      if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR) || (!last && z.avail_out > 0)) break;
    }
    ok = ok && z.avail_in == 0 && (last ? r == Z_STREAM_END : r == Z_OK || r == Z_BUF_ERROR);
    band.bytes.resize(z.total_out);
    return ok;
  }

  const SheetComposer* composer_ = nullptr;
  const RgbaComposer* rgba_ = nullptr;
  SheetGeometry g_;
  const Packing* packing_ = nullptr;
  size_t row_bytes_;
  int mem_level_;
  struct BlankBand {
    std::once_flag once;
    Band band;
  };
  mutable BlankBand blank_;
};

// Bands encoded by helper threads a few ahead of the one being written, handed over in order.
class BandQueue {
 public:
  BandQueue(int32_t bands, int32_t ahead) : bands_(bands), slots_(static_cast<size_t>(ahead)) {}

  // A helper's part: the next band not yet taken, once its slot is free; -1 when none is left.
  int32_t Take() {
    std::unique_lock lock(mutex_);
    const int32_t b = next_;
    if (b >= bands_) return -1;
    ++next_;
    auto free = [&] { return b < written_ + static_cast<int32_t>(slots_.size()); };
    if (!free()) {
      ++waiting_;
      room_.wait(lock, free);
      --waiting_;
    }
    return failed_ ? -1 : b;
  }
  Band& SlotOf(int32_t b) { return slots_[static_cast<size_t>(b) % slots_.size()].band; }
  // Each wakes only a thread that waits for what it did: the writer for its band, the
  // helpers for a slot (every thread woken for every band took 3 ms of the kernel's time on
  // an 8 MB page, 1.5 now).
  void Done(int32_t b, bool ok) {
    bool awaited;
    {
      std::lock_guard lock(mutex_);
      Slot& slot = slots_[static_cast<size_t>(b) % slots_.size()];
      slot.band.ok = ok;
      slot.holds = b;
      awaited = b == awaited_;
    }
    if (awaited) ready_.notify_one();
  }
  // The writer's part: band b once encoded, false when it could not be; meanwhile the writer
  // encodes bands with encode(band) itself when helpers leave some to take.
  template <typename Encode>
  bool Await(int32_t b, const Encode& encode) {
    std::unique_lock lock(mutex_);
    const Slot& slot = slots_[static_cast<size_t>(b) % slots_.size()];
    while (slot.holds != b) {
      if (next_ < bands_ && next_ < written_ + static_cast<int32_t>(slots_.size())) {
        const int32_t mine = next_++;
        lock.unlock();
        Done(mine, encode(mine));
        lock.lock();
      } else {
        awaited_ = b;
        ready_.wait(lock);
        awaited_ = -1;
      }
    }
    return slot.band.ok;
  }
  // Band b is in the file, its slot free; after a failure, every helper stops.
  void Written(int32_t b, bool ok) {
    bool waiting;
    {
      std::lock_guard lock(mutex_);
      written_ = ok ? b + 1 : bands_;
      failed_ = !ok;
      waiting = waiting_ > 0;
    }
    if (waiting) room_.notify_all();
  }

 private:
  struct Slot {
    Band band;
    int32_t holds = -1;  // the band encoded into it
  };
  int32_t bands_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable ready_;  // the writer's band, awaited_, is encoded
  std::condition_variable room_;   // a slot is free, for the waiting_ helpers
  int32_t awaited_ = -1;
  int waiting_ = 0;
  int32_t next_ = 0;
  int32_t written_ = 0;
  bool failed_ = false;
};

// The signature, header, palette and (alpha) transparency through libpng; false on its
// failure. Nothing with a destructor lives here, as libpng leaves by a long jump.
// Without a packing, the head of an RGBA page.
bool WriteHead(png_structp png, png_infop info, const SheetGeometry& g, const Packing* p,
               bool alpha) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(g.width), static_cast<png_uint_32>(g.height),
               p ? p->depth : 8, p ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (p) png_set_PLTE(png, info, p->palette.data(), static_cast<int>(p->palette.size()));
  if (p && alpha)
    png_set_tRNS(png, info, p->alphas.data(), static_cast<int>(p->alphas.size()), nullptr);
  png_write_info(png, info);
  return true;
}

// One chunk of the given type holding the pieces in turn; false on libpng's failure.
struct Piece {
  const uint8_t* data;
  size_t length;
};
bool WriteChunk(png_structp png, const char* type, std::initializer_list<Piece> pieces) {
  if (setjmp(png_jmpbuf(png))) return false;
  size_t length = 0;
  for (const Piece& p : pieces) length += p.length;
  png_write_chunk_start(png, reinterpret_cast<png_const_bytep>(type),
                        static_cast<png_uint_32>(length));
  for (const Piece& p : pieces)
    if (p.length) png_write_chunk_data(png, p.data, p.length);
  png_write_chunk_end(png);
  return true;
}

// A multi-channel field's page: each glyph's three channels as red, green and blue, alpha 255
// everywhere, far outside (0) around the glyphs; composed a row at a time from the glyphs that
// reach it, top to bottom. Nothing with a destructor lives here, as libpng leaves by a long
// jump.
bool WriteChannelRows(png_structp png, png_infop info, const SheetGeometry& g,
                      void (*compose)(int32_t y, void* state), void* state, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(g.width), static_cast<png_uint_32>(g.height),
               8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_UP);
  png_write_info(png, info);
  for (int32_t y = 0; y < g.height; ++y) {
    compose(y, state);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

struct ChannelRows {
  const GlyphTable* glyphs;
  const SheetLayout* layout;
  std::vector<int> order;   // the glyphs on the page with a field, by their top row
  size_t next = 0;          // the first of order not yet reached
  std::vector<int> active;  // the glyphs that reach the row being composed
  std::vector<uint8_t> row;

  static void Compose(int32_t y, void* state) {
    auto& r = *static_cast<ChannelRows*>(state);
    const std::vector<GlyphBox>& boxes = r.layout->glyphs;
    while (r.next < r.order.size() && boxes[static_cast<size_t>(r.order[r.next])].y <= y)
      r.active.push_back(r.order[r.next++]);
    std::erase_if(r.active, [&](int i) {
      const GlyphBox& b = boxes[static_cast<size_t>(i)];
      return b.y + std::min(b.height, (*r.glyphs)[i].GetH()) <= y;
    });
    for (size_t k = 0; k < r.row.size(); k += 4) r.row[k] = r.row[k + 1] = r.row[k + 2] = 0;
    const int32_t width = r.layout->sheet.width;
    for (const int i : r.active) {
      const GlyphBox& box = boxes[static_cast<size_t>(i)];
      const CCharacter& c = (*r.glyphs)[i];
      const uint8_t* in = c.GetChannelRow(y - box.y);
      uint8_t* out = r.row.data() + static_cast<size_t>(box.x) * 4;
      const int32_t w = std::min({box.width, c.GetW(), width - box.x});
      for (int32_t x = 0; x < w; ++x) std::memcpy(out + 4 * x, in + 3 * x, 3);
    }
  }
};

Status WriteChannelSheet(const GlyphTable& glyphs, const SheetLayout& layout, FILE* f) {
  const SheetGeometry& g = layout.sheet;
  ChannelRows rows{&glyphs, &layout, {}, 0, {}, {}};
  try {
    rows.row.assign(static_cast<size_t>(g.width) * 4, 255);
    const size_t count = std::min(layout.glyphs.size(), static_cast<size_t>(glyphs.size()));
    for (size_t i = 0; i < count; ++i) {
      const GlyphBox& box = layout.glyphs[i];
      const bool field = glyphs[static_cast<int>(i)].GetChannelRow(0) != nullptr;
      if (box.height > 0 && box.x >= 0 && box.y >= 0 && field)
        rows.order.push_back(static_cast<int>(i));
    }
    std::stable_sort(rows.order.begin(), rows.order.end(), [&](int a, int b) {
      return layout.glyphs[static_cast<size_t>(a)].y < layout.glyphs[static_cast<size_t>(b)].y;
    });
    rows.active.reserve(rows.order.size());
  } catch (const std::bad_alloc&) {
    return Status::Error(NoMemory());
  }
  const pngwrite::Writer lib(f);
  if (!lib.png) return Status::Error(NoMemory());
  if (!WriteChannelRows(lib.png, lib.info, g, ChannelRows::Compose, &rows, rows.row.data()))
    return Status::Error(NoMemory());
  return Status();
}

// The image data and the end: one IDAT chunk a band, the zlib header, the bands' deflate
// pieces in order and the checksum of all rows, the bands encoded on up to threads threads.
Status WriteImage(const pngwrite::Writer& lib, const BandEncoder& encoder, int32_t height,
                  int threads) {
  const uint8_t zlib_head[2] = {0x78, 0x01};
  const int32_t bands = (height + kBandRows - 1) / kBandRows;
  uLong adler = 1;
  auto write = [&](int32_t b, const Band& band) {
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    const uint8_t tail[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                             static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
    return WriteChunk(lib.png, "IDAT",
                      {{zlib_head, b == 0 ? sizeof zlib_head : 0},
                       {band.bytes.data(), band.bytes.size()},
                       {tail, b == bands - 1 ? sizeof tail : 0}});
  };

  // Helpers compose and compress bands a little ahead, this thread too while it waits; it
  // writes them in order. Each thread may be a few bands ahead, so that one slow to be
  // scheduled holds up no other; only the compressed bands wait, a small part of the rows.
  // A thread of its own costs its compressor's tables and its wake-ups, more than it saves on
  // less than about half a megabyte of rows.
  const size_t rows = encoder.row_bytes() * static_cast<size_t>(height);
  const auto worth =
      static_cast<int>(std::min<size_t>(kMaxWorkerThreads, 1 + rows / kBytesPerThread));
  threads = std::min({threads > 0 ? threads : DefaultWorkerThreads(), bands, worth});
  BandQueue queue(bands, 4 * threads);
  EncoderState mine;  // this thread's
  auto encode = [&](int32_t b) { return encoder.Encode(b, b == bands - 1, mine, queue.SlotOf(b)); };
  auto help = [&] {
    EncoderState state;
    for (int32_t b; (b = queue.Take()) >= 0;)
      queue.Done(b, encoder.Encode(b, b == bands - 1, state, queue.SlotOf(b)));
  };
  bool ok = true;
  {
    HelperThreads helpers;
    for (int k = 1; k < threads; ++k)
      if (!helpers.Start(help)) break;
    for (int32_t b = 0; b < bands && ok; ++b) {
      ok = queue.Await(b, encode) && write(b, queue.SlotOf(b));
      queue.Written(b, ok);
    }
  }
  if (!ok || !WriteChunk(lib.png, "IEND", {})) return Status::Error(NoMemory());
  return Status();
}

// An RGBA page (Rendering::rgba): the glyphs' own colours, or their ink in the fill colour.
Status WriteRgbaSheet(const GlyphTable& glyphs, const SheetLayout& layout, FILE* f,
                      int threads) {
  const RgbaComposer composer(glyphs, layout);
  if (!composer.ok()) return Status::Error(NoMemory());
  const BandEncoder encoder(composer, layout.sheet);
  const pngwrite::Writer lib(f);
  if (!lib.png || !WriteHead(lib.png, lib.info, layout.sheet, nullptr, true))
    return Status::Error(NoMemory());
  // Four bytes a pixel, eight times an indexed page's rows and most of an outlined export's
  // time after the capture: on as many threads as there are processors, where the indexed
  // pages take eight (3,000 ideographs outlined at 48 px: 18 ms on fifteen, 25 on eight).
  if (threads <= 0) threads = std::min(RunnableProcessors(), kMaxWorkerThreads);
  return WriteImage(lib, encoder, layout.sheet.height, threads);
}

}  // namespace

Status WritePngSheet(const GlyphTable& glyphs, const SheetLayout& layout, bool alpha, FILE* f,
                     int threads) {
  if (layout.field == FieldKind::Msdf) return WriteChannelSheet(glyphs, layout, f);
  if (glyphs.rendering().rgba()) return WriteRgbaSheet(glyphs, layout, f, threads);
  const SheetGeometry& g = layout.sheet;
  const int antialias = glyphs.rendering().antialias;
  const bool grey = glyphs.rendering().grey;
  std::array<uint8_t, 256> ramp = SheetColors(glyphs.rendering());
  // The alpha sheet is composed with the levels themselves, coverage inverted as a field is.
  if (alpha && grey)
    for (int v = 0; v < 256; ++v) ramp[v] = static_cast<uint8_t>(kFieldInverse - v);
  else if (alpha)
    for (int n = 0; n <= 64; ++n) ramp[n] = static_cast<uint8_t>(n);
  const bool field = layout.field != FieldKind::None;
  const std::array<png_byte, 256> alpha_of = AlphaOf(antialias, field || grey);
  const SheetComposer composer(glyphs, layout, ramp.data());
  if (!composer.ok()) return Status::Error(NoMemory());
  const Packing packing =
      PackingOf(ramp.data(), antialias, field, grey, alpha ? alpha_of.data() : nullptr);
  // zlib's memory level: its default (8) for coverage, else 6 (see BandEncoder::EncodeRows).
  const BandEncoder encoder(composer, g, packing, grey && !field ? 8 : 6);

  const pngwrite::Writer lib(f);
  if (!lib.png) return Status::Error(NoMemory());
  if (!WriteHead(lib.png, lib.info, g, &packing, alpha)) return Status::Error(NoMemory());
  return WriteImage(lib, encoder, g.height, threads);
}
