// Draws the program's icon, a gold quill on the dark ground of the interface,
// and writes it twice:
//   <ui folder>/app_icon.png        256 x 256, the window's icon on every platform
//   <runner folder>/quillmoor.ico   the Windows icon group of ten sizes, each a PNG image
// Build with the target app_icon_generator and run it with assets/images/ui and runner.
// The drawing is plain geometry, so the files come out the same on every run.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The sizes that Windows picks from for its views, its task bar and its scale factors.
constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

QImage drawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);

  // The ground: the panel colour, lit from the upper left, inside a thin gold frame.
  const QRectF ground(8, 8, 240, 240);
  QRadialGradient light(QPointF(96, 80), 220);
  light.setColorAt(0, QColor(0x3A, 0x2E, 0x24));
  light.setColorAt(1, QColor(0x16, 0x11, 0x0E));
  p.setPen(QPen(QColor(0xD4, 0xA8, 0x4B), 8));
  p.setBrush(light);
  p.drawRoundedRect(ground, 44, 44);

  // The vane of the quill, from its tip at the upper right down to the shaft's end.
  QPainterPath vane;
  vane.moveTo(206, 42);
  vane.cubicTo(150, 46, 92, 96, 78, 178);
  vane.cubicTo(112, 150, 150, 140, 166, 118);
  vane.cubicTo(150, 116, 138, 112, 132, 106);
  vane.cubicTo(160, 104, 184, 90, 192, 72);
  vane.cubicTo(178, 72, 168, 70, 162, 66);
  vane.cubicTo(184, 62, 200, 54, 206, 42);
  vane.closeSubpath();
  p.setPen(QPen(QColor(0x9A, 0x7A, 0x3A), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xD4, 0xA8, 0x4B));
  p.drawPath(vane);

  // The shaft, through the vane to the nib.
  QPainterPath shaft;
  shaft.moveTo(200, 48);
  shaft.cubicTo(150, 90, 100, 150, 56, 214);
  p.setPen(QPen(QColor(0xED, 0xE3, 0xD0), 7, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shaft);

  // The ink the nib has left.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC4, 0xB4, 0x9A));
  p.drawEllipse(QPointF(50, 222), 7, 7);
  p.end();
  return image;
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
  return bytes;
}

void putU16(QByteArray& out, std::uint16_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.append(static_cast<char>((v >> shift) & 0xFF));
}

// An icon file of PNG images: a header, one directory entry per image, then the images.
QByteArray icoOf(const std::vector<std::pair<int, QByteArray>>& images) {
  QByteArray out;
  putU16(out, 0);  // reserved
  putU16(out, 1);  // an icon, not a cursor
  putU16(out, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, png] : images) {
    // A side of 256 is written as 0: the field is one byte.
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append('\0');  // no palette
    out.append('\0');  // reserved
    putU16(out, 1);    // colour planes
    putU16(out, 32);   // bits per pixel
    putU32(out, static_cast<std::uint32_t>(png.size()));
    putU32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& image : images) out.append(image.second);
  return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "app_icon_generator: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: app_icon_generator <ui image folder> <runner folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QDir ui(QString::fromLocal8Bit(argv[1]));
  const QDir runner(QString::fromLocal8Bit(argv[2]));
  std::vector<std::pair<int, QByteArray>> images;
  // Each size is drawn at its own size, so the small ones keep their lines sharp.
  for (const int size : kIconSizes) images.emplace_back(size, pngOf(drawIcon(size)));
  if (!writeFile(ui.filePath(QStringLiteral("app_icon.png")), images.back().second)) return 1;
  if (!writeFile(runner.filePath(QStringLiteral("quillmoor.ico")), icoOf(images))) return 1;
  std::printf("app_icon_generator: wrote %zu icon sizes\n", images.size());
  return 0;
}
