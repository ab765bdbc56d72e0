#include "bmfont.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

// A value in quotes: XML escapes the characters markup gives meaning to; the text form has no
// escapes, so a name holding a quote cannot be written in it. A name is refused, never
// altered, when it holds what XML 1.0 cannot carry or a line could not show: bytes that are
// not UTF-8, control characters (C0, DEL, C1, the line separators) and U+FFFE, U+FFFF.
bool Quote(const std::string& value, DescriptorFormat format, std::string* out) {
  // A name that Escaped would change in any way is refused here, before the format matters.
  if (Escaped(value) != value || value.find("\xEF\xBF\xBE") != std::string::npos ||
      value.find("\xEF\xBF\xBF") != std::string::npos)
    return false;
  // From here a refusal can leave a partial value in out, so it is to be used only when the result
  // is true.
  out->assign(1, '"');
  for (const char c : value) {
    if (format == DescriptorFormat::Text) {
      if (c == '"') return false;
      *out += c;
      continue;
    }
    // Both kinds of quote are escaped, though Line puts only double quotes round a value.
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
  // The indent counts in XML only; a text line starts at its tag whatever is passed.
  Line(const char* tag, DescriptorFormat format, int indent = 0)
      : xml_(format == DescriptorFormat::Xml) {
    text_.assign(xml_ ? static_cast<size_t>(indent) : 0, ' ');
    text_ += xml_ ? "<" : "";
    text_ += tag;
  }
  // Values that begin with a quote are taken as finished, so names must have been through Quote
  // first. Others are quoted in XML alone: a size of 32 becomes size=32 in text and size="32" in
  // XML. An empty value is allowed, as raw[0] is then the terminating zero.
  Line& Add(const char* name, const std::string& raw) {
    text_ += ' ';
    text_ += name;
    text_ += '=';
    text_ += xml_ && raw[0] != '"' ? "\"" + raw + "\"" : raw;
    return *this;
  }
  Line& Add(const char* name, int64_t value) { return Add(name, std::to_string(value)); }
  // With open the XML element is left unclosed, and the caller must write its end tag after the
  // children; the text form ends its line the same way in both cases.
  void Write(FILE* f, bool open = false) {
    text_ += xml_ ? (open ? ">\n" : "/>\n") : "\n";
    fputs(text_.c_str(), f);
  }

 private:
  bool xml_;
  std::string text_;
};

// The channel fields of common, BMFont's values: 0 the glyph, 1 the outline, 2 glyph and
// outline, 3 zero, 4 one. Baked colours are the glyph's, their alpha holding the outline's
// pixels as well as the glyph's; split channels hold an outline that covers the glyph (the
// glyph grown), so the alpha, their union, is the outline.
struct Channels {
  int alpha, red, green, blue;
};
Channels ChannelsOf(PageChannels channels, const SheetLayout& layout) {
  switch (channels) {
    case PageChannels::Alpha: return {0, 4, 4, 4};
    case PageChannels::Baked: return {layout.outline > 0 ? 2 : 0, 0, 0, 0};
    case PageChannels::Split: return {1, 0, 1, 3};
    case PageChannels::Grey: break;
  }
  return {4, 0, 0, 0};
}

// Little-endian fields of the binary form.
class Block {
 public:
  // Keeps the low eight bits only. The wider writers build on it, low byte first: U16 of 0x0102
  // appends 02, then 01. A negative number cast to unsigned comes out in two's complement, so -1
  // as U16 is FF FF.
  void U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) { U8(v), U8(v >> 8); }
  void U32(uint32_t v) { U16(v), U16(v >> 16); }
  void Text(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()), U8(0); }
  // The block with its type and length before it.
  void Write(int type, FILE* f) const {
    // The length counts the content alone, not the five bytes of the head.
    const auto n = static_cast<uint32_t>(bytes_.size());
    const uint8_t head[5] = {static_cast<uint8_t>(type), static_cast<uint8_t>(n),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
    fwrite(head, 1, sizeof head, f);
    fwrite(bytes_.data(), 1, bytes_.size(), f);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A glyph's rectangle as BMFont gives it: the glyph grown by the padding, the offsets moved
// out with it. A glyph without ink has no rectangle, nor padding.
struct CharRect {
  int32_t x, y, width, height, xoffset, yoffset;
};
// Growing the box and moving the offsets by the same amount keeps the ink where it was on screen.
// With padding 2 on each side, an 8 by 9 glyph at 10, 20 becomes 12 by 13 at 8, 18, and both
// offsets drop by 2.
CharRect RectOf(const GlyphBox& g, const PackPadding& padding) {
  const PackPadding p = g.width > 0 && g.height > 0 ? padding : PackPadding{};
  return {g.x - p.left,  g.y - p.top, g.width + p.left + p.right, g.height + p.top + p.bottom,
          g.xoffset - p.left, g.yoffset - p.top};
}

// The padding info gives: the layout's around each glyph, and a field's border, which its
// rectangle and offsets include already.
PackPadding InfoPadding(const SheetLayout& layout) {
  PackPadding p = layout.padding;
  if (layout.field != FieldKind::None) {
    const int32_t border = layout.distance_range / 2;
    p = {p.top + border, p.right + border, p.bottom + border, p.left + border};
  }
  return p;
}

std::string PaddingText(const PackPadding& p, const char* open = "", const char* close = "") {
  return open + std::to_string(p.top) + "," + std::to_string(p.right) + "," +
         std::to_string(p.bottom) + "," + std::to_string(p.left) + close;
}

// The field's type as readers name it.
const char* FieldTypeName(FieldKind kind) {
  return kind == FieldKind::Sdf ? "sdf" : kind == FieldKind::Msdf ? "msdf" : "none";
}

// A JSON string; false for what Quote refuses too.
bool JsonString(const std::string& value, std::string* out) {
  if (!Quote(value, DescriptorFormat::Xml, out)) return false;
  out->assign(1, '"');
  for (const char c : value) {
    if (c == '"' || c == '\\') *out += '\\';
    *out += c;
  }
  *out += '"';
  return true;
}

// One JSON object's members in order, numbers or raw JSON values.
class Members {
 public:
  Members& Add(const char* name, const std::string& raw) {
    text_ += text_.empty() ? "{" : ",";
    text_ += '"';
    text_ += name;
    text_ += "\":";
    text_ += raw;
    return *this;
  }
  Members& Add(const char* name, int64_t value) { return Add(name, std::to_string(value)); }
  std::string Close() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// The members of each element in BMFont's order, into a Line or Members alike. The JSON form
// writes info's lists as arrays, the others as numbers with commas.
template <typename Out>
void AddInfo(Out& out, const SheetLayout& layout, const FontMetrics& metrics,
             const std::string& face, bool json) {
  const char* open = json ? "[" : "";
  const char* close = json ? "]" : "";
  out.Add("face", face)
      .Add("size", layout.size)
      .Add("bold", metrics.bold ? 1 : 0)
      .Add("italic", metrics.italic ? 1 : 0)
      .Add("charset", "\"\"")
      .Add("unicode", 1)
      .Add("stretchH", 100)
      .Add("smooth", layout.smooth() ? 1 : 0)
      .Add("aa", layout.smooth() ? 1 : 0)
      .Add("padding", PaddingText(InfoPadding(layout), open, close))
      .Add("spacing", open + std::to_string(layout.spacing.horizontal) + "," +
                          std::to_string(layout.spacing.vertical) + close)
      .Add("outline", layout.outline);
}

template <typename Out>
void AddCommon(Out& out, const SheetLayout& layout, const Channels& c, size_t pages) {
  out.Add("lineHeight", layout.line_height)
      .Add("base", layout.base)
      .Add("scaleW", layout.sheet.width)
      .Add("scaleH", layout.sheet.height)
      .Add("pages", static_cast<int64_t>(pages))
      .Add("packed", 0)
      .Add("alphaChnl", c.alpha)
      .Add("redChnl", c.red)
      .Add("greenChnl", c.green)
      .Add("blueChnl", c.blue);
}

template <typename Out>
void AddChar(Out& out, const GlyphBox& g, const PackPadding& padding) {
  const CharRect r = RectOf(g, padding);
  out.Add("id", static_cast<int64_t>(g.code))
      .Add("x", r.x)
      .Add("y", r.y)
      .Add("width", r.width)
      .Add("height", r.height)
      .Add("xoffset", r.xoffset)
      .Add("yoffset", r.yoffset)
      .Add("xadvance", g.advance)
      .Add("page", g.page)
      .Add("chnl", 15);
}

template <typename Out>
void AddKerning(Out& out, const KerningAmount& k) {
  out.Add("first", static_cast<int64_t>(k.first))
      .Add("second", static_cast<int64_t>(k.second))
      .Add("amount", k.amount);
}

template <typename Out>
void AddField(Out& out, const SheetLayout& layout) {
  out.Add("fieldType", std::string("\"") + FieldTypeName(layout.field) + "\"")
      .Add("distanceRange", layout.distance_range);
}

// The JSON form: one object, a line for each char and kerning pair so that it diffs.
void WriteJson(const SheetLayout& layout, const FontMetrics& metrics, const std::string& face,
               const std::vector<std::string>& files, PageChannels channels, FILE* f) {
  std::string pages = "[";
  for (size_t i = 0; i < files.size(); ++i) pages += (i ? "," : "") + files[i];
  pages += "]";
  fprintf(f, "{\"pages\":%s,\n\"chars\":[", pages.c_str());
  for (size_t i = 0; i < layout.glyphs.size(); ++i) {
    Members item;
    AddChar(item, layout.glyphs[i], layout.padding);
    fprintf(f, "%s\n%s", i ? "," : "", item.Close().c_str());
  }
  Members info, common;
  AddInfo(info, layout, metrics, face, true);
  AddCommon(common, layout, ChannelsOf(channels, layout), files.size());
  fprintf(f, "],\n\"info\":%s,\n\"common\":%s,\n", info.Close().c_str(), common.Close().c_str());
  if (layout.field != FieldKind::None) {
    Members field;
    AddField(field, layout);
    fprintf(f, "\"distanceField\":%s,\n", field.Close().c_str());
  }
  fputs("\"kernings\":[", f);
  for (size_t i = 0; i < layout.kerning.size(); ++i) {
    Members pair;
    AddKerning(pair, layout.kerning[i]);
    fprintf(f, "%s\n%s", i ? "," : "", pair.Close().c_str());
  }
  fputs("]}\n", f);
}

// The binary form, version 3: the blocks info, common, pages, chars and, with pairs, kerning.
// Its page names must all be as long as the first, which the caller has checked.
void WriteBinary(const SheetLayout& layout, const FontMetrics& metrics,
                 const std::vector<std::string>& page_files, PageChannels channels, FILE* f) {
  fwrite("BMF\3", 1, 4, f);
  Block info;
  info.U16(static_cast<uint32_t>(layout.size));
  // smooth, unicode, italic, bold from bit 7 down
  info.U8((layout.smooth() ? 0x80 : 0) | 0x40 | (metrics.italic ? 0x20 : 0) |
          (metrics.bold ? 0x10 : 0));
  info.U8(0);    // charSet, unused with unicode
  info.U16(100);  // stretchH
  info.U8(layout.smooth() ? 1 : 0);
  const PackPadding p = InfoPadding(layout);
  for (const int32_t side : {p.top, p.right, p.bottom, p.left}) info.U8(static_cast<uint32_t>(side));
  info.U8(static_cast<uint32_t>(layout.spacing.horizontal));
  info.U8(static_cast<uint32_t>(layout.spacing.vertical));
  info.U8(static_cast<uint32_t>(layout.outline));
  info.Text(metrics.family);
  info.Write(1, f);

  const Channels c = ChannelsOf(channels, layout);
  Block common;
  common.U16(static_cast<uint32_t>(layout.line_height));
  common.U16(static_cast<uint32_t>(layout.base));
  common.U16(static_cast<uint32_t>(layout.sheet.width));
  common.U16(static_cast<uint32_t>(layout.sheet.height));
  common.U16(static_cast<uint32_t>(page_files.size()));
  common.U8(0);   // not packed
  common.U8(static_cast<uint32_t>(c.alpha)), common.U8(static_cast<uint32_t>(c.red));
  common.U8(static_cast<uint32_t>(c.green)), common.U8(static_cast<uint32_t>(c.blue));
  common.Write(2, f);

  Block pages;
  for (const std::string& page : page_files) pages.Text(page);
  pages.Write(3, f);

  Block chars;
  for (const GlyphBox& g : layout.glyphs) {
    const CharRect r = RectOf(g, layout.padding);
    chars.U32(g.code);
    chars.U16(static_cast<uint32_t>(r.x)), chars.U16(static_cast<uint32_t>(r.y));
    chars.U16(static_cast<uint32_t>(r.width)), chars.U16(static_cast<uint32_t>(r.height));
    chars.U16(static_cast<uint32_t>(r.xoffset)), chars.U16(static_cast<uint32_t>(r.yoffset));
    chars.U16(static_cast<uint32_t>(g.advance));
    chars.U8(static_cast<uint32_t>(g.page)), chars.U8(15);  // chnl: all channels
  }
  chars.Write(4, f);

  if (layout.kerning.empty()) return;
  Block kerning;
  for (const KerningAmount& k : layout.kerning) {
    kerning.U32(k.first), kerning.U32(k.second);
    kerning.U16(static_cast<uint32_t>(k.amount));
  }
  kerning.Write(5, f);
}

}  // namespace

Status DescriptorPageName(const std::string& sheet, const std::string& descriptor,
                          std::string* page_file) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Links and dot segments are resolved on both sides, because the comparison below works on the
  // path text alone. The weak form accepts a folder that does not exist yet.
  const fs::path folder = fs::weakly_canonical(fs::absolute(descriptor, error).parent_path(), error);
  const fs::path named = fs::absolute(sheet, error);
  // Only the sheet's folder is resolved. Its own file name stays as given, so a sheet that is
  // itself a link keeps the name it was called by.
  const fs::path target = fs::weakly_canonical(named.parent_path(), error) / named.filename();
  const fs::path relative = target.lexically_relative(folder);
  // For a descriptor in /out, the sheet /out/img/a.png gives img/a.png, while /other/a.png gives
  // ../other/a.png and is refused. The path is empty when no relative one exists, as between two
  // drives.
  if (relative.empty() || *relative.begin() == "..")
    return Status::Error("The sheet " + Quoted(sheet) + " is not in the descriptor's folder or "
                         "one below it, where engines look for its pages; write the sheet into " +
                         Quoted(folder.string()) + ".");
  *page_file = relative.generic_string();
  return Status();
}

Status WriteDescriptor(const SheetLayout& layout, const FontMetrics& metrics,
                       const std::vector<std::string>& page_files, DescriptorFormat format,
                       PageChannels channels, FILE* f) {
  if (format == DescriptorFormat::Binary) {
    if (layout.field != FieldKind::None)
      return Status::Error("The binary descriptor has no place for the distance field; write the "
                           "text, XML or JSON form.");
    for (const std::string& page : page_files)
      if (page.size() != page_files[0].size())
        return Status::Error("The binary descriptor needs page names of one length, and " +
                             Quoted(page) + " is not as long as " + Quoted(page_files[0]) +
                             "; write the text or XML form.");
    WriteBinary(layout, metrics, page_files, channels, f);
    return Status();
  }
  std::string face;
  std::vector<std::string> files(page_files.size());
  const char* fix = format == DescriptorFormat::Text ? "; rename it or write the XML form." : "; rename it.";
  const bool json = format == DescriptorFormat::Json;
  auto quote = [&](const std::string& value, std::string* out) {
    return json ? JsonString(value, out) : Quote(value, format, out);
  };
  if (!quote(metrics.family, &face))
    return Status::Error("The face name " + Quoted(metrics.family) + " cannot be written in the descriptor.");
  for (size_t i = 0; i < page_files.size(); ++i)
    if (!quote(page_files[i], &files[i]))
      return Status::Error("The sheet's name " + Quoted(page_files[i]) +
                           " cannot be written in the descriptor" + fix);
  if (json) {
    WriteJson(layout, metrics, face, files, channels, f);
    return Status();
  }
  const bool xml = format == DescriptorFormat::Xml;
  const int inner = 2, item = 4;
  if (xml) fputs("<?xml version=\"1.0\"?>\n<font>\n", f);
  Line info("info", format, inner), common("common", format, inner);
  AddInfo(info, layout, metrics, face, false);
  info.Write(f);
  AddCommon(common, layout, ChannelsOf(channels, layout), files.size());
  common.Write(f);
  if (xml) fputs("  <pages>\n", f);
  for (size_t i = 0; i < files.size(); ++i)
    Line("page", format, xml ? item : 0).Add("id", static_cast<int64_t>(i)).Add("file", files[i]).Write(f);
  if (xml) fputs("  </pages>\n", f);
  Line("chars", format, inner).Add("count", static_cast<int64_t>(layout.glyphs.size())).Write(f, true);
  for (const GlyphBox& g : layout.glyphs) {
    Line line("char", format, xml ? item : 0);
    AddChar(line, g, layout.padding);
    line.Write(f);
  }
  if (xml) fputs("  </chars>\n", f);
  if (!layout.kerning.empty()) {
    Line("kernings", format, inner)
        .Add("count", static_cast<int64_t>(layout.kerning.size()))
        .Write(f, true);
    for (const KerningAmount& k : layout.kerning) {
      Line line("kerning", format, xml ? item : 0);
      AddKerning(line, k);
      line.Write(f);
    }
    if (xml) fputs("  </kernings>\n", f);
  }
  if (layout.field != FieldKind::None) {
    Line line("distanceField", format, inner);
    AddField(line, layout);
    line.Write(f);
  }
  if (xml) fputs("</font>\n", f);
  return Status();
}
