// Writes the bash completion from its template, with the formats' entries from the table of
// formats: the words --format takes, the sheet's endings, and each format's options.
// Usage: glyphgrid-completion TEMPLATE OUTPUT
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats.h"

namespace {

// Searching resumes after the inserted text, so a replacement that contains the marker is not
// expanded again. The marker must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// Null slots are skipped and each ending loses its first character, so ".a" and ".b" would give
// "a|b".
std::string Joined(const FormatInfo& f) {
  std::string endings;
  for (const char* e : f.endings)
    if (e) endings += (endings.empty() ? "" : "|") + std::string(e + 1);
  return endings;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: glyphgrid-completion TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // Reading through rdbuf leaves the state of in alone, so !in catches a failed open and the empty
  // text an empty template.
  if (!in || text.empty()) {
    std::fprintf(stderr, "glyphgrid-completion: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string names, endings, options;
  std::vector<std::string> modifiers;  // formats that share one share its entry
  for (const FormatInfo& f : Formats()) {
    if (f.role == FormatRole::Sheet) {
      names += (names.empty() ? "" : "|") + std::string(f.name);
      endings += (endings.empty() ? "" : "|") + Joined(f);
    } else {
      options += std::string(options.empty() ? "" : "\n    ") + "\"--" + f.name + "|file:" + Joined(f) + "\"";
    }
    // The list holds strings, so modifiers are compared by their text, not by pointer.
    if (f.modifier && std::find(modifiers.begin(), modifiers.end(), f.modifier) == modifiers.end()) {
      modifiers.emplace_back(f.modifier);
      std::string kind;
      if (f.modifier_choices) {
        kind = "one of:";
        for (const std::string& word : f.modifier_choices()) kind += word + "|";
        // Drops the last separator: "one of:a|b|" becomes "one of:a|b".
        kind.pop_back();
      } else if (f.modifier_takes_value) {
        kind = "text";
      }
      options += std::string(options.empty() ? "" : "\n    ") + "\"--" + f.modifier + "|" + kind + "\"";
    }
  }
  // Later calls also scan what earlier ones inserted, so no option entry may contain the other two
  // markers.
  ReplaceAll(text, "@FORMAT_OPTIONS@", options);
  ReplaceAll(text, "@SHEET_FORMATS@", names);
  ReplaceAll(text, "@SHEET_ENDINGS@", endings);
  std::ofstream out(argv[2]);
  out << text;
  // Closing flushes the buffer, so a failed last write shows in the test below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "glyphgrid-completion: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
