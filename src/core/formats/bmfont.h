// BMFont descriptor: the sheet's glyph rectangles, advances and kerning in the text or XML form
// that game engines read (Phaser, libGDX, cocos2d, MonoGame, Godot, pixi).
#pragma once

#include <cstdio>
#include <string>

#include "layout.h"
#include "status.h"

enum class DescriptorFormat { Text, Xml };

// The forms as --descriptor-format names them, the default first.
struct DescriptorFlavour {
  const char* name;
  DescriptorFormat format;
};
inline constexpr DescriptorFlavour kDescriptorFlavours[] = {
    {"text", DescriptorFormat::Text},
    {"xml", DescriptorFormat::Xml},
};

// Writes the descriptor of the sheet laid out as layout to f; page_file is the sheet's name as
// the descriptor's folder sees it. An error, with nothing written, when the text form cannot
// hold a name (it has no escape for a quote or a line break). Write errors are left in f.
// The info's size is the line height: the font's cell, as its description asks for it.
Status WriteDescriptor(const SheetLayout& layout, const FontMetrics& metrics,
                       const std::string& page_file, DescriptorFormat format, FILE* f);
