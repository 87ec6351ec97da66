/*
 * Shows the animated title scene, or a still picture when its layers cannot be loaded, and draws
 * the glowing title and its tagline. A timer feeds elapsed time to TitleClock; an accepted tick
 * makes advance() request the area that changed, and paintEvent() reads the clock to draw it.
 * syncTicker() decides whether that timer runs, so a change to any of its conditions has to be
 * followed by a call to it. Title and tagline turn their letters into paths and pass them to
 * drawTextLayer(), which softens the shadows with blurImage().
 */
#include "components/ui/title_scene/welcome_background.h"

#include <QDebug>
#include <QEvent>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"

namespace quill::client {

// Time comes from the whole elapsed time since the start, so a refused tick loses nothing: with
// _base at 10, an elapsed 2,500,000 gives 12.5 s. A refused tick also leaves _lastTick alone, so
// the gap keeps growing until a tick passes.
bool TitleClock::onTick(std::int64_t elapsedMicros) {
  // A tick at zero elapsed time is always applied: it is the first after a start.
  if (elapsedMicros != 0 && elapsedMicros - _lastTick < kMinTickMicros) return false;
  _lastTick = elapsedMicros;
  _time = _base + static_cast<double>(elapsedMicros) / 1e6;
  return true;
}

// 800 at a ratio of 1.5 gives 1200; 1280 at a ratio of 2 would be 2560 and is held at 1536.
int stillPictureDecodeWidth(double logicalWidth, double devicePixelRatio) {
  return std::clamp(static_cast<int>(std::lround(logicalWidth * devicePixelRatio)), 1, 1536);
}

namespace {

std::string& sharedDataFolder() {
  static std::string folder;
  return folder;
}

// The dark gradient between the scene and a page's lists; it takes no input.
class BackdropVeil final : public QWidget {
 public:
  explicit BackdropVeil(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient veil(0, 0, 0, height());
    veil.setColorAt(0.0, QColor(0, 0, 0, static_cast<int>(0.72 * 255)));
    veil.setColorAt(0.5, QColor(0, 0, 0, static_cast<int>(0.55 * 255)));
    veil.setColorAt(1.0, QColor(0, 0, 0, static_cast<int>(0.82 * 255)));
    p.fillRect(rect(), veil);
  }
};

// Keeps the backdrop's layers the size of their page.
class BackdropSizer final : public QObject {
 public:
  // The page owns the sizer, but the layers are plain pointers, so they must live as long as the
  // page can be resized.
  BackdropSizer(QWidget* page, std::vector<QWidget*> layers) : QObject(page), _layers(std::move(layers)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const QRect area = static_cast<QWidget*>(watched)->rect();
      for (QWidget* layer : _layers) layer->setGeometry(area);
    }
    return false;
  }

 private:
  std::vector<QWidget*> _layers;
};

}  // namespace

// The constructor without a folder reads this once, so it must be set before such a background is
// made.
void WelcomeScreenBackground::setSharedDataFolder(std::string folder) {
  sharedDataFolder() = std::move(folder);
}

WelcomeScreenBackground::WelcomeScreenBackground(QWidget* parent)
    : WelcomeScreenBackground(sharedDataFolder(), parent) {}

WelcomeScreenBackground* addWelcomeBackdrop(QWidget* page, bool veil) {
  auto* background = new WelcomeScreenBackground(page);
  background->setObjectName(QStringLiteral("welcome-backdrop"));
  std::vector<QWidget*> layers{background};
  QWidget* shade = nullptr;
  if (veil) {
    shade = new BackdropVeil(page);
    layers.push_back(shade);
  }
  // The page may already have its final size, and then no resize event would follow to fit the
  // layers.
  for (QWidget* layer : layers) layer->setGeometry(page->rect());
  // lower() puts a widget beneath all its siblings, so the order counts: the background goes last
  // and ends up under the veil.
  if (shade != nullptr) shade->lower();
  background->lower();
  page->installEventFilter(new BackdropSizer(page, std::move(layers)));
  return background;
}

WelcomeScreenBackground::WelcomeScreenBackground(std::string dataFolder, QWidget* parent)
    : QWidget(parent), _dataFolder(std::move(dataFolder)) {
  // With this attribute Qt does not clear the widget before a paint, so paintEvent() has to cover
  // every pixel it is asked for.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _ticker.setTimerType(Qt::PreciseTimer);
  _ticker.setInterval(16);
  connect(&_ticker, &QTimer::timeout, this, [this] {
    if (_clock.onTick(_elapsed.nsecsElapsed() / 1000)) advance();
  });
  std::string error;
  _assets = TitleSceneAssets::load(_dataFolder, &error);
  if (!_assets) qDebug().noquote() << QString::fromStdString("Title scene layers failed to load: " + error);
  decodeStill();
  syncTicker();
}

WelcomeScreenBackground::~WelcomeScreenBackground() {
  _ticker.stop();
}

std::pair<double, double> WelcomeScreenBackground::alignmentForSize(QSizeF size) {
  return TitleSceneGeometry::coverAlignmentFor(size.width(), size.height());
}

void WelcomeScreenBackground::setAnimationsAllowed(bool allowed) {
  _animationsAllowed = allowed;
  syncTicker();
}

void WelcomeScreenBackground::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _hidden = false;
  syncTicker();
}

void WelcomeScreenBackground::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _hidden = true;
  syncTicker();
}

// Calling this with nothing changed has no effect, as both branches check the timer's state first.
// Without that check each resize would restart the clock.
void WelcomeScreenBackground::syncTicker() {
  const bool shouldRun = _assets != nullptr && _animationsAllowed && !_hidden;
  if (shouldRun && !_ticker.isActive()) {
    _clock.start();
    _elapsed.start();
    // Puts _lastTick at 0 to match the freshly started _elapsed, so later ticks are measured from
    // there.
    _clock.onTick(0);
    _ticker.start();
  } else if (!shouldRun && _ticker.isActive()) {
    _ticker.stop();
  }
}

void WelcomeScreenBackground::decodeStill() {
  if (_assets) return;
  const int width = stillPictureDecodeWidth(std::max(1, this->width()), devicePixelRatioF());
  // The width is noted before the read, so a failed read is not tried again until the width
  // changes.
  if (width == _decodeWidth) return;
  _decodeWidth = width;
  QImageReader reader(QString::fromStdString(_dataFolder) + "/" + assetPath);
  const QSize full = reader.size();
  if (full.isValid() && full.width() > 0) {
    reader.setScaledSize(QSize(width, std::max(1, full.height() * width / full.width())));
  }
  QImage decoded = reader.read();
  // The previous picture stays on screen when a new decode fails.
  if (!decoded.isNull()) _still = decoded;
}

void WelcomeScreenBackground::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  decodeStill();
  syncTicker();
}

// Rounds the offset down to a whole device pixel. On a 1920 x 1080 widget at ratio 1 a design unit
// is 1.5 pixels, so a shift of 10.5 is 15.75 pixels, cut to 15 and returned as 10. The clouds then
// step 10 or 11 times a second there, and the backdrop needs a redraw no more often than that.
double WelcomeScreenBackground::quantisedCloudShift(double t) const {
  const ArtRect r = TitleSceneGeometry::artRectFor(width(), height());
  const double devicePerDesign = r.width / TitleSceneGeometry::kDesignWidth * devicePixelRatioF();
  const double s = TitleSceneMotion::cloudShift(t);
  return devicePerDesign > 0 ? std::floor(s * devicePerDesign) / devicePerDesign : s;
}

void WelcomeScreenBackground::advance() {
  // Only what moves is repainted: the clouds when they crept a device pixel,
  // else the dragon, cinders, sparks and torches.
  const QSizeF area(size());
  QRect dirty = TitleScenePainter::movingBounds(area, *_assets).toAlignedRect();
  const double shift = quantisedCloudShift(_clock.seconds());
  // _shownShift stands for what is on screen, not for what the pixmap holds, so the band is
  // requested again until paintEvent() has painted all of it.
  if (shift != _shownShift) dirty |= TitleScenePainter::cloudBand(area).toAlignedRect();
  update(dirty & rect());
}

void WelcomeScreenBackground::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (_assets) {
    const double t = _clock.seconds();
    const double shift = quantisedCloudShift(t);
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    // The still layers are kept as a picture in device pixels and redrawn when size, ratio or
    // cloud offset changes. The offsets can be compared exactly, because quantisedCloudShift()
    // returns the same value for the same pixel step.
    if (_backdrop.size() != device || _backdrop.devicePixelRatio() != ratio || shift != _backdropShift) {
      _backdrop = QPixmap(device);
      _backdrop.setDevicePixelRatio(ratio);
      _backdrop.fill(Qt::black);
      QPainter bp(&_backdrop);
      TitleScenePainter::paintBackdrop(bp, QSizeF(size()), *_assets, shift);
      _backdropShift = shift;
    }
    // The clouds on screen are current only once their whole band was repainted.
    const QRect band = TitleScenePainter::cloudBand(QSizeF(size())).toAlignedRect() & rect();
    // A partial repaint, say under a button, can rebuild the pixmap with moved clouds while the
    // rest of the band still shows the old ones. Recording the shift then would stop advance()
    // from repainting that rest.
    if ((QRegion(band) - event->region()).isEmpty()) _shownShift = shift;
    p.drawPixmap(0, 0, _backdrop);
    // Repaints under the title or the buttons need only the backdrop.
    if (event->region().intersects(TitleScenePainter::movingBounds(QSizeF(size()), *_assets).toAlignedRect())) {
      TitleScenePainter::paintMoving(p, QSizeF(size()), *_assets, t);
    }
    return;
  }
  p.fillRect(rect(), QColor(0x0A, 0x08, 0x06));
  if (_still.isNull()) return;
  // Cover-fitted, placed by the scene's alignment.
  const double k =
      std::max(width() / static_cast<double>(_still.width()), height() / static_cast<double>(_still.height()));
  const double w = _still.width() * k;
  const double h = _still.height() * k;
  const auto [ax, ay] = alignmentForSize(QSizeF(size()));
  // An alignment of -1 lines up the left edges and 1 the right edges. With 560 pixels too many and
  // an alignment of 0.8, x is -560 * 0.9 = -504, the same place artRectFor() gives the scene.
  const double x = (width() - w) * (ax + 1) / 2;
  const double y = (height() - h) * (ay + 1) / 2;
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRectF(x, y, w, h), _still);
}

// Blurs in place, each box blur split into a pass along the rows and one along the columns. The
// premultiplied format matters: averaging plain colours would let fully transparent pixels tint
// the soft edges.
void blurImage(QImage& image, double sigma) {
  if (sigma <= 0.3 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // Three box blurs of this radius approximate the Gaussian.
  const int radius = std::max(1, static_cast<int>(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
  const int w = image.width();
  const int h = image.height();
  std::vector<int> line;
  auto pass = [&](bool horizontal) {
    const int count = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    line.resize(static_cast<std::size_t>(count) * 4);
    // One detach, then plain pointers: scanLine() on a mutable image checks
    // for sharing on every call, which made the title's first frames cost
    // most of a core.
    auto* const base = reinterpret_cast<QRgb*>(image.bits());
    const std::ptrdiff_t stride = image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(QRgb));
    const std::ptrdiff_t step = horizontal ? 1 : stride;
    for (int l = 0; l < lines; ++l) {
      QRgb* const first = horizontal ? base + l * stride : base + l;
      auto pixel = [&](int i) -> QRgb& { return first[i * step]; };
      // The line is copied out first, because pixels are overwritten while later windows still
      // need their old values.
      for (int i = 0; i < count; ++i) {
        const QRgb v = pixel(i);
        line[4 * i] = qAlpha(v);
        line[4 * i + 1] = qRed(v);
        line[4 * i + 2] = qGreen(v);
        line[4 * i + 3] = qBlue(v);
      }
      int sums[4] = {0, 0, 0, 0};
      const int window = 2 * radius + 1;
      // The sums slide: each step adds the pixel that enters the window and takes off the one that
      // leaves, so the cost per pixel does not grow with the radius. The steps before 0 fill the
      // window for the first pixel. Pixels beyond the ends count as zero while the divisor stays
      // the full window, so the picture fades towards the image's edges.
      for (int i = -radius - 1; i < count; ++i) {
        const int in = i + radius;
        const int out = i - radius - 1;
        for (int c = 0; c < 4; ++c) {
          if (in < count && in >= 0) sums[c] += line[4 * in + c];
          if (out >= 0) sums[c] -= line[4 * out + c];
        }
        if (i >= 0) pixel(i) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

namespace {

// Letter spacing pulls apart the marks that Thai, Devanagari and the CJK
// scripts stack on their letters; those scripts are set without it.
double spacingFor(const QString& text, double spacing) {
  // One such character drops the spacing for the whole text. Cyrillic, which begins at 0x0400,
  // lies below the limit and keeps it.
  for (QChar c : text) {
    if (c.unicode() >= 0x0900) return 0;
  }
  return spacing;
}

// Flutter-style blur radius to a Gaussian sigma.
double sigmaOf(double blurRadius) {
  return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

QColor argb(unsigned value, double opacity) {
  QColor c((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

struct Shadow {
  QColor color;
  QPointF offset;
  double blur;
};

// Draws `path` filled with `fill` (none for transparent letters) and its shadows below.
void drawTextLayer(QPainter& p, const QPainterPath& path, QSize canvas, const QColor* fill,
                   const std::vector<Shadow>& shadows, QPointF shift) {
  for (const Shadow& s : shadows) {
    QImage layer(canvas, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      // The inner block ends this painter before blurImage() changes the image it draws on.
      QPainter lp(&layer);
      lp.setRenderHint(QPainter::Antialiasing);
      lp.translate(shift + s.offset);
      lp.fillPath(path, s.color);
    }
    blurImage(layer, sigmaOf(s.blur));
    p.drawImage(0, 0, layer);
  }
  if (fill != nullptr) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(shift);
    p.fillPath(path, *fill);
    p.restore();
  }
}

}  // namespace

QuillmoorTitle::QuillmoorTitle(double fontSize, double letterSpacing, bool animateGlow, QWidget* parent)
    : QWidget(parent), _fontSize(fontSize), _letterSpacing(letterSpacing), _animate(animateGlow), _scope([this] {
        _cache.clear();
        updateGeometry();
        update();
      }) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(QStringLiteral("QUILLMOOR"));
  if (_animate) {
    _glowClock.start();
    _glowTimer.setInterval(33);
    // The glow is drawn in 33 steps; the title repaints only when the step changes.
    connect(&_glowTimer, &QTimer::timeout, this, [this] {
      if (glowLevel() != _shownLevel) update();
    });
    _glowTimer.start();
  }
}

void QuillmoorTitle::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The timer may still be running from the constructor. hideEvent() does not stop _glowClock, so
  // after a pause the glow resumes where it would have been by then.
  if (_animate && !_glowTimer.isActive()) _glowTimer.start();
}

void QuillmoorTitle::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _glowTimer.stop();
}

QString QuillmoorTitle::shownText() const {
  return L10n::render(QStringLiteral("QUILLMOOR"));
}

double QuillmoorTitle::glow() const {
  if (!_animate || !_glowClock.isValid()) return 0.72;
  // 3200 ms forward, then back, eased in and out.
  const double period = 3.2;
  // t runs from 0 to 2 over 6.4 s, and linear folds the second half back. At 0.8 s linear is 0.25
  // and the eased result is 0.0625.
  const double t = std::fmod(_glowClock.elapsed() / 1000.0, 2 * period) / period;
  const double linear = t <= 1 ? t : 2 - t;
  return linear < 0.5 ? 4 * linear * linear * linear : 1 - std::pow(-2 * linear + 2, 3) / 2;
}

int QuillmoorTitle::glowLevel() const {
  return static_cast<int>(std::lround(glow() * 32));
}

QFont QuillmoorTitle::layerFont(int weight) const {
  QFont font = theme::interfaceFont(_fontSize, weight);
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacingFor(shownText(), _letterSpacing));
  return font;
}

QSize QuillmoorTitle::sizeHint() const {
  const QFontMetricsF metrics(layerFont(700));
  // Leaves room for the glow around the letters: a font size of 50 gives a margin of 30 and a
  // height of 46 + 60 = 106.
  const double margin = _fontSize * 0.6;
  return QSize(static_cast<int>(metrics.horizontalAdvance(shownText()) + 2 * margin),
               static_cast<int>(_fontSize * 0.92 + 2 * margin));
}

// The canvas is sizeHint(), not the widget's size, so a cached image stays usable when the widget
// is resized. The layers go on from the bottom up: glow, drop, rim, face, highlight. Only the glow
// depends on g.
QImage QuillmoorTitle::render(double g) const {
  const QSize canvas = sizeHint();
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  const QString text = shownText();
  auto pathFor = [&](int weight) {
    const QFont font = layerFont(weight);
    const QFontMetricsF metrics(font);
    QPainterPath path;
    const double x = (canvas.width() - metrics.horizontalAdvance(text)) / 2;
    // Centres the span from ascent to descent: with a canvas of 100, an ascent of 40 and a descent
    // of 10 the baseline is 65 and the span covers 25 to 75.
    const double baseline = (canvas.height() + metrics.ascent() - metrics.descent()) / 2;
    path.addText(QPointF(x, baseline), font, text);
    return path;
  };
  const QPainterPath bold = pathFor(700);
  const QPainterPath semi = pathFor(600);
  const double c = glowShadowAt(g).opacity;
  const double b = glowShadowAt(g).blur;
  drawTextLayer(p, bold, canvas, nullptr,
                {{argb(0xFF5C28, c), {}, b},
                 {argb(0xFF8F3A, 0.85 * c), {}, 1.2 * b},
                 {argb(0xD4A84B, 0.4 * c), {}, 1.45 * b},
                 {argb(0x6A5838, 0.18 + 0.08 * g), {}, 1.75 * b}},
                {});
  const QColor drop = argb(0x120E0B, 1);
  drawTextLayer(p, bold, canvas, &drop, {}, QPointF(0.032 * _fontSize, 0.048 * _fontSize));
  const QColor rim = argb(0x9E4A1E, 1);
  drawTextLayer(p, bold, canvas, &rim, {{QColor(0, 0, 0, 0xCC), {0, 3}, 0}}, {});
  const QColor face = argb(0xFFB04A, 1);
  drawTextLayer(p, bold, canvas, &face, {{argb(0xFF5C28, 0.35), {}, 4}, {argb(0xFFD080, 0.45), {}, 1}}, {});
  const QColor highlight = argb(0xFFE0B8, 0.42);
  drawTextLayer(p, semi, canvas, &highlight, {}, QPointF(-0.012 * _fontSize, -0.018 * _fontSize));
  return image;
}

void QuillmoorTitle::paintEvent(QPaintEvent*) {
  if (_cacheRevision != L10n::revision()) {
    _cache.clear();
    _cacheRevision = L10n::revision();
  }
  const int level = glowLevel();
  _shownLevel = level;
  auto it = _cache.find(level);
  // Rendering from the level instead of glow() makes an image depend on its key and not on the
  // moment it was first needed. Levels run from 0 to 32, which caps the cache at 33 images.
  if (it == _cache.end()) it = _cache.emplace(level, render(level / 32.0)).first;
  const QImage& image = it->second;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scaled down to fit, never up.
  const double k =
      std::min({1.0, width() / static_cast<double>(image.width()), height() / static_cast<double>(image.height())});
  const QSizeF shown(image.width() * k, image.height() * k);
  p.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), image);
}

QuillmoorTitleTagline::QuillmoorTitleTagline(QWidget* parent)
    : QWidget(parent), _scope([this] {
        updateGeometry();
        update();
      }) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QString QuillmoorTitleTagline::shownText() const {
  return L10n::render(QString::fromUtf8(kText));
}

namespace {
QFont taglineFont(const QString& text) {
  QFont font = theme::interfaceFont(13, 400);
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacingFor(text, 3.2));
  return font;
}
}  // namespace

QSize QuillmoorTitleTagline::sizeHint() const {
  const QFontMetricsF metrics(taglineFont(shownText()));
  // Leaves 20 on each side and 12 above and below for the shadow, whose layer ends at the widget's
  // edge.
  return QSize(static_cast<int>(metrics.horizontalAdvance(shownText()) + 40), static_cast<int>(metrics.height() + 24));
}

// Nothing is cached here, so the shadow is blurred anew on each paint; unlike the title, the text
// is not scaled down to fit.
void QuillmoorTitleTagline::paintEvent(QPaintEvent*) {
  const QString text = shownText();
  const QFont font = taglineFont(text);
  const QFontMetricsF metrics(font);
  QPainterPath path;
  const double x = (width() - metrics.horizontalAdvance(text)) / 2;
  const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  path.addText(QPointF(x, baseline), font, text);
  QPainter p(this);
  const QColor fill = argb(0xE8A060, 0.95);
  drawTextLayer(p, path, size(), &fill, {{argb(0xFF6B35, 0.32), {}, 12}}, {});
}

}  // namespace quill::client
