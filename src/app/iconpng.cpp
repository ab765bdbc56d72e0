// Build tool: writes the program icon's images as PNG files for the desktop's icon theme.
#include <QImage>
#include <cstdio>

#include "afxres.h"
#include "resource.h"

int main(int argc, char** argv) {
  // Usage: glyphgrid-iconpng OUTDIR; writes OUTDIR/glyphgrid-<size>.png for every image.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  for (const ICONRESOURCE& icon : AfxGetResources().icons) {
    if (icon.id != IDR_MAINFRAME) continue;
    for (const char* const* xpm : icon.images) {
      const QImage image(xpm);
      const QString path = QString("%1/glyphgrid-%2.png").arg(argv[1]).arg(image.width());
      if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
        return 1;
      }
    }
  }
  return 0;
}
