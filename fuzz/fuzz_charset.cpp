// Character-set texts through the list reader and the UTF-8 text reader, checked against
// plain readings of their rules written here independently of the core.
//
// Input: one byte choosing the reader (0 mod 4: the list of codes and ranges, 2 mod 4: the
// same with remappings, odd: UTF-8 text), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "charset.h"

namespace {

[[noreturn]] void Fail(const std::string& text, const char* what) {
  std::fprintf(stderr, "fuzz_charset: %s for \"%s\"\n", what, text.c_str());
  std::abort();
}

bool Character(uint64_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Codes and ranges: items between commas, blanks and tabs around numbers, a number decimal or
// 0x hex, a range first-last with first <= last and no surrogate inside, each code once.
// With remapped, an item may end in "=>" and a code: its codes are stored from that code on,
// each stored code once, none past Unicode or on a surrogate; drawn then receives the code
// each stored one comes from, and stays empty when no item remaps.
std::optional<CharSet> ReferenceList(const std::string& text, bool remapped = false,
                                     CharSet* drawn = nullptr) {
  auto number = [](std::string s) -> std::optional<uint64_t> {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s = s.substr(2);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
      if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
        return std::nullopt;
    const size_t first = s.find_first_not_of('0');
    if (first != std::string::npos && s.size() - first > 8) return uint64_t{0x110000};
    return std::strtoull(s.c_str(), nullptr, base);
  };
  CharSet set, from;
  std::set<char32_t> seen;
  bool any_remapped = false;
  std::string rest = text;
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string whole = rest.substr(0, comma);
    const size_t arrow = remapped ? whole.find("=>") : std::string::npos;
    const std::string item = whole.substr(0, arrow);
    const size_t dash = item.find('-');
    const auto lo = number(item.substr(0, dash));
    const auto hi = dash == std::string::npos ? lo : number(item.substr(dash + 1));
    if (!lo || !hi || !Character(*lo) || !Character(*hi) || *hi < *lo) return std::nullopt;
    if (*lo < 0xD800 && *hi > 0xDFFF) return std::nullopt;
    uint64_t to = *lo;
    if (arrow != std::string::npos) {
      const auto target = number(whole.substr(arrow + 2));
      if (!target || !Character(*target)) return std::nullopt;
      to = *target;
      const uint64_t last = to + (*hi - *lo);
      if (last > 0x10FFFF || (to <= 0xDFFF && last >= 0xD800)) return std::nullopt;
      any_remapped = true;
    }
    if (set.size() + (*hi - *lo + 1) > kMaxCharSetSize) return std::nullopt;
    for (uint64_t c = *lo; c <= *hi; ++c) {
      const auto stored = static_cast<char32_t>(to + (c - *lo));
      if (!seen.insert(stored).second) return std::nullopt;
      set.push_back(stored);
      from.push_back(static_cast<char32_t>(c));
    }
    if (comma == std::string::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (drawn) *drawn = any_remapped ? from : CharSet{};
  return set;
}

// UTF-8 decoded by the bit patterns, then refused unless the shortest form of a character.
std::optional<CharSet> ReferenceText(const std::string& text) {
  CharSet set;
  std::set<char32_t> seen;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return std::nullopt;
    uint64_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next >> 6) != 2) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    const uint64_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (!Character(c) || static_cast<int>(shortest) != n) return std::nullopt;
    const bool skipped = c == '\n' || c == '\r' || (c == 0xFEFF && i == 0);
    if (!skipped && seen.insert(static_cast<char32_t>(c)).second) set.push_back(static_cast<char32_t>(c));
    i += n;
  }
  if (set.empty() || set.size() > kMaxCharSetSize) return std::nullopt;
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool list = data[0] % 2 == 0, remapped = data[0] % 4 == 2;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CharSet want_drawn, got_drawn = {0x7};
  const std::optional<CharSet> want =
      list ? ReferenceList(text, remapped, &want_drawn) : ReferenceText(text);
  CharSet got = {0x7};
  const Status s = remapped ? ParseCharSet(text, &got, &got_drawn)
                   : list   ? ParseCharSet(text, &got)
                            : CharSetFromText(text, &got);
  if (remapped && s.ok() && got_drawn != want_drawn) Fail(text, "drew the set from other codes");
  if (s.ok() != want.has_value()) Fail(text, s.ok() ? "accepted a bad set" : "refused a good set");
  if (s.ok() && got != *want) Fail(text, "read another set");
  if (!s.ok() && (got != CharSet{0x7} || s.message().empty()))
    Fail(text, "changed the set of a refused text, or gave no reason");
  return 0;
}
