/*
 * Reads the page names out of a BMFont descriptor on disk and picks those that a new set of pages
 * leaves behind. OldDescriptorPages screens the file and loads it whole, DescriptorPages tells its
 * form from the first characters and collects the names, and StalePages compares them with the new
 * set's. The functions share no state and delete nothing themselves. Input that cannot be read or
 * understood gives fewer names or none, not an error.
 */
#include "oldpages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

constexpr size_t kLargestDescriptor = size_t{16} << 20;

// One pass, and what is written is not read again, so "&amp;lt;" becomes "&lt;" and not "<". What
// the table lacks, such as "&#65;", is copied as it stands.
std::string XmlText(const std::string& value) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (size_t i = 0; i < value.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities)
      if (value.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
        out += c;
        i += std::char_traits<char>::length(entity);
        replaced = true;
        break;
      }
    if (!replaced) out += value[i++];
  }
  return out;
}

// The caller makes sure that at + 3 lies inside b. Without the step through uint8_t, a signed char
// of 0x80 or more would spread its sign over the higher bytes. The bytes 2C 01 00 00 give 300.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

}  // namespace

std::vector<std::string> DescriptorPages(const std::string& bytes) {
  std::vector<std::string> pages;
  if (bytes.compare(0, 3, "BMF") == 0) {
    // Blocks of a type byte and a 32-bit length; block 3 holds the names, each ended by a 0.
    for (size_t at = 4; at + 5 <= bytes.size();) {
      const int type = static_cast<uint8_t>(bytes[at]);
      const size_t size = Le32(bytes, at + 1);
      at += 5;
      // at is at most bytes.size() here, so the subtraction cannot wrap. A length running past the
      // end stops the walk and keeps the names found so far.
      if (size > bytes.size() - at) break;
      if (type == 3)
        for (size_t p = at, end = at + size; p < end;) {
          // Where no 0 follows, find gives npos and min ends the last name at the block's end.
          const size_t zero = std::min(bytes.find('\0', p), end);
          if (zero > p) pages.push_back(bytes.substr(p, zero - p));
          p = zero + 1;
        }
      at += size;
    }
    return pages;
  }
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  const bool xml = first != std::string::npos && bytes[first] == '<';
  // Each page line (page id=0 file="a.png") or element (<page id="0" file="a.png"/>): the
  // quoted value of its file attribute.
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find(xml ? '>' : '\n', at), bytes.size());
    const size_t start = bytes.find_first_not_of(xml ? " \t\r\n<" : " \t", at);
    if (start < end && bytes.compare(start, 5, "page ") == 0) {
      const std::string item = bytes.substr(start, end - start);
      const size_t key = item.find(" file=");
      const size_t open = key == std::string::npos ? key : key + 6;
      if (open < item.size() && (item[open] == '"' || item[open] == '\'')) {
        const size_t close = item.find(item[open], open + 1);
        if (close != std::string::npos) {
          const std::string value = item.substr(open + 1, close - open - 1);
          pages.push_back(xml ? XmlText(value) : value);
        }
      }
    }
    at = end + 1;
  }
  return pages;
}

std::vector<std::string> OldDescriptorPages(const std::string& path) {
  struct stat st {};
  // The checks come before the open, because opening a named pipe could block.
  if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kLargestDescriptor)
    return {};
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DescriptorPages(bytes);
}

// For the sheet "out/font.png", old pages out/font_0.png to out/font_2.png and new pages
// out/font_0.png and out/font_1.png, the result is "font_2.png", without the folder.
std::vector<std::string> StalePages(const std::vector<std::string>& old_pages,
                                    const std::vector<std::string>& new_pages,
                                    const std::string& sheet_name) {
  // The sheet's folder as the descriptor names it, and its name's stem and ending.
  const size_t slash = sheet_name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : sheet_name.substr(0, slash + 1);
  const std::string base = sheet_name.substr(folder.size());
  const size_t dot = base.rfind('.');
  const size_t stem_end = dot != std::string::npos && dot > 0 ? dot : base.size();
  const std::string stem = base.substr(0, stem_end), ending = base.substr(stem_end);
  const auto is_page = [&](const std::string& name) {
    if (name == base) return true;
    // With the stem "font" and the ending ".png" a name needs more than 9 characters: "font_.png"
    // fails, "font_0.png" goes on. The length test comes first because it keeps the index and the
    // substr below inside the name.
    if (name.size() <= stem.size() + 1 + ending.size() || name.compare(0, stem.size(), stem) != 0 ||
        name[stem.size()] != '_' ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      return false;
    const std::string number =
        name.substr(stem.size() + 1, name.size() - stem.size() - 1 - ending.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
  };
  std::vector<std::string> stale;
  for (const std::string& page : old_pages) {
    if (page.compare(0, folder.size(), folder) != 0) continue;
    const std::string name = page.substr(folder.size());
    if (name.find('/') != std::string::npos || !is_page(name) ||
        std::find(new_pages.begin(), new_pages.end(), page) != new_pages.end() ||
        std::find(stale.begin(), stale.end(), name) != stale.end())
      continue;
    stale.push_back(name);
  }
  return stale;
}
