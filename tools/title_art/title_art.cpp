// Draws the title scene's layers and the still welcome picture, deterministically
// (a fixed seed and our own generator), into the folder given as argument:
//   title_sky.webp      1280 x 720  night sky with stars, moon and a warm horizon
//   title_clouds.webp   1280 x 336  a band of soft clouds that tiles left to right
//   title_ridge.webp    1280 x 560  mountains, the ruined watch tower and the crag, drawn at y = 160
//   title_dragon.webp    118 x 106  the dragon on its crag, drawn at (872, 268)
//   title_quills.png     208 x 280  three cinder patterns, one per colour channel, drawn at (912, 420)
//   quillmoor_welcome_landscape.webp  1536 x 864  the whole scene at rest, for before the layers load
// Build with the target title_art_generator and run it with assets/images/ui.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "components/ui/title_scene/title_scene.h"

namespace {

// splitmix64: the same numbers on every compiler and platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : _state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t _state;
};

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

bool save(const QImage& image, const QString& path) {
  QImageWriter writer(path);
  // Quality 100 asks the WebP writer for lossless output.
  writer.setQuality(100);
  if (!writer.write(image)) {
    std::fprintf(stderr, "title_art: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
  }
  return true;
}

QImage sky() {
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 720);
  g.setColorAt(0.0, QColor(0x0B, 0x0A, 0x1E));
  g.setColorAt(0.35, QColor(0x1C, 0x16, 0x38));
  g.setColorAt(0.55, QColor(0x4A, 0x26, 0x3A));
  g.setColorAt(0.68, QColor(0x9A, 0x4A, 0x2E));
  g.setColorAt(0.80, QColor(0xC8, 0x72, 0x3A));
  g.setColorAt(1.0, QColor(0x3A, 0x1E, 0x16));
  p.fillRect(image.rect(), g);
  Rng rng(0x5EEDC0DE01ULL);
  for (int i = 0; i < 420; ++i) {
    const double x = rng.range(0, 1280);
    const double y = std::pow(rng.uniform(), 1.6) * 400;
    const int bright = static_cast<int>(rng.range(90, 255) * (1 - y / 520));
    const QColor c(bright, bright, std::min(255, bright + 20));
    p.fillRect(QRectF(std::floor(x), std::floor(y), 1, 1), c);
    if (rng.uniform() > 0.93) {
      p.fillRect(QRectF(std::floor(x) - 1, std::floor(y), 3, 1), QColor(bright, bright, bright, 90));
      p.fillRect(QRectF(std::floor(x), std::floor(y) - 1, 1, 3), QColor(bright, bright, bright, 90));
    }
  }
  // The moon, low over the western hills.
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient halo(QPointF(300, 150), 120);
  halo.setColorAt(0, QColor(255, 236, 200, 70));
  halo.setColorAt(1, QColor(255, 236, 200, 0));
  p.setBrush(halo);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(300, 150), 120, 120);
  p.setBrush(QColor(0xF4, 0xE6, 0xC8));
  p.drawEllipse(QPointF(300, 150), 34, 34);
  p.setBrush(QColor(0xD8, 0xC6, 0xA4));
  p.drawEllipse(QPointF(290, 142), 7, 6);
  p.drawEllipse(QPointF(312, 160), 5, 4);
  return image;
}

QImage clouds() {
  QImage image = blank(1280, 336);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  Rng rng(0xC10D5ULL);
  for (int bank = 0; bank < 11; ++bank) {
    const double cx = rng.range(0, 1280);
    const double cy = rng.range(40, 300);
    const int puffs = 6 + static_cast<int>(rng.range(0, 8));
    const double warm = cy / 336;
    for (int k = 0; k < puffs; ++k) {
      const double x = cx + rng.range(-120, 120);
      const double y = cy + rng.range(-18, 18);
      const double rx = rng.range(30, 80);
      const double ry = rx * rng.range(0.25, 0.45);
      const QColor core(static_cast<int>(70 + 110 * warm), static_cast<int>(50 + 50 * warm), 90, 60);
      // Drawn three times across the seam, so the band tiles.
      for (double shift : {-1280.0, 0.0, 1280.0}) {
        QRadialGradient g(QPointF(x + shift, y), rx);
        g.setColorAt(0, core);
        g.setColorAt(1, QColor(core.red(), core.green(), core.blue(), 0));
        p.setBrush(g);
        p.save();
        p.translate(x + shift, y);
        p.scale(1, ry / rx);
        p.translate(-(x + shift), -y);
        p.drawEllipse(QPointF(x + shift, y), rx, rx);
        p.restore();
      }
    }
  }
  return image;
}

// A closed outline through `corners`, in order.
QPainterPath outline(std::initializer_list<QPointF> corners) {
  QPainterPath path;
  path.moveTo(*corners.begin());
  for (auto it = corners.begin() + 1; it != corners.end(); ++it) path.lineTo(*it);
  path.closeSubpath();
  return path;
}

QPainterPath ridgeLine(Rng& rng, double base, double amplitude, double step) {
  QPainterPath path(QPointF(0, 560));
  double y = base;
  for (double x = 0; x <= 1280 + step; x += step) {
    y = std::clamp(y + rng.range(-amplitude, amplitude), base - 3 * amplitude, base + 3 * amplitude);
    path.lineTo(x, y);
  }
  path.lineTo(1280, 560);
  path.closeSubpath();
  return path;
}

QImage ridge() {
  // Design y = image y + 160.
  QImage image = blank(1280, 560);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  Rng rng(0x41D6EULL);
  p.setBrush(QColor(0x3A, 0x2A, 0x3E));
  p.drawPath(ridgeLine(rng, 260, 9, 24));
  p.setBrush(QColor(0x26, 0x1A, 0x26));
  p.drawPath(ridgeLine(rng, 330, 7, 18));

  // The crag below the dragon and the ruined watch tower beside it.
  const QPainterPath crag = outline({{700, 560},
                                     {735, 380},
                                     {790, 330},
                                     {840, 236},
                                     {870, 214},
                                     {900, 212},
                                     {996, 214},
                                     {1010, 260},
                                     {1060, 340},
                                     {1130, 420},
                                     {1200, 560}});
  p.setBrush(QColor(0x1A, 0x12, 0x14));
  p.drawPath(crag);
  // Tower: two merlons carry the small torches at design (858.5, 356) and (876.5, 353).
  p.setBrush(QColor(0x22, 0x18, 0x1A));
  p.drawRect(QRectF(846, 196, 40, 140));
  p.drawRect(QRectF(852, 190, 10, 8));
  p.drawRect(QRectF(870, 188, 10, 8));
  p.setBrush(QColor(0x3A, 0x28, 0x22));
  for (int row = 0; row < 12; ++row) p.drawRect(QRectF(848 + (row % 2) * 6, 204 + row * 11, 14, 2));
  p.setBrush(QColor(0x0E, 0x0A, 0x0A));
  p.drawRect(QRectF(862, 240, 8, 14));
  // The rock with the big torch at design (773, 487).
  const QPainterPath rock = outline({{740, 560}, {752, 340}, {770, 328}, {790, 330}, {800, 560}});
  p.setBrush(QColor(0x14, 0x0E, 0x0E));
  p.drawPath(rock);
  p.setBrush(QColor(0x2C, 0x20, 0x18));
  p.drawRect(QRectF(771, 327, 4, 10));
  // Warm rim light on the edges facing the fires.
  p.setBrush(QColor(0xC8, 0x62, 0x2A, 80));
  p.drawRect(QRectF(846, 196, 2, 140));
  p.drawRect(QRectF(752, 340, 2, 120));
  // Foreground moor.
  Rng grass(0x6A55ULL);
  QPainterPath near = ridgeLine(grass, 500, 4, 12);
  p.setBrush(QColor(0x0C, 0x08, 0x08));
  p.drawPath(near);
  for (int i = 0; i < 260; ++i) {
    const double x = grass.range(0, 1280);
    const double h = grass.range(4, 14);
    p.fillRect(QRectF(std::floor(x), 496 - h + grass.range(0, 8), 1, h), QColor(0x16, 0x10, 0x0E));
  }
  return image;
}

QImage dragon() {
  QImage image = blank(118, 106);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Wings folded up behind the body.
  const QPainterPath wing = outline({{40, 60}, {58, 8}, {70, 26}, {84, 4}, {92, 28}, {108, 16}, {100, 62}});
  p.setBrush(QColor(0x2A, 0x10, 0x12));
  p.drawPath(wing);
  p.setBrush(QColor(0x4A, 0x1C, 0x18));
  for (double x : {60.0, 74.0, 88.0}) p.drawRect(QRectF(x, 24, 2, 36));
  // Body, neck and head looking west towards the torches.
  QPainterPath body;
  body.moveTo(30, 106);
  body.cubicTo(34, 70, 60, 56, 84, 62);
  body.cubicTo(106, 68, 116, 90, 112, 106);
  body.closeSubpath();
  p.setBrush(QColor(0x1E, 0x0C, 0x0E));
  p.drawPath(body);
  QPainterPath neck;
  neck.moveTo(46, 74);
  neck.cubicTo(30, 60, 22, 40, 18, 30);
  neck.lineTo(28, 24);
  neck.cubicTo(36, 40, 48, 56, 62, 66);
  neck.closeSubpath();
  p.drawPath(neck);
  const QPainterPath head = outline({{2, 30}, {14, 18}, {30, 16}, {36, 8}, {36, 20}, {32, 32}, {14, 36}});
  p.drawPath(head);
  // Tail curling down the crag.
  QPainterPath tail;
  tail.moveTo(100, 96);
  tail.cubicTo(116, 90, 118, 70, 110, 60);
  tail.lineTo(114, 58);
  tail.cubicTo(122, 72, 120, 96, 104, 104);
  tail.closeSubpath();
  p.drawPath(tail);
  // Ember-lit scales along the back and the eye (the glow sits at design (882, 292)).
  p.setBrush(QColor(0x7A, 0x2C, 0x1A));
  for (int i = 0; i < 7; ++i) p.drawRect(QRectF(52 + i * 7, 62 - (i % 2), 3, 2));
  p.setBrush(QColor(0xFF, 0xB0, 0x4A));
  p.drawRect(QRectF(9, 23, 3, 2));
  return image;
}

QImage cinders() {
  // Red, green and blue hold three separate patterns that shimmer out of step.
  QImage image(208, 280, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 255));
  Rng rng(0xE3B3ULL);
  for (int channel = 0; channel < 3; ++channel) {
    for (int i = 0; i < 70; ++i) {
      const int cx = static_cast<int>(rng.range(4, 204));
      const int cy = static_cast<int>(rng.range(60, 276));
      const int r = rng.uniform() > 0.8 ? 2 : 1;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int x = cx + dx;
          const int y = cy + dy;
          if (x < 0 || y < 0 || x >= 208 || y >= 280) continue;
          const double fall = 1.0 - std::hypot(dx, dy) / (r + 1.0);
          const int value = static_cast<int>(255 * std::max(0.0, fall));
          QRgb px = image.pixel(x, y);
          int c[3] = {qRed(px), qGreen(px), qBlue(px)};
          c[channel] = std::max(c[channel], value);
          image.setPixel(x, y, qRgba(c[0], c[1], c[2], 255));
        }
      }
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: title_art_generator <output folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;
  quill::client::TitleSceneAssets assets;
  assets.sky = sky();
  assets.clouds = clouds();
  assets.ridge = ridge();
  assets.dragon = dragon();
  assets.cinders = cinders();
  bool ok =
      save(assets.sky, out.filePath("title_sky.webp")) && save(assets.clouds, out.filePath("title_clouds.webp")) &&
      save(assets.ridge, out.filePath("title_ridge.webp")) && save(assets.dragon, out.filePath("title_dragon.webp")) &&
      save(assets.cinders, out.filePath("title_quills.png"));
  if (!ok) return 1;
  // The still picture is the scene itself at rest, drawn by the same painter.
  QDir images = out;
  images.cdUp();
  std::string error;
  auto loaded = quill::client::TitleSceneAssets::loadFromImages(images.absolutePath().toStdString(), &error);
  if (!loaded) {
    std::fprintf(stderr, "title_art: %s\n", error.c_str());
    return 1;
  }
  QImage still(1536, 864, QImage::Format_ARGB32_Premultiplied);
  still.fill(Qt::black);
  {
    QPainter p(&still);
    quill::client::TitleScenePainter::paint(p, QSizeF(1536, 864), *loaded, 0.0);
  }
  ok = save(still.convertToFormat(QImage::Format_RGB32), out.filePath("quillmoor_welcome_landscape.webp"));
  return ok ? 0 : 1;
}
