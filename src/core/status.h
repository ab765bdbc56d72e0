// The one way an error travels from the core to a front end: a sentence for the user.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

class Status {
 public:
  Status() = default;
  // detail: why, in the system's words ("Permission denied"); kept apart from the sentence so
  // that the dialog shows its own texts unchanged and the exporter can add the reason.
  static Status Error(std::string message, std::string detail = {}) {
    return Status(std::move(message), std::move(detail));
  }
  bool ok() const { return message_.empty(); }
  // The sentence to show the user; empty when ok.
  const std::string& message() const { return message_; }
  const std::string& detail() const { return detail_; }
  // The sentence followed by ": detail" when there is one.
  std::string Explained() const { return detail_.empty() ? message_ : message_ + ": " + detail_; }

 private:
  Status(std::string message, std::string detail)
      : message_(std::move(message)), detail_(std::move(detail)) {}
  std::string message_;
  std::string detail_;
};

// text as a message may echo it, on its one line: control characters (C0, DEL, C1, the line
// and paragraph separators) as C escapes (\n, \t, \x1B, \u0085), bytes that are not UTF-8
// as \xHH, everything else as it is.
inline std::string Escaped(std::string_view text, bool quotes = false) {
  std::string out;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    // The length of a well-formed UTF-8 sequence at i, or 0.
    size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length > text.size() - i) length = 0;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char lo = k > 1 ? 0x80 : b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = k > 1 ? 0xBF : b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
      if (byte(i + k) < lo || byte(i + k) > hi) length = 0;
    }
    char code[8];
    if (length == 0) {
      std::snprintf(code, sizeof code, "\\x%02X", b);
      out += code;
      ++i;
      continue;
    }
    const unsigned c1 = length == 2 ? ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu) : 0;
    const bool separator = length == 3 && b == 0xE2 && byte(i + 1) == 0x80 &&
                           (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9);
    if (length == 1 && (b < 0x20 || b == 0x7F)) {
      const char* named = b == '\n' ? "\\n" : b == '\t' ? "\\t" : b == '\r' ? "\\r" : nullptr;
      if (!named) std::snprintf(code, sizeof code, "\\x%02X", b);
      out += named ? named : code;
    } else if ((length == 2 && c1 >= 0x80 && c1 <= 0x9F) || separator) {
      std::snprintf(code, sizeof code, "\\u%04X", separator ? 0x2000u + byte(i + 2) - 0x80u : c1);
      out += code;
    } else if (quotes && (b == '"' || b == '\\')) {
      out += '\\';
      out += static_cast<char>(b);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// text in double quotes for a message, escaped, its own quotes and backslashes too.
inline std::string Quoted(std::string_view text) { return "\"" + Escaped(text, true) + "\""; }
