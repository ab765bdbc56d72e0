// Points every test program at the tests' own font configuration before anything renders, so
// a test run straight from the shell sees the same fonts as one run by ctest.
#include <cstdlib>

namespace {
const bool kFontsConfigured = setenv("FONTCONFIG_FILE", GLYPHGRID_FONTS_CONF, 1) == 0;
}  // namespace
