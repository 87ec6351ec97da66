#include "engine/qt/qt_engine_services.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "engine/cache/asset_bundle.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {

ImageFuture QtImageDecoder::decode(std::string bytes, const std::string& name) {
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
    return ImageFuture::failed(std::make_exception_ptr(ImageDecodeError("Image cannot be decoded: " + name)));
  }
  // Premultiplied ARGB is what the raster engine blends fastest.
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
  return ImageFuture::ready(std::make_shared<QtImage>(std::move(image)));
}

ImageFuture QtRasterBackend::rasterize(int width, int height, const std::function<void(Canvas&)>& draw) {
  if (width <= 0 || height <= 0) return ImageFuture::ready(std::make_shared<QtImage>(QImage()));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    try {
      draw(canvas);
    } catch (...) {
      return ImageFuture::failed(std::current_exception());
    }
  }
  return ImageFuture::ready(std::make_shared<QtImage>(std::move(image)));
}

// Both answers are remembered until the database changes (a font registered
// or removed): asking it again goes through the system's font configuration,
// and layouts are made every frame (the chat's lines measured, names over
// heads), many of them in a family that is not installed.
bool QtTextLayout::installedFamily(const std::string& family) {
  static std::mutex guard;
  static std::unordered_set<std::string> found;
  static std::unordered_set<std::string> missing;
  // The application whose font database the answers are of; a new one
  // starts afresh.
  static const QCoreApplication* watched = nullptr;
  const std::lock_guard lock(guard);
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui != nullptr && gui != watched) {
    watched = gui;
    found.clear();
    missing.clear();
    // Told in the thread that changed the database, before it goes on: the
    // database never tells while it is asked here.
    QObject::connect(
        gui, &QGuiApplication::fontDatabaseChanged, gui,
        [] {
          const std::lock_guard again(guard);
          found.clear();
          missing.clear();
        },
        Qt::DirectConnection);
  }
  if (found.contains(family)) return true;
  if (gui != nullptr && missing.contains(family)) return false;
  if (!QFontDatabase::hasFamily(QString::fromStdString(family))) {
    if (gui != nullptr && missing.size() < 64) missing.insert(family);
    return false;
  }
  if (found.size() < 64) found.insert(family);
  return true;
}

QtTextLayout::QtTextLayout(const std::string& text, const TextStyle& style, TextDirection direction)
    : _text(text), _color(toQColor(style.color)) {
  QFont font(QString::fromStdString(style.fontFamily));
  // Emoji a player types draw in colour where the colour face is installed,
  // rather than in a plain face's outline or as an empty box. Only behind
  // an installed family: the toolkit sets a line's height by the first
  // installed family of the list, and that must never be the emoji face.
  if (installedFamily(style.fontFamily)) {
    font.setFamilies({QString::fromStdString(style.fontFamily), QStringLiteral("Noto Color Emoji")});
  }
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontSize))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(style.fontWeight, 100, 900)));
  font.setItalic(style.italic);
  if (style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  // A line break starts a new line: the layout breaks only at the line
  // separator, and would otherwise draw the lines of a panel's text as one.
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(u'\n', QChar::LineSeparator);
  _layout = std::make_unique<QTextLayout>(shown, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(direction == TextDirection::rtl ? Qt::RightToLeft : Qt::LeftToRight);
  _layout->setTextOption(option);
  // Layouts are kept and drawn frame after frame (names over heads, the
  // HUD's lines): without the cache the layout throws its shaped glyphs
  // away after laying out and shapes the text again at every draw.
  _layout->setCacheEnabled(true);
  _layout->beginLayout();
  // Lines without a width limit: each ends only at a line break.
  for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, _height));
    if (line.lineNumber() == 0) _ascent = line.ascent();
    _width = std::max(_width, line.naturalTextWidth());
    _height += line.height();
  }
  _layout->endLayout();
}

void QtTextLayout::draw(QPainter& painter, QPointF topLeft) const {
  painter.setPen(_color);
  _layout->draw(&painter, topLeft);
}

std::shared_ptr<TextLayout> QtTextLayoutEngine::layout(const std::string& text, const TextStyle& style,
                                                       TextDirection direction) {
  return std::make_shared<QtTextLayout>(text, style, direction);
}

QtFrameTicker::QtFrameTicker(int framesPerSecond)
    : _periodNs(1'000'000'000LL / std::max(1, framesPerSecond)) {
  _timer.setTimerType(Qt::PreciseTimer);
  _timer.setSingleShot(true);
  QObject::connect(&_timer, &QTimer::timeout, [this] {
    if (_firstFrame) {
      _firstFrame = false;
      _elapsed.start();
      _dueNs = 0;
      scheduleNext();
      fire(0);
      return;
    }
    // Scheduled before the frame is drawn, so the drawing's own time is
    // inside the period and not added to it.
    scheduleNext();
    fire(_elapsed.nsecsElapsed() / 1000);
  });
}

QtFrameTicker::~QtFrameTicker() {
  _timer.stop();
}

int QtFrameTicker::waitMs(std::int64_t nowNs, std::int64_t dueNs) {
  if (dueNs <= nowNs) return 0;
  return static_cast<int>((dueNs - nowNs + 999'999) / 1'000'000);
}

std::int64_t QtFrameTicker::nextDueNs(std::int64_t dueNs, std::int64_t firedNs, std::int64_t periodNs) {
  const std::int64_t next = dueNs + periodNs;
  return firedNs >= next ? firedNs + periodNs : next;
}

void QtFrameTicker::scheduleNext() {
  const std::int64_t now = _elapsed.nsecsElapsed();
  _dueNs = nextDueNs(_dueNs, now, _periodNs);
  _timer.start(waitMs(now, _dueNs));
}

void QtFrameTicker::start() {
  _firstFrame = true;
  _timer.start(0);
}

void QtFrameTicker::stop() {
  _timer.stop();
}

void installQtEngineServices(const std::filesystem::path& dataFolder) {
  QuarryServices services;
  services.bundle = std::make_shared<FolderAssetBundle>(dataFolder);
  services.imageDecoder = std::make_shared<QtImageDecoder>();
  services.raster = std::make_shared<QtRasterBackend>();
  services.textLayout = std::make_shared<QtTextLayoutEngine>();
  if (QScreen* screen = QGuiApplication::primaryScreen()) services.devicePixelRatio = screen->devicePixelRatio();
  Quarry::install(services);
}

}  // namespace quill::engine
