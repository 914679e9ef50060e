// Writes the window icon as the desktop's theme icons: DIR/<n>x<n>/apps/<name>.png for every
// size given. The icon is pixel art in 16 colours, so no size is made by smoothing: larger
// sizes repeat each pixel (nearest neighbour), 16 x 16 takes the most frequent colour of each
// 2 x 2 block, and 32 x 32 is the icon itself.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "korvitaicon.h"

namespace {

QImage Scaled(const QImage& icon, int size) {
  QImage out(size, size, QImage::Format_ARGB32);
  const int n = icon.width();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (size >= n) {
        out.setPixel(x, y, icon.pixel(x * n / size, y * n / size));
        continue;
      }
      // Each output pixel covers a block of source pixels; keep its commonest colour, the
      // first in reading order on a tie, so thin strokes stay one colour instead of a blend.
      const int x0 = x * n / size, x1 = (x + 1) * n / size;
      const int y0 = y * n / size, y1 = (y + 1) * n / size;
      std::map<QRgb, int> counts;
      QRgb best = icon.pixel(x0, y0);
      int bestCount = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const QRgb c = icon.pixel(sx, sy);
          if (++counts[c] > bestCount) {
            bestCount = counts[c];
            best = c;
          }
        }
      out.setPixel(x, y, best);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  const QImage icon = KorvitaIconImage().convertToFormat(QImage::Format_ARGB32);
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || (size < kIconSize && kIconSize % size != 0)) {
      std::fprintf(stderr, "%s: size %s cannot be drawn from the %d-pixel icon\n", argv[0],
                   argv[i], kIconSize);
      return 2;
    }
    const QString dir = QString("%1/%2x%2/apps").arg(argv[1]).arg(size);
    QDir().mkpath(dir);
    const QString file = dir + "/" + argv[2] + ".png";
    if (!Scaled(icon, size).save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
