// The characters a sheet holds: Unicode code points in sheet order, cell i holding set[i].
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "status.h"

using CharSet = std::vector<char32_t>;

// The most characters any sheet holds: 16 columns of 2047 rows, the rows of the smallest
// cell (16 pixels) that fit in the 32767 pixels a PCX side can have.
inline constexpr size_t kMaxCharSetSize = 16 * 2047;

inline constexpr int kFirstChar = 32;
inline constexpr int kCharCount = 95;  // codes 32 to 126

// Codes 32 to 126, the sheet's own set.
const CharSet& DefaultCharSet();

// Reads a comma-separated list of code points and ranges, each number decimal or hex with
// 0x ("32-126,160-255,0x2018-0x201F,0x20AC"), blanks allowed around numbers. An error saying
// how to fix the text for an empty item, a bad number, a reversed range, a code beyond
// Unicode or a surrogate, a code listed twice, or more than kMaxCharSetSize codes; set is
// left alone then.
Status ParseCharSet(std::string_view text, CharSet* set);
// The same, and items that store a font's glyphs under other codes: "0xF005=>0xE000" stores
// the glyph of 0xF005 as 0xE000, "0xF000-0xF00F=>0xE000" the range from 0xE000 on. set
// receives the codes stored, which are the ones checked for repeats; drawn the code each is
// drawn from, or nothing when no item remaps (the two-argument form refuses a remapping).
Status ParseCharSet(std::string_view text, CharSet* set, CharSet* drawn);

// Every distinct character of UTF-8 text, in order of first appearance, line ends (CR, LF)
// and a leading byte order mark left out. Errors as ParseCharSet, and for bad UTF-8.
Status CharSetFromText(std::string_view text, CharSet* set);

// The largest --chars-file read: far more than the text of any set, and little memory.
inline constexpr size_t kMaxCharSetFileBytes = 16u << 20;

// CharSetFromText of the contents of a file, read a piece at a time; an error naming the file
// when it can't be read or is larger than kMaxCharSetFileBytes (checked before reading where
// the file has a size).
Status ReadCharSetFile(const std::string& path, CharSet* set);

// "U+20AC" for a message.
std::string CodeName(char32_t code);

// The codes for a message, runs of consecutive codes as ranges: "U+00E9, U+0100-U+017F".
std::string DescribeCodes(const CharSet& codes);
