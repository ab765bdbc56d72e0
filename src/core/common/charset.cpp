/*
 * Builds character sets from two notations, a comma-separated list of code points, ranges and
 * remappings, and plain UTF-8 text, and names codes for messages. Both notations collect into a
 * SetBuilder, which keeps the order of first appearance; the list refuses a repeated code, while
 * the text skips it. ParseCharSet splits the list and passes each item to AddItem, which reads its
 * codes with ReadCode. CharSetFromText and ReadCharSetFile feed a TextReader and then call Finish.
 * The caller's sets are written only on success, so an error leaves them as they were.
 */
#include "charset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char32_t kLastCode = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
constexpr char32_t kByteOrderMark = 0xFEFF;

bool IsSurrogate(char32_t c) { return c >= kFirstSurrogate && c <= kLastSurrogate; }

std::string TooMany() {
  return "The set has more than " + std::to_string(kMaxCharSetSize) +
         " characters, the most a sheet can hold; list fewer.";
}

// A set being built: each code once, at most kMaxCharSetSize of them.
class SetBuilder {
 public:
  // One flag for each code from 0 to kLastCode inclusive, hence the + 1; Has and Add index it
  // unchecked, so a code must be within Unicode before it gets here.
  SetBuilder() : seen_(kLastCode + 1, false) {}
  bool Has(char32_t c) const { return seen_[c]; }
  // Add checks neither the limit nor repeats, so callers ask Full and Has first.
  bool Full(size_t more) const { return codes_.size() + more > kMaxCharSetSize; }
  void Add(char32_t c) {
    seen_[c] = true;
    codes_.push_back(c);
  }
  CharSet& codes() { return codes_; }

 private:
  std::vector<bool> seen_;
  CharSet codes_;
};

// Returns a view into the same characters, so it lives only as long as they do. Line ends are not
// blanks here: one inside a list reaches ReadCode and is refused there.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Status NotACode(std::string_view number) {
  return Status::Error(Quoted(number) +
                       " is not a code point: write a decimal number such as 233 or a hex "
                       "number such as 0xE9.");
}

// One code point, decimal or hex after 0x.
Status ReadCode(std::string_view text, char32_t* code) {
  const std::string_view number = TrimBlanks(text);
  // More than two characters are needed, so a bare "0x" counts as decimal and fails at its x.
  const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
  const std::string_view digits = hex ? number.substr(2) : number;
  if (digits.empty()) return NotACode(number);
  uint64_t value = 0;
  for (const char ch : digits) {
    // Stays -1 for whatever is no digit in this base, so signs, inner blanks and hex letters
    // without 0x are all refused.
    int d = -1;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (hex && ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (hex && ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    if (d < 0) return NotACode(number);
    // Held just past the last code point, so that long numbers cannot wrap around.
    value = std::min<uint64_t>(value * (hex ? 16 : 10) + d, uint64_t{kLastCode} + 1);
  }
  if (value > kLastCode)
    return Status::Error(Quoted(number) + " is beyond Unicode, whose last code point is 0x10FFFF.");
  if (IsSurrogate(static_cast<char32_t>(value)))
    return Status::Error(Quoted(number) +
                         " is a surrogate (0xD800 to 0xDFFF), half of a UTF-16 pair and no "
                         "character; leave it out.");
  *code = static_cast<char32_t>(value);
  return Status();
}

std::string Hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(c));
  return text;
}

Status Repeated(char32_t c) {
  return Status::Error(CodeName(c) + " (" + std::to_string(c) +
                       ") is listed twice; list each character once.");
}

// One item of the list: a code or a range, added to the set; with "=>" and a code after it,
// the codes are stored from that code on, and drawn receives the ones they are drawn from.
Status AddItem(std::string_view whole, SetBuilder* set, CharSet* drawn) {
  const size_t arrow = whole.find("=>");
  const std::string_view item = whole.substr(0, arrow);
  const size_t dash = item.find('-');
  const std::string range = Quoted(TrimBlanks(item));
  if (dash != std::string_view::npos &&
      (TrimBlanks(item.substr(0, dash)).empty() || TrimBlanks(item.substr(dash + 1)).empty()))
    return Status::Error("The range " + range + " lacks a code on one side of the dash; write "
                         "it as first-last, such as 160-255.");
  char32_t first = 0, last = 0;
  // Without a dash the npos makes substr take the whole item, and the single code becomes a range
  // of one.
  if (Status s = ReadCode(item.substr(0, dash), &first); !s.ok()) return s;
  last = first;
  if (dash != std::string_view::npos) {
    if (Status s = ReadCode(item.substr(dash + 1), &last); !s.ok()) return s;
    if (last < first)
      return Status::Error("The range " + range + " runs backwards; write the lower code first.");
    // ReadCode has refused surrogates as ends, so a range can only meet them by spanning the whole
    // block, and comparing the two ends is enough. For 0xD000-0xF000 the message proposes
    // 0xD000-0xD7FF,0xE000-0xF000.
    if (first < kFirstSurrogate && last > kLastSurrogate)
      return Status::Error("The range " + range +
                           " takes in the surrogates 0xD800 to 0xDFFF, which are no characters; "
                           "split it into " + Hex(first) + "-0xD7FF," + "0xE000-" + Hex(last) +
                           ".");
  }
  // Without an arrow the codes are stored as themselves.
  char32_t to = first;
  if (arrow != std::string_view::npos) {
    const std::string_view target = whole.substr(arrow + 2);
    if (TrimBlanks(target).empty())
      return Status::Error("The remapping " + Quoted(TrimBlanks(whole)) +
                           " lacks the code after =>; write it as from=>to, such as "
                           "0xF005=>0xE000.");
    if (Status s = ReadCode(target, &to); !s.ok()) return s;
    // The target names only the first stored code; the rest follow in step, so
    // 0xF005-0xF007=>0xE000 has a span of 2 and fills 0xE000 to 0xE002.
    const char32_t span = last - first;
    if (to > kLastCode - span)
      return Status::Error("The remapping " + Quoted(TrimBlanks(whole)) +
                           " runs beyond Unicode, whose last code point is 0x10FFFF.");
    // Tests whether the stored range and the surrogate block overlap at all, as to alone being
    // valid says nothing of the codes after it.
    if (to <= kLastSurrogate && to + span >= kFirstSurrogate)
      return Status::Error("The remapping " + Quoted(TrimBlanks(whole)) +
                           " lands on the surrogates 0xD800 to 0xDFFF, which are no "
                           "characters; choose other codes.");
    // The codes before the first remapping were stored as themselves.
    if (drawn->empty()) *drawn = set->codes();
  }
  // From the first remapping on, plain items are recorded in drawn too, so that entry i of both
  // lists belongs together: 65,0xF005=>0xE000,66 stores 65, 0xE000, 66 and draws 65, 0xF005, 66.
  // Without a remapping drawn stays empty.
  const bool remapped = arrow != std::string_view::npos || !drawn->empty();
  // Checked for the whole range before the loop, so an oversized range is refused without adding a
  // single code.
  if (set->Full(static_cast<size_t>(last - first) + 1)) return Status::Error(TooMany());
  for (char32_t c = first; c <= last; ++c) {
    const char32_t stored = to + (c - first);
    // Repeats are judged by the stored code, not the drawn one: 65=>0xE000,65=>0xE001 passes,
    // while 65=>66,66 is refused.
    if (set->Has(stored)) return Repeated(stored);
    set->Add(stored);
    if (remapped) drawn->push_back(c);
  }
  return Status();
}

// The byte sequence of one UTF-8 character at text[i], strictly (no overlong forms, no
// surrogates, nothing beyond U+10FFFF): its length, or 0 when it is not UTF-8.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* code) {
  // Unsigned, because a plain char may be negative from 0x80 up and would fail the range
  // comparisons. The caller keeps i below text.size().
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b = byte(i);
  size_t length;
  uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b < 0x80) {
    *code = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    *code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    *code = b & 0x0F;
    // After 0xE0 a second byte below 0xA0 would be an overlong form of a code under U+0800; after
    // 0xED one above 0x9F would begin a surrogate.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    *code = b & 0x07;
    // Likewise 0xF0 needs 0x90 or more to reach U+10000, and 0xF4 at most 0x8F to stay within
    // U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // A continuation byte without a lead, 0xC0 and 0xC1, which could only start overlong forms, or
    // 0xF5 and above.
    return 0;
  }
  if (text.size() - i < length) return 0;
  // Each further byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9. On a
  // failure *code may hold a partial value, so only the returned length tells whether to use it.
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(i + k);
    if (next < (k == 1 ? lo : 0x80) || next > (k == 1 ? hi : 0xBF)) return 0;
    *code = (*code << 6) | (next & 0x3F);
  }
  return length;
}

}  // namespace

const CharSet& DefaultCharSet() {
  // Built once, at the first call; the reference stays valid for the rest of the program.
  static const CharSet set = [] {
    CharSet s;
    for (char32_t c = 32; c <= 126; ++c) s.push_back(c);
    return s;
  }();
  return set;
}

std::string CodeName(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

// Joins neighbours in the list whose codes rise by one: 65, 66, 67, 97 gives U+0041-U+0043,
// U+0061. The list is not sorted first, so 67, 66 stays two entries.
std::string DescribeCodes(const CharSet& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size();) {
    size_t j = i;
    while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
    out += (out.empty() ? "" : ", ") + CodeName(codes[i]);
    if (j > i) out += "-" + CodeName(codes[j]);
    i = j + 1;
  }
  return out;
}

Status ParseCharSet(std::string_view text, CharSet* set) {
  CharSet codes, drawn;
  if (Status s = ParseCharSet(text, &codes, &drawn); !s.ok()) return s;
  // An arrow fills drawn even when it maps a code to itself, so 65=>65 is refused here too.
  if (!drawn.empty())
    return Status::Error("The set remaps codes (=>), which only a font's own set can do.");
  *set = std::move(codes);
  return Status();
}

Status ParseCharSet(std::string_view text, CharSet* set, CharSet* drawn) {
  if (TrimBlanks(text).empty())
    return Status::Error("The set is empty: list code points or ranges, such as 32-126,0xA0-0xFF.");
  SetBuilder builder;
  CharSet codes_drawn;
  // Ends after the item that has no comma behind it. A trailing comma leaves start at the end of
  // the text, which makes an empty last item and so an error.
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma - start);
    if (TrimBlanks(item).empty())
      return Status::Error("The set has an empty item; remove the extra comma.");
    if (Status s = AddItem(item, &builder, &codes_drawn); !s.ok()) return s;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  *set = std::move(builder.codes());
  *drawn = std::move(codes_drawn);
  return Status();
}

namespace {

// The characters of UTF-8 text given in pieces, each piece's last incomplete character kept
// for the next.
class TextReader {
 public:
  // Decodes what is pending plus piece. Only the call with last true reads the final bytes to the
  // end, so it must come before Finish.
  Status Feed(std::string_view piece, bool last) {
    pending_.append(piece);
    const std::string_view text = pending_;
    size_t i = 0;
    for (size_t length; i < text.size(); i += length) {
      if (!last && text.size() - i < 4) break;  // may be the start of a character cut off
      char32_t c = 0;
      length = DecodeUtf8(text, i, &c);
      if (length == 0)
        return Status::Error("The text is not UTF-8 at line " + std::to_string(line_) +
                             " (byte " + std::to_string(offset_ + i + 1) + "); save it as UTF-8.");
      // Counted before line ends are skipped, so that an error names the right line.
      if (c == '\n') ++line_;
      // A byte order mark is dropped only as the very first character; elsewhere it is a character
      // like others. Repeats pass silently, since running text repeats its letters. The continue
      // still advances i by length.
      if (c == '\n' || c == '\r' || (c == kByteOrderMark && offset_ + i == 0) || builder_.Has(c))
        continue;
      if (builder_.Full(1)) return Status::Error(TooMany());
      builder_.Add(c);
    }
    // Moves on by exactly the bytes erased, so offset_ + i remains a position in the whole text
    // across pieces.
    offset_ += i;
    pending_.erase(0, i);
    return Status();
  }
  // Moves the codes out of the builder, so it is called once, after the last Feed.
  Status Finish(CharSet* set) {
    if (builder_.codes().empty())
      return Status::Error("The text holds no characters besides line ends; write the characters "
                           "of the sheet into it.");
    *set = std::move(builder_.codes());
    return Status();
  }

 private:
  SetBuilder builder_;
  std::string pending_;
  size_t offset_ = 0;  // of pending_ in the text
  size_t line_ = 1;
};

}  // namespace

Status CharSetFromText(std::string_view text, CharSet* set) {
  TextReader reader;
  if (Status s = reader.Feed(text, true); !s.ok()) return s;
  return reader.Finish(set);
}

Status ReadCharSetFile(const std::string& path, CharSet* set) {
  struct Closer {
    // unique_ptr does not call its deleter for a null pointer, so a failed open closes nothing.
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> f(std::fopen(path.c_str(), "rb"));
  const Status too_large = Status::Error(
      Escaped(path) + ": The file is larger than " + std::to_string(kMaxCharSetFileBytes >> 20) +
      " MB, more than the text of a set needs; give a file of the sheet's characters.");
  // The size first where the file has one; a stream (a pipe, /dev/zero) is cut off at it.
  struct stat st {};
  if (f && fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > kMaxCharSetFileBytes)
    return too_large;
  TextReader reader;
  size_t total = 0;
  if (f) {
    char buffer[65536];
    // fread returns 0 at the end and on an error alike; ferror below tells them apart.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) {
      total += n;
      // Counted while reading as well, for streams without a size and files that grow meanwhile.
      if (total > kMaxCharSetFileBytes) return too_large;
      if (Status s = reader.Feed(std::string_view(buffer, n), false); !s.ok())
        return Status::Error(Escaped(path) + ": " + s.message());
    }
  }
  if (!f || std::ferror(f.get()))
    return Status::Error("Cannot read " + Escaped(path) + ": " + std::strerror(errno) + ".");
  // An empty last piece makes the reader decode the up to three bytes it held back, so a file that
  // ends inside a character is reported instead of losing it.
  Status s = reader.Feed({}, true);
  if (s.ok()) s = reader.Finish(set);
  if (!s.ok()) return Status::Error(Escaped(path) + ": " + s.message());
  return Status();
}
