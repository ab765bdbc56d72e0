// PCX writer: 8-bit indexed images as ZSoft PCX version 5, run-length encoded, grey palette.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Writes w as two bytes, low byte first.
void iputw(int16_t w, FILE* f);

// Writes the whole file: header, every row encoded by itself, the byte 12, the palette.
// b holds bw x bh bytes, row-major, no padding. Write errors are left in f (ferror).
void save_pcx(const uint8_t* b, int16_t bw, int16_t bh, FILE* f);

// One row being encoded, in pieces: Put appends count bytes of value, PutBytes the count
// bytes at bytes (each looked up in map when one is given). Equal bytes that meet across
// pieces, or that map alike, are encoded as the one stretch they form in the row, so a row
// gives the same bytes however it is cut. Small enough to stay in registers while a loop
// fills it.
class PcxRow {
 public:
  explicit PcxRow(uint8_t* out) : end_(out) {}
  void Put(uint8_t value, int32_t count) {
    if (count <= 0) return;
    if (pending_ > 0 && value == value_) {
      pending_ += count;
      return;
    }
    if (pending_ > 0) end_ = EncodeStretch(end_, value_, pending_);
    value_ = value;
    pending_ = count;
  }
  void PutBytes(const uint8_t* bytes, int32_t count, const uint8_t* map = nullptr);
  // Encodes what is pending and returns the end of the row's encoded bytes.
  uint8_t* End() {
    if (pending_ > 0) end_ = EncodeStretch(end_, value_, pending_);
    pending_ = 0;
    return end_;
  }

 private:
  // Encodes count equal bytes (count > 0) as the byte-by-byte scheme does: a run is cut at 63
  // bytes, so a stretch of n bytes gives n / 63 runs of 63 and one of the rest. A count byte
  // is needed when a run is longer than one byte or the value itself would read as a count.
  static uint8_t* EncodeStretch(uint8_t* out, uint8_t value, int32_t count) {
    if (count > 63) {
      // Whole runs of 63, four count-and-value pairs (FF value) at a time.
      const uint64_t pair = std::endian::native == std::endian::little ? 0xFFu | value << 8
                                                                        : 0xFF00u | value;
      const uint64_t pairs = pair * 0x0001000100010001ULL;
      int32_t whole = (count - 1) / 63;
      count -= whole * 63;
      for (; whole >= 4; whole -= 4, out += 8) std::memcpy(out, &pairs, 8);
      for (; whole > 0; --whole, out += 2) std::memcpy(out, &pairs, 2);
    }
    if (count > 1 || (value & 0xC0) == 0xC0) *out++ = static_cast<uint8_t>(0xC0 | count);
    *out++ = value;
    return out;
  }

  uint8_t value_ = 0;
  int32_t pending_ = 0;  // bytes of value_ not yet encoded
  uint8_t* end_;
};

// The same file written a few rows at a time, for images composed in bands or in pieces.
class PcxStream {
 public:
  // The longest encoding of a row of width bytes: every byte a single value of 0xC0 or
  // above, two bytes each.
  static constexpr size_t MaxEncodedRow(int32_t width) {
    return width > 0 ? 2 * static_cast<size_t>(width) : 0;
  }

  // Writes the header.
  PcxStream(FILE* f, int16_t width, int16_t height);
  ~PcxStream();  // hands over what is collected
  PcxStream(const PcxStream&) = delete;
  PcxStream& operator=(const PcxStream&) = delete;

  // Encodes rows of width bytes each, top first, collecting them in a buffer of the stream's
  // own that is handed over when the next row might not fit.
  void WriteRows(const uint8_t* rows, int32_t count);
  // Writes rows encoded elsewhere (by PcxRow), after those collected so far.
  void WriteEncoded(const uint8_t* bytes, size_t count);
  // Writes the palette marker and the palette; call once after the last row.
  void Finish();

 private:
  void Flush();
  PcxRow BeginRow() { return PcxRow(end_); }
  void EndRow(PcxRow& row);

  FILE* f_;
  int16_t width_;
  uint8_t* begin_;  // the collected encoded rows
  uint8_t* end_;
  uint8_t* limit_;  // a row starting later might not fit
  uint8_t own_[2 * INT16_MAX];  // the longest encoding of the widest row
};
