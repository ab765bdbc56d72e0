// The preview: every change in the three boxes redraws it, with exactly the pixels the
// rasteriser draws for the font the boxes describe, and nothing of the sample before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fontdesc.h"
#include "support.h"

namespace {

constexpr char kSample[] = "ABCDEFG abcdefg";

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// The sample as a memory context draws it at (0, 0) with the font of a Monochrome export.
std::vector<bool> MemoryInk(const std::string& face, const std::string& style,
                            const std::string& size, int width, int height) {
  LOGFONT lf;
  EXPECT_TRUE(MakeFontDescription(face, style, size, 0, &lf).ok());
  CFont font;
  font.CreateFontIndirect(&lf);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, width, height);
  dc.SelectObject(&bitmap);
  CBrush black;
  black.CreateSolidBrush(0);
  const CRect all(0, 0, width, height);
  dc.FillRect(&all, &black);
  dc.SelectObject(&font);
  dc.SetTextColor(0xFFFFFF);
  dc.TextOut(0, 0, kSample, sizeof kSample - 1);
  std::vector<bool> ink;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ink.push_back(bitmap.image().Pixel(x, y));
  return ink;
}

// Paints the preview over what the image holds (no background of Qt's own first), and reads
// which pixels carry the text colour.
std::vector<bool> PaintedInk(QWidget* preview, QImage& canvas) {
  preview->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
  const QRgb ink = preview->palette().color(QPalette::Active, QPalette::Text).rgba();
  std::vector<bool> pixels;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) pixels.push_back(canvas.pixel(x, y) == ink);
  return pixels;
}

size_t Count(const std::vector<bool>& v) { return static_cast<size_t>(std::count(v.begin(), v.end(), true)); }

struct ChangeCase {
  const char* name;
  int box;
  const char* typed;  // null: move the list's selection with the Down key instead
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PreviewChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(PreviewChange, RedrawsWithTheNewFontOnly) {
  const ChangeCase& c = GetParam();
  CGlyphgridDlg dlg;
  dlg.m_font = "DejaVu Serif";
  dlg.m_size = "24";  // larger than every new size below, so leftovers would show
  RunModal(dlg, [&] {
    QWidget* preview = Widget(dlg, IDC_PREVIEW);
    QImage canvas(preview->size(), QImage::Format_ARGB32);
    const std::vector<bool> before = PaintedInk(preview, canvas);
    ASSERT_EQ(before, MemoryInk("DejaVu Serif", "Regular", "24", canvas.width(), canvas.height()));

    PaintCounter paints(preview);
    QLineEdit* edit = EditOf(dlg, c.box);
    edit->setFocus();
    if (c.typed) {
      edit->selectAll();
      QTest::keyClicks(edit, c.typed);
    } else {
      QTest::keyClick(edit, Qt::Key_Down);
    }
    Settle();
    EXPECT_GT(paints.count, 0) << "the change did not invalidate the preview";

    CString face, style, size;
    dlg.m_fontlist.GetWindowText(face);
    dlg.m_stylelist.GetWindowText(style);
    dlg.m_sizelist.GetWindowText(size);
    const std::vector<bool> after = PaintedInk(preview, canvas);
    EXPECT_EQ(after, MemoryInk(face, style, size, canvas.width(), canvas.height()))
        << face << " / " << style << " / " << size;
    EXPECT_NE(after, before);
    EXPECT_GT(Count(after), 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PreviewChange,
    testing::Values(ChangeCase{"TypedFace", IDC_FONTLIST, "DejaVu Sans Mono"},
                    ChangeCase{"PickedFace", IDC_FONTLIST, nullptr},
                    ChangeCase{"TypedStyle", IDC_STYLELIST, "Bold Italic"},
                    ChangeCase{"PickedStyle", IDC_STYLELIST, nullptr},
                    ChangeCase{"TypedSize", IDC_SIZELIST, "9"},
                    ChangeCase{"PickedSize", IDC_SIZELIST, nullptr},
                    // No digits: the font of height 0, a default size of the rasteriser.
                    ChangeCase{"TypedSizeWithoutDigits", IDC_SIZELIST, "x"}),
    [](const testing::TestParamInfo<ChangeCase>& p) { return p.param.name; });

// Typed key by key, as the user would: a path in the home folder, and one far longer than the
// face box is wide, which the box scrolls to take whole.
TEST(Preview, ShowsTheFontFileWhosePathIsTypedAsTheFace) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("glyphgrid-home-" + std::to_string(getpid()));
  fs::create_directories(home);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", home / "m.ttf",
                fs::copy_options::overwrite_existing);
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  struct Case {
    const char* typed;
    const char* family;  // the family of the file
  };
  for (const Case& c : {Case{"~/m.ttf", "DejaVu Sans Mono"},
                        Case{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"}}) {
    SCOPED_TRACE(c.typed);
    CGlyphgridDlg dlg;
    dlg.m_size = "24";
    RunModal(dlg, [&] {
      QWidget* preview = Widget(dlg, IDC_PREVIEW);
      QImage canvas(preview->size(), QImage::Format_ARGB32);
      QLineEdit* edit = EditOf(dlg, IDC_FONTLIST);
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, c.typed);
      Settle();
      CString face;
      dlg.m_fontlist.GetWindowText(face);
      EXPECT_EQ(face, c.typed);
      EXPECT_EQ(PaintedInk(preview, canvas),
                MemoryInk(c.family, "Regular", "24", canvas.width(), canvas.height()));
    });
  }
  if (old_home)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
  fs::remove_all(home);
}

// A font file that cannot be used, as while its path is being typed, shows no sample: not
// the context's own font in its place.
TEST(Preview, DrawsNothingForAFontFileThatCannotBeUsed) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("glyphgrid-nofont-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "notes.ttf") << "not a font";
  for (const fs::path& file : {dir / "missing.ttf", dir, dir / "notes.ttf"}) {
    SCOPED_TRACE(file);
    CGlyphgridDlg dlg;
    dlg.m_font = file.string();
    RunModal(dlg, [&] {
      QWidget* preview = Widget(dlg, IDC_PREVIEW);
      QImage canvas(preview->size(), QImage::Format_ARGB32);
      EXPECT_EQ(Count(PaintedInk(preview, canvas)), 0u);
    });
  }
  fs::remove_all(dir);
}

TEST(Preview, OutputModeAndColourFieldsLeaveItAlone) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Settle();
    PaintCounter paints(Widget(dlg, IDC_PREVIEW));
    QTest::mouseClick(ButtonOf(dlg, IDC_ANTIALIASED), Qt::LeftButton);
    QTest::keyClicks(EditOf(dlg, IDC_MAXCOLOR), "9");
    QTest::mouseClick(ButtonOf(dlg, IDC_MONOCHROME), Qt::LeftButton);
    Settle();
    EXPECT_EQ(paints.count, 0);
  });
}

TEST(Preview, TakesNoClickAndNoFocus) {
  CGlyphgridDlg dlg;
  Seams seams;
  RunModal(dlg, [&] {
    QWidget* preview = Widget(dlg, IDC_PREVIEW);
    QWidget* focus = QApplication::focusWidget();
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), focus);
    EXPECT_FALSE(preview->isEnabled());
  });
  EXPECT_TRUE(seams.boxes.empty());
}

}  // namespace
