// Projects from the dialog: its whole state saved as a one-font project the exporter reads,
// opened back into a fresh dialog, and a project of several fonts opened with a choice.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "project.h"
#include "scratch_dir.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_files::ReadFile;
using testing_files::ScratchDir;
using testing_files::WriteFile;

const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Makes the file dialog answer with path and OK, without a user. Saving and opening both ask
// through this one seam, so the tests call it before either command; a second call replaces the
// first answer. The lambda holds its own copy of path, so a temporary such as dir / "merged.toml"
// may be passed.
void Answer(Seams& seams, const std::string& path) {
  seams.saveAs = [path](std::string* chosen) {
    *chosen = path;
    return IDOK;
  };
}

// Reads what the box on screen shows, not a member of the dialog, so a project that was read but
// never put into the controls would be noticed. The text comes back as UTF-8.
std::string Text(CWnd& dlg, int id) { return EditOf(dlg, id)->text().toStdString(); }

// The font of the project text as the exporter reads it, given the outputs the dialog asks
// for at export.
ProjectFont AsExported(const ScratchDir& dir, const std::string& text) {
  // The two keys are appended at the very end because a TOML key belongs to the table header last
  // opened. That is the saved [[font]] here, which works because the saved text holds one font and
  // ends in a newline.
  WriteFile(dir / "export.toml", text + "output = \"out.png\"\ndescriptor = \"out.fnt\"\n");
  std::vector<ProjectFont> fonts;
  const Status read = ReadProject(dir / "export.toml", &fonts);
  EXPECT_TRUE(read.ok()) << read.message() << "\n" << text;
  // An EXPECT does not leave the function, so after a failed read the vector may be empty. The
  // default font lets the caller's checks fail one by one instead of indexing nothing.
  return fonts.empty() ? ProjectFont() : fonts[0];
}

// Goes through the whole system menu, not just the two project items, since an access key has to
// be unique among all of its entries.
TEST(DialogProject, TheSystemMenuOffersBothWithAccessKeysOfTheirOwn) {
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    std::vector<std::string> names;
    std::string keys;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      const std::string name = menu->GetMenuString(i);
      if (menu->GetMenuItemID(i) == IDM_SAVEPROJECT || menu->GetMenuItemID(i) == IDM_OPENPROJECT)
        names.push_back(name);
      // The letter after the ampersand is the access key: "&Save Project..." gives 's'. It is
      // lowered first because access keys ignore case, so "&Save" and "&size" would clash. Entries
      // without an ampersand, such as separators, take no key.
      const size_t amp = name.find('&');
      if (amp != std::string::npos) {
        const char key = static_cast<char>(std::tolower(name[amp + 1]));
        EXPECT_EQ(keys.find(key), std::string::npos) << name << " takes a key used before";
        keys += key;
      }
    }
    // The comparison is ordered, so it also fixes that saving stands above opening in the menu.
    EXPECT_EQ(names, (std::vector<std::string>{"&Save Project...", "&Open Project..."}));
  });
}

// Makes the round trip through the file: the dialog's state to project text, the text to the
// exporter's request, and the same file into a second dialog that shares nothing with the first
// but the stored options.
TEST(DialogProject, SavedStateIsAProjectTheExporterReadsAndOpensBackWhole) {
  ScratchDir dir;
  // The stem of the file name is expected back as the font's name, so ui.toml must give name =
  // 'ui'.
  const std::string project = dir / "ui.toml";
  Seams seams;
  {
    CGlyphgridDlg dlg;
    RunModal(dlg, [&] {
      dlg.m_fontlist.SetWindowText("DejaVu Sans");
      dlg.m_stylelist.SetWindowText("Bold");
      dlg.m_sizelist.SetWindowText("20");
      ButtonOf(dlg, IDC_ANTIALIASED)->click();
      EditOf(dlg, IDC_MINCOLOR)->setText("10");
      EditOf(dlg, IDC_MAXCOLOR)->setText("200");
      DialogOptions& o = dlg.m_options;
      o.charset = CharSetSource::Greek;
      o.hinting = gdi::Hinting::None;
      o.png_sheet = PngSheet::Alpha;
      o.descriptor = DescriptorFormat::Json;
      o.layout = LayoutKind::Packed;
      o.padding = "1,2,3,4";
      o.page_size = "512x256";
      Answer(seams, project);
      // Sent as the system menu itself would send it. SendMessage returns only once the command is
      // handled, so the answer must be in place before this line and the file can be read after
      // it.
      dlg.SendMessage(WM_SYSCOMMAND, IDM_SAVEPROJECT, 0);
    });
  }
  ASSERT_EQ(seams.fileDialogs.size(), 1u);
  EXPECT_FALSE(seams.fileDialogs[0].open);
  EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
  const std::string text = ReadFile(project);
  // The preset's characters by their codes, which the exporter reads back as the preset.
  const size_t chars = text.find("chars = '");
  ASSERT_NE(chars, std::string::npos) << text;
  // Cuts the chars line out and joins the rest: what precedes "chars = '" and what follows the
  // next newline. The comparison is then exact, so a key for a setting left empty, such as
  // spacing, would fail it.
  EXPECT_EQ(text.substr(0, chars) + text.substr(text.find('\n', chars) + 1),
            "[[font]]\nname = 'ui'\nface = 'DejaVu Sans'\nstyle = 'Bold'\nsize = 20\n"
            "mode = 'antialiased'\nmin-color = 10\nmax-color = 200\nhinting = 'none'\n"
            "alpha = true\ndescriptor-format = 'json'\nlayout = 'packed'\npadding = '1,2,3,4'\n"
            "texture = '512x256'\n");
  const ProjectFont exported = AsExported(dir, text);
  EXPECT_EQ(exported.request.settings.charset, PresetCharSet(CharSetSource::Greek));
  EXPECT_EQ(exported.request.settings.rendering.maxcolor, 200);

  CGlyphgridDlg fresh;
  RunModal(fresh, [&] {
    Answer(seams, project);
    fresh.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
    EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
    EXPECT_EQ(Text(fresh, IDC_FONTLIST), "DejaVu Sans");
    EXPECT_EQ(Text(fresh, IDC_STYLELIST), "Bold");
    EXPECT_EQ(Text(fresh, IDC_SIZELIST), "20");
    EXPECT_TRUE(ButtonOf(fresh, IDC_ANTIALIASED)->isChecked());
    // Opening has to bring the state of the fields that go with the mode up to date as well, not
    // only check the button.
    EXPECT_TRUE(EditOf(fresh, IDC_MINCOLOR)->isEnabled());
    EXPECT_EQ(Text(fresh, IDC_MINCOLOR), "10");
    EXPECT_EQ(Text(fresh, IDC_MAXCOLOR), "200");
    const DialogOptions& o = fresh.m_options;
    EXPECT_EQ(o.charset, CharSetSource::Greek);
    EXPECT_EQ(o.hinting, gdi::Hinting::None);
    EXPECT_EQ(o.png_sheet, PngSheet::Alpha);
    EXPECT_EQ(o.descriptor, DescriptorFormat::Json);
    EXPECT_EQ(o.layout, LayoutKind::Packed);
    EXPECT_EQ(o.padding, "1,2,3,4");
    EXPECT_EQ(o.spacing, "");
    EXPECT_EQ(o.page_size, "512x256");
    EXPECT_EQ(o.field, FieldKind::None);
    // Kept as the Options dialog's OK keeps them.
    EXPECT_EQ(DialogOptions::Load().charset, CharSetSource::Greek);
  });
}

// Takes the other branch of each choice the test above makes: a font file for a face name, typed
// text for a preset, px for a size, and a distance field for a mode. Each field kind gets its own
// directory and dialogs.
TEST(DialogProject, ATextAFontFileAHeightInPixelsAndAFieldComeBackAsThemselves) {
  for (const auto& [field, key] : {std::pair{FieldKind::Sdf, "sdf"}, {FieldKind::Msdf, "msdf"}}) {
    ScratchDir dir;
    const std::string project = dir / "own.toml";
    Seams seams;
    {
      CGlyphgridDlg dlg;
      RunModal(dlg, [&] {
        // The file is held in two places, the member and the text of the face box. Saving must
        // then write font-file and no face, and opening must fill both again.
        dlg.m_facefile = kDejaVuBold;
        dlg.m_fontlist.SetWindowText(kDejaVuBold.c_str());
        dlg.m_options.charset = CharSetSource::Text;
        dlg.m_options.chars_text = "zyx Ω€";
        dlg.m_options.block = "Arrows";  // not chosen: the text is
        // A px height takes the place of the size: the expected text has px = -18 and no size
        // line. The sign must survive the trip.
        dlg.m_options.px = -18;
        dlg.m_options.layout = LayoutKind::Packed;
        dlg.m_options.field = field;
        dlg.m_options.distance_range = "8";
        // The field sets the mode aside, so the project has none.
        ButtonOf(dlg, IDC_ANTIALIASED)->click();
        Answer(seams, project);
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SAVEPROJECT, 0);
      });
    }
    const std::string text = ReadFile(project);
    // The characters are written as decimal code points in the order typed, not sorted: z, y, x
    // are 122, 121, 120, the space is 32, Ω is U+03A9 or 937, and € is U+20AC or 8364. The unused
    // block leaves no trace, while the colour limits, untouched by the test, are written all the
    // same.
    EXPECT_EQ(text, "[[font]]\nname = 'own'\nfont-file = '" + kDejaVuBold +
                        "'\nstyle = 'Regular'\npx = -18\nmin-color = 1\nmax-color = 254\n"
                        "chars = '122,121,120,32,937,8364'\nhinting = 'native'\n"
                        "layout = 'packed'\n" +
                        key + " = true\ndistance-range = 8\n");
    const ProjectFont exported = AsExported(dir, text);
    EXPECT_EQ(exported.request.settings.source.file, kDejaVuBold);
    EXPECT_EQ(exported.request.settings.rendering.field, field) << key;
    CGlyphgridDlg fresh;
    RunModal(fresh, [&] {
      Answer(seams, project);
      fresh.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
      EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
      EXPECT_EQ(Text(fresh, IDC_FONTLIST), kDejaVuBold);
      EXPECT_EQ(fresh.m_facefile, kDejaVuBold);
      EXPECT_EQ(fresh.m_options.charset, CharSetSource::Text);
      EXPECT_EQ(fresh.m_options.chars_text, "zyx Ω€");
      EXPECT_EQ(fresh.m_options.px, -18);
      EXPECT_EQ(fresh.m_options.field, field) << key;
      EXPECT_EQ(fresh.m_options.distance_range, "8");
      // The click made before saving is not carried over, because the project has no mode line to
      // bring it back.
      EXPECT_FALSE(ButtonOf(fresh, IDC_ANTIALIASED)->isChecked());
    });
  }
}

// The Antialiased mode drawn by FreeType's own levels is saved as the exporter's grey and
// opens back as that mode with those levels; the blocks stay antialiased.
TEST(DialogProject, TheAntialiasedLevelsComeBackAsThemselves) {
  for (const auto& [grey, mode] : {std::pair{true, "grey"}, {false, "antialiased"}}) {
    ScratchDir dir;
    const std::string project = dir / "levels.toml";
    Seams seams;
    {
      CGlyphgridDlg dlg;
      RunModal(dlg, [&] {
        dlg.m_fontlist.SetWindowText("DejaVu Sans");
        ButtonOf(dlg, IDC_ANTIALIASED)->click();
        dlg.m_options.grey = grey;
        Answer(seams, project);
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SAVEPROJECT, 0);
      });
    }
    const std::string text = ReadFile(project);
    // The leading newline ties the match to the start of a line, and the closing quote to the
    // whole value.
    EXPECT_NE(text.find(std::string("\nmode = '") + mode + "'\n"), std::string::npos) << text;
    const Rendering exported = AsExported(dir, text).request.settings.rendering;
    EXPECT_EQ(exported.grey, grey) << mode;
    // The two kinds of levels exclude each other in the request: grey sets its own flag and leaves
    // antialias at 0, while the blocks give antialias 1 and no grey.
    EXPECT_EQ(exported.antialias, grey ? 0 : 1) << mode;
    CGlyphgridDlg fresh;
    RunModal(fresh, [&] {
      Answer(seams, project);
      fresh.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
      EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
      EXPECT_TRUE(ButtonOf(fresh, IDC_ANTIALIASED)->isChecked()) << mode;
      EXPECT_EQ(fresh.m_options.grey, grey) << mode;
      // The second pass must replace the true that the first one stored, so both values are seen
      // to reach the stored options.
      EXPECT_EQ(DialogOptions::Load().grey, grey) << mode;
    });
  }
}

// A project names one font a table: with further fonts in the Options, nothing is asked for
// and nothing written, where a project without them would export other files.
TEST(DialogProject, FurtherFontsAreRefusedRatherThanLeftOut) {
  ScratchDir dir;
  Seams seams;
  // An answer is ready although none should be asked for. Were the save to go ahead, it would
  // write this file and the last check would see it.
  Answer(seams, dir / "merged.toml");
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    dlg.m_options.fonts = {{"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0, "0x100"}};
    dlg.SendMessage(WM_SYSCOMMAND, IDM_SAVEPROJECT, 0);
  });
  // Asserted rather than expected, as the next line indexes the first message.
  ASSERT_EQ(seams.Messages().size(), 1u);
  EXPECT_NE(seams.Messages()[0].find("further fonts"), std::string::npos) << seams.Messages()[0];
  EXPECT_TRUE(seams.fileDialogs.empty());
  EXPECT_FALSE(fs::exists(dir / "merged.toml"));
}

// One dialog goes through three openings in turn: a refused project, a choice declined and a
// choice accepted. The first two must leave the face box at its starting text, which makes the
// third a test of a change from a known state.
TEST(DialogProject, SeveralFontsOpenWithAChoiceAndARefusedProjectChangesNothing) {
  ScratchDir dir;
  const std::string project = dir / "fonts.toml";
  WriteFile(project,
            "[[font]]\nname = \"small\"\nface = \"DejaVu Sans\"\nsize = \"9\"\n"
            "[[font]]\nname = \"title\"\nface = \"DejaVu Serif\"\npx = -30\n"
            "mode = \"antialiased\"\nchars = \"0x2190-0x21FF\"\n");
  const std::string bad = dir / "bad.toml";
  // The unknown mode stands on the fourth line, after the header, the name and the size, which is
  // where the ":4:" in the expected message comes from.
  WriteFile(bad, "[[font]]\nname = \"a\"\nsize = \"9\"\nmode = \"bold\"\n");
  Seams seams;
  CGlyphgridDlg dlg;
  RunModal(dlg, [&] {
    Answer(seams, bad);
    dlg.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
    ASSERT_EQ(seams.Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(seams.Messages()[0].rfind(bad + ":4: mode: unknown mode \"bold\"", 0), 0u)
        << seams.Messages()[0];
    EXPECT_EQ(Text(dlg, IDC_FONTLIST), "Times New Roman");

    // Declining the choice keeps the dialog as it was.
    Answer(seams, project);
    // Must be registered before the command is sent: the choice runs as a modal dialog inside that
    // SendMessage, which returns only after the choice is closed.
    OnNextDialog(dlg, [&](CDialog& choice) {
      auto* list = dynamic_cast<QComboBox*>(Widget(choice, IDC_FACES));
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->count(), 2);
      EXPECT_EQ(list->itemText(1).toStdString(), "title");
      Press(choice, Qt::Key_Escape);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
    EXPECT_EQ(Text(dlg, IDC_FONTLIST), "Times New Roman");

    OnNextDialog(dlg, [&](CDialog& choice) {
      // Index 1 is the second table, "title". All the values checked below come from it; the first
      // font has a size in place of px and no mode or chars.
      dynamic_cast<QComboBox*>(Widget(choice, IDC_FACES))->setCurrentIndex(1);
      Press(choice, Qt::Key_Return);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
    EXPECT_EQ(Text(dlg, IDC_FONTLIST), "DejaVu Serif");
    EXPECT_EQ(dlg.m_options.px, -30);
    // A Unicode block's characters are that block.
    EXPECT_EQ(dlg.m_options.charset, CharSetSource::Block);
    // The range 0x2190-0x21FF covers exactly the Unicode block Arrows, so it is shown by the
    // block's name and not as typed text.
    EXPECT_EQ(dlg.m_options.block, "Arrows");
    EXPECT_TRUE(ButtonOf(dlg, IDC_ANTIALIASED)->isChecked());
  });
}

// The effects are saved in the exporter's keys as typed, each colour only with what it colours:
// the exporter reads the same effects from the project as the dialog requests, and a fresh
// dialog opens them back whole.
TEST(DialogProject, TheEffectsComeBackAsThemselvesAndTheExporterDrawsTheSame) {
  // Bundles the effects for one comparison. The tuple holds references into e, so it must be used
  // while that object lives; the callers pass named objects for this reason.
  const auto fields = [](const ::Effects& e) {
    return std::tie(e.outline, e.fill, e.outline_color, e.shadow, e.shadow_dx, e.shadow_dy,
                    e.shadow_blur, e.shadow_color, e.channels);
  };
  DialogOptions colored;
  colored.outline = "1.5";
  colored.fill_color = "FFD040";
  colored.outline_color = "20308080";
  colored.shadow = true;
  colored.shadow_offset = "2,-1,0.5";
  // This colour has a leading # and the other two have none; each must come back in the form it
  // was typed.
  colored.shadow_color = "#000000";
  // Channels hold coverage: the colours typed stay out of the project.
  DialogOptions channels;
  channels.outline = "2";
  channels.fill_color = "FFD040";
  // An offset without the shadow switched on, so no shadow key may appear in the project.
  channels.shadow_offset = "1,1";
  channels.channels = true;
  // Entries in keys start with a newline so that they match whole key names at the start of a
  // line. Those in left_out are bare, so "shadow" also rules out shadow-color.
  const struct {
    DialogOptions options;
    std::vector<const char*> keys, left_out;
  } cases[] = {
      {colored,
       {"\noutline = ", "\nfill-color = ", "\noutline-color = ", "\nshadow = ",
        "\nshadow-color = ", "\nmode = 'grey'\n"},
       {"channels"}},
      {channels,
       {"\noutline = ", "\nchannels = true\n", "\nmode = 'grey'\n"},
       {"fill-color", "outline-color", "shadow"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.front());
    ScratchDir dir;
    const std::string project = dir / "effects.toml";
    Seams seams;
    ::Effects requested;
    {
      CGlyphgridDlg dlg;
      RunModal(dlg, [&] {
        dlg.m_fontlist.SetWindowText("DejaVu Sans");
        ButtonOf(dlg, IDC_ANTIALIASED)->click();
        dlg.m_options = c.options;
        // Set after the line above, which replaces all the options at once and would undo it.
        dlg.m_options.layout = LayoutKind::Packed;
        ExportSettings settings;
        LayoutOptions layout;
        ASSERT_TRUE(dlg.Request(Rendering{1}, &settings).ok());
        ASSERT_TRUE(dlg.BmfontRequest(&settings, &layout).ok());
        // Copied out once both requests have filled the same settings, because settings and the
        // dialog are gone when the exporter's reading is compared.
        requested = settings.rendering.effects;
        Answer(seams, project);
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SAVEPROJECT, 0);
      });
    }
    EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
    const std::string text = ReadFile(project);
    for (const char* key : c.keys)
      EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    for (const char* key : c.left_out)
      EXPECT_EQ(text.find(key), std::string::npos) << key << " in\n" << text;
    const Rendering exported = AsExported(dir, text).request.settings.rendering;
    EXPECT_EQ(fields(exported.effects), fields(requested));
    // Neither case sets grey in its options, yet with effects the mode is saved as 'grey' and must
    // be read so.
    EXPECT_TRUE(exported.grey);
    CGlyphgridDlg fresh;
    RunModal(fresh, [&] {
      Answer(seams, project);
      fresh.SendMessage(WM_SYSCOMMAND, IDM_OPENPROJECT, 0);
      EXPECT_EQ(seams.Messages(), std::vector<std::string>{});
      const DialogOptions& o = fresh.m_options;
      EXPECT_EQ(o.outline, c.options.outline);
      EXPECT_EQ(o.shadow, c.options.shadow);
      EXPECT_EQ(o.channels, c.options.channels);
      // With channels the typed colours and the offset never reached the file, so a fresh dialog
      // has nothing to restore them from.
      if (!c.options.channels) {
        EXPECT_EQ(o.fill_color, c.options.fill_color);
        EXPECT_EQ(o.outline_color, c.options.outline_color);
        EXPECT_EQ(o.shadow_offset, c.options.shadow_offset);
        EXPECT_EQ(o.shadow_color, c.options.shadow_color);
      }
      ExportSettings settings;
      LayoutOptions layout;
      ASSERT_TRUE(fresh.Request(Rendering{1}, &settings).ok());
      ASSERT_TRUE(fresh.BmfontRequest(&settings, &layout).ok());
      // Closes the circle: the first dialog's request, the exporter's reading and the reopened
      // dialog's request all hold the same effects.
      EXPECT_EQ(fields(settings.rendering.effects), fields(exported.effects));
    });
  }
  // Opening a project also stores its options, so the defaults are put back to keep the last
  // case's effects from reaching whatever loads them next.
  DialogOptions().Save();
}

}  // namespace
