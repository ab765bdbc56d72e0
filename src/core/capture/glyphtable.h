// The glyph table: one capture for each character of a set, entry i holding set()[i], all drawn
// with one rendering. What every stage after the capture reads.
#pragma once

#include <memory>
#include <utility>

#include "character.h"
#include "charset.h"
#include "rendering.h"

class GlyphTable {
 public:
  // Empty captures for the characters of set. Throws std::bad_alloc without memory for them.
  explicit GlyphTable(CharSet set = {}, Rendering rendering = {})
      : set_(std::move(set)), chars_(new CCharacter[set_.size()]), rendering_(rendering) {}
  GlyphTable(GlyphTable&&) = default;
  GlyphTable& operator=(GlyphTable&&) = default;

  // Holds the characters of set from now on: the entries are made anew when the count changes,
  // else kept (each releases its glyph at its next capture). Throws std::bad_alloc.
  void Reset(CharSet set) {
    if (set.size() != set_.size()) chars_.reset(new CCharacter[set.size()]);
    set_ = std::move(set);
  }

  const CharSet& set() const { return set_; }
  int size() const { return static_cast<int>(set_.size()); }
  CCharacter& operator[](int i) { return chars_[i]; }
  const CCharacter& operator[](int i) const { return chars_[i]; }
  CCharacter* begin() { return chars_.get(); }
  CCharacter* end() { return chars_.get() + set_.size(); }
  const CCharacter* begin() const { return chars_.get(); }
  const CCharacter* end() const { return chars_.get() + set_.size(); }
  // How the captures were drawn: set by the capture, read by the layout and the writers.
  const Rendering& rendering() const { return rendering_; }
  void set_rendering(const Rendering& rendering) { rendering_ = rendering; }

 private:
  CharSet set_;
  std::unique_ptr<CCharacter[]> chars_;
  Rendering rendering_;
};
