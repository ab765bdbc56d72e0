// The dialog tests run headless on Qt's offscreen platform; no real dialog may ever open.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "afxseams.h"
#include "afxwin.h"

int main(int argc, char** argv) {
#ifdef GLYPHGRID_APP_FONTS_CONF
  // A font configuration of this executable's own, in place of the shared one.
  setenv("FONTCONFIG_FILE", GLYPHGRID_APP_FONTS_CONF, 1);
#endif
  // Test discovery runs without the tests' environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program's settings go to a configuration folder of the run's own.
  std::string config = (std::filesystem::temp_directory_path() / "glyphgrid-config-XXXXXX").string();
  if (!mkdtemp(config.data())) return 1;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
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
