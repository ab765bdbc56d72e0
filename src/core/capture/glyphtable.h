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
    if (set.size() != set_.size()) {
      chars_.reset(new CCharacter[set.size()]);
      if (inks_) inks_.reset(new CCharacter[set.size()]);
    }
    set_ = std::move(set);
  }
  // Keeps, or drops, a whole-ink capture beside each entry (Rendering::ink_too). Throws
  // std::bad_alloc.
  void KeepInk(bool keep) {
    if (!keep)
      inks_.reset();
    else if (!inks_)
      inks_.reset(new CCharacter[set_.size()]);
  }

  const CharSet& set() const { return set_; }
  int size() const { return static_cast<int>(set_.size()); }
  CCharacter& operator[](int i) { return chars_[i]; }
  const CCharacter& operator[](int i) const { return chars_[i]; }
  CCharacter* begin() { return chars_.get(); }
  CCharacter* end() { return chars_.get() + set_.size(); }
  const CCharacter* begin() const { return chars_.get(); }
  const CCharacter* end() const { return chars_.get() + set_.size(); }
  // Entry i's whole ink (CCharacter::GetInk): the capture beside it where the table keeps
  // them, else the entry itself, which is one in a table captured whole (Rendering::whole_ink)
  // and, in a table made by CCharacter::Set, holds its rows from the pen at the line's top.
  CCharacter& Ink(int i) { return inks_ ? inks_[i] : chars_[i]; }
  const CCharacter& Ink(int i) const { return inks_ ? inks_[i] : chars_[i]; }
  bool keeps_ink() const { return inks_ != nullptr; }
  // Takes entry j of from, with its whole ink where both keep it, as entry i, leaving from
  // entry i's old record: a table merged from tables each drawn from another font.
  void Take(int i, GlyphTable& from, int j) {
    chars_[i].Swap(from.chars_[j]);
    if (inks_ && from.inks_) inks_[i].Swap(from.inks_[j]);
  }
  // How the captures were drawn: set by the capture, read by the layout and the writers.
  const Rendering& rendering() const { return rendering_; }
  void set_rendering(const Rendering& rendering) { rendering_ = rendering; }

 private:
  CharSet set_;
  std::unique_ptr<CCharacter[]> chars_;
  std::unique_ptr<CCharacter[]> inks_;  // null unless kept
  Rendering rendering_;
};
