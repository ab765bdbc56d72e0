// The face box at start on a system where a family begins with "Times New Roman": this
// executable sees the shared test fonts and "times new roman fixture".
#include <gtest/gtest.h>

#include "facelist.h"
#include "support.h"

namespace {

TEST(FaceBox, SelectsTheFamilyThatBeginsWithTimesNewRoman) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    const int row = dlg.m_fontlist.GetCurSel();
    ASSERT_NE(row, CB_ERR);
    CString item;
    dlg.m_fontlist.GetLBText(row, item);
    EXPECT_EQ(item, "times new roman fixture");
    EXPECT_EQ(EditOf(dlg, IDC_FONTLIST)->text().toStdString(), "times new roman fixture");
    EXPECT_EQ(ListItems(ComboOf(dlg, IDC_FONTLIST)), ListFaces());
    // The preview and the export use the family selected.
    CFont* font = dlg.GetFont(0);
    EXPECT_TRUE(font->IsValid());
    EXPECT_NE(std::string(font->FilePath()).find("times-new-roman-fixture"), std::string::npos);
    delete font;
  });
}

TEST(FaceBox, ListsAFamilyOnceWhateverItsLetterCase) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    const int before = dlg.m_fontlist.GetCount();
    const auto report = [&](const char* name) {
      LOGFONT lf{};
      std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", name);
      EXPECT_EQ(enumfontproc(&lf, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&dlg.m_fontlist)), 1);
    };
    report("Zz Test Family");
    report("ZZ TEST FAMILY");
    report("zz test family");
    report("GLYPHGRID FIXTURE");  // installed as "Glyphgrid Fixture"
    EXPECT_EQ(dlg.m_fontlist.GetCount(), before + 1);
    EXPECT_NE(dlg.m_fontlist.FindStringExact(-1, "zz TEST family"), CB_ERR);
    CString item;
    dlg.m_fontlist.GetLBText(dlg.m_fontlist.FindStringExact(-1, "zz test family"), item);
    EXPECT_EQ(item, "Zz Test Family");  // as reported first
    dlg.m_fontlist.GetLBText(dlg.m_fontlist.FindStringExact(-1, "glyphgrid fixture"), item);
    EXPECT_EQ(item, "Glyphgrid Fixture");
    // Sorted in, letter case ignored: last among the test fonts.
    EXPECT_EQ(dlg.m_fontlist.FindStringExact(-1, "zz test family"), before);
  });
}

}  // namespace
