// The dialog tests run headless on Qt's offscreen platform; no real dialog may ever open.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "afxseams.h"
#include "afxwin.h"

namespace {
// Every test starts without the program's settings, whatever the tests before it kept.
class FreshSettings : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshSettings(std::string folder) : folder_(std::move(folder)) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }

 private:
  std::string folder_;
};
}  // namespace

int main(int argc, char** argv) {
#ifdef GLYPHGRID_APP_FONTS_CONF
  // A font configuration of this executable's own, in place of the shared one.
  setenv("FONTCONFIG_FILE", GLYPHGRID_APP_FONTS_CONF, 1);
#endif
  // The program's settings go to a configuration folder of the run's own.
  std::string config = (std::filesystem::temp_directory_path() / "glyphgrid-config-XXXXXX").string();
  if (!mkdtemp(config.data())) return 1;
  // Test discovery runs without the tests' environment. The screen is a desktop's, with room
  // for the sheet view beside the dialog.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    const std::string screen = config + "/screen.json";
    if (FILE* f = std::fopen(screen.c_str(), "w")) {
      std::fputs("{\"screens\": [{\"name\": \"desktop\", \"x\": 0, \"y\": 0, \"width\": 1600, "
                 "\"height\": 900, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                 "\"dpr\": 1}]}\n",
                 f);
      std::fclose(f);
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str());
  }
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings(config));
  QApplication qt(argc, argv);
  AfxWinInit(argc, argv);
  afx::SetMessageBoxHandler([](const afx::MessageBoxRequest& request) {
    ADD_FAILURE() << "unexpected message box: " << request.text;
    return IDOK;
  });
  afx::SetFileDialogHandler([](const afx::FileDialogRequest& request, std::string*) {
    ADD_FAILURE() << "unexpected file dialog: " << request.title;
    return IDCANCEL;
  });
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
  return result;
}
