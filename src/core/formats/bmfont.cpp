#include "bmfont.h"

#include <cstdint>

namespace {

// A value in quotes: XML escapes the characters markup gives meaning to; the text form has no
// escapes, so a name holding a quote cannot be written in it. A name is refused, never
// altered, when it holds what XML 1.0 cannot carry or a line could not show: bytes that are
// not UTF-8, control characters (C0, DEL, C1, the line separators) and U+FFFE, U+FFFF.
bool Quote(const std::string& value, DescriptorFormat format, std::string* out) {
  if (Escaped(value) != value || value.find("\xEF\xBF\xBE") != std::string::npos ||
      value.find("\xEF\xBF\xBF") != std::string::npos)
    return false;
  out->assign(1, '"');
  for (const char c : value) {
    if (format == DescriptorFormat::Text) {
      if (c == '"') return false;
      *out += c;
      continue;
    }
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      case '\'': *out += "&apos;"; break;
      default: *out += c;
    }
  }
  *out += '"';
  return true;
}

// One element or line: a tag and its attributes, written as the format writes them.
class Line {
 public:
  Line(const char* tag, DescriptorFormat format, int indent = 0)
      : xml_(format == DescriptorFormat::Xml) {
    text_.assign(xml_ ? static_cast<size_t>(indent) : 0, ' ');
    text_ += xml_ ? "<" : "";
    text_ += tag;
  }
  Line& Add(const char* name, const std::string& raw) {
    text_ += ' ';
    text_ += name;
    text_ += '=';
    text_ += xml_ && raw[0] != '"' ? "\"" + raw + "\"" : raw;
    return *this;
  }
  Line& Add(const char* name, int64_t value) { return Add(name, std::to_string(value)); }
  void Write(FILE* f, bool open = false) {
    text_ += xml_ ? (open ? ">\n" : "/>\n") : "\n";
    fputs(text_.c_str(), f);
  }

 private:
  bool xml_;
  std::string text_;
};

}  // namespace

Status WriteDescriptor(const SheetLayout& layout, const FontMetrics& metrics,
                       const std::string& page_file, DescriptorFormat format, FILE* f) {
  std::string face, file;
  const char* fix = format == DescriptorFormat::Text ? "; rename it or write the XML form." : "; rename it.";
  if (!Quote(metrics.family, format, &face))
    return Status::Error("The face name " + Quoted(metrics.family) + " cannot be written in the descriptor.");
  if (!Quote(page_file, format, &file))
    return Status::Error("The sheet's name " + Quoted(page_file) + " cannot be written in the descriptor" + fix);
  const bool xml = format == DescriptorFormat::Xml;
  const int inner = 2, item = 4;
  if (xml) fputs("<?xml version=\"1.0\"?>\n<font>\n", f);
  Line("info", format, inner)
      .Add("face", face)
      .Add("size", layout.line_height)
      .Add("bold", metrics.bold ? 1 : 0)
      .Add("italic", metrics.italic ? 1 : 0)
      .Add("unicode", 1)
      .Add("aa", layout.antialias ? 1 : 0)
      .Add("padding", "0,0,0,0")
      .Add("spacing", "1,1")
      .Write(f);
  Line("common", format, inner)
      .Add("lineHeight", layout.line_height)
      .Add("base", layout.base)
      .Add("scaleW", layout.sheet.width)
      .Add("scaleH", layout.sheet.height)
      .Add("pages", 1)
      .Write(f);
  if (xml) fputs("  <pages>\n", f);
  Line("page", format, xml ? item : 0).Add("id", 0).Add("file", file).Write(f);
  if (xml) fputs("  </pages>\n", f);
  Line("chars", format, inner).Add("count", static_cast<int64_t>(layout.glyphs.size())).Write(f, true);
  for (const GlyphBox& g : layout.glyphs)
    Line("char", format, xml ? item : 0)
        .Add("id", static_cast<int64_t>(g.code))
        .Add("x", g.x)
        .Add("y", g.y)
        .Add("width", g.width)
        .Add("height", g.height)
        .Add("xoffset", 0)
        .Add("yoffset", 0)
        .Add("xadvance", g.advance)
        .Add("page", 0)
        .Add("chnl", 15)
        .Write(f);
  if (xml) fputs("  </chars>\n", f);
  if (!layout.kerning.empty()) {
    Line("kernings", format, inner)
        .Add("count", static_cast<int64_t>(layout.kerning.size()))
        .Write(f, true);
    for (const KerningAmount& k : layout.kerning)
      Line("kerning", format, xml ? item : 0)
          .Add("first", static_cast<int64_t>(k.first))
          .Add("second", static_cast<int64_t>(k.second))
          .Add("amount", k.amount)
          .Write(f);
    if (xml) fputs("  </kernings>\n", f);
  }
  if (xml) fputs("</font>\n", f);
  return Status();
}
