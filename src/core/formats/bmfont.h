// BMFont descriptor: the sheet's glyph rectangles, advances and kerning in the text, XML or
// binary form that game engines read (Phaser, libGDX, cocos2d, MonoGame, Godot, pixi, LÖVE,
// raylib).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "layout.h"
#include "status.h"

enum class DescriptorFormat { Text, Xml, Binary, Json };

// What the page's channels hold, as common's channel fields tell engines: a grey sheet has its
// glyphs in the colour channels and an opaque alpha; an alpha sheet its glyphs in alpha and
// ones in the colour channels; an RGBA sheet (colour glyphs, outlines and shadows baked in) its
// glyphs in colour, their alpha holding glyph and outline; a sheet of channels for shaders
// (Effects::channels) the glyph in red and the outlined glyph in green and alpha.
enum class PageChannels { Grey, Alpha, Baked, Split };

// The sheet's name as the descriptor's folder sees it. Only the folders are resolved: the sheet
// keeps the name it was given, whether or not it is a link to a file that exists yet. An error
// naming the descriptor's folder when the sheet lies outside it and the folders below it, where
// engines look for pages (LÖVE refuses a page that begins with ../).
Status DescriptorPageName(const std::string& sheet, const std::string& descriptor,
                          std::string* page_file);

// The forms as --descriptor-format names them, the default first.
struct DescriptorFlavour {
  const char* name;
  DescriptorFormat format;
};
inline constexpr DescriptorFlavour kDescriptorFlavours[] = {
    {"text", DescriptorFormat::Text},
    {"xml", DescriptorFormat::Xml},
    {"binary", DescriptorFormat::Binary},
    {"json", DescriptorFormat::Json},
};

// Writes the descriptor of the sheet laid out as layout to f; page_files are the names of its
// pages as the descriptor's folder sees them, one for each of the layout's pages. The keys are
// BMFont's own, in its order. An error, with nothing written, when the text form cannot hold a
// name (it has no escape for a quote or a line break), or the binary form page names of
// several lengths. Write errors are left in f. The info's size is the layout's, positive (some
// engines draw a negative size upside down); bold and italic are the style drawn. The JSON form
// is the object the web's BMFont loaders (load-bmfont, parse-bmfont-ascii and -xml) make of the
// others: info, common, pages, chars, kernings and, for a distance field, distanceField, as the
// XML and text forms give it too (PixiJS reads it there); the field's border is in info's
// padding. The binary form has no place for a field, which is refused.
Status WriteDescriptor(const SheetLayout& layout, const FontMetrics& metrics,
                       const std::vector<std::string>& page_files, DescriptorFormat format,
                       PageChannels channels, FILE* f);
