#include "components/game/effects/floating_text_painter.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/l10n/l10n.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

QColor qcolor(std::uint32_t argb, double alpha = 1) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
  return c;
}

QColor mixed(std::uint32_t argb, std::uint32_t toward, double share) {
  const QColor a = QColor::fromRgba(argb);
  const QColor b = QColor::fromRgba(toward);
  const auto m = [share](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * share)); };
  return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()), a.alpha());
}

QFont fontFor(const char* family, double pixels, bool italic) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  font.setWeight(QFont::Bold);
  font.setItalic(italic);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.35 * FloatingTextSprites::kScale);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QPainterPath strokeOf(const QPainterPath& path, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setCapStyle(Qt::RoundCap);
  return stroker.createStroke(path);
}

struct Laid {
  QPainterPath path;
  QRectF box;  // the text's box in picture pixels
  QSize size;
};

// Lays `text` out as a path with `pad` picture pixels of room on every side.
// The font is laid out at the scaled pictures' size whatever the picture's
// scale, then scaled to it: a font takes whole pixel sizes only, and a text
// laid out at a smaller one would come out up to a twentieth larger.
Laid layPath(const QString& text, const QFont& font, double pad, double scale) {
  QPainterPath raw;
  raw.addText(0, 0, font, text);
  if (scale != FloatingTextSprites::kScale) {
    raw = QTransform::fromScale(scale / FloatingTextSprites::kScale, scale / FloatingTextSprites::kScale).map(raw);
  }
  const QRectF bounds = raw.boundingRect();
  Laid laid;
  laid.path = raw.translated(pad - bounds.left(), pad - bounds.top());
  laid.box = QRectF(pad, pad, bounds.width(), bounds.height());
  laid.size = QSize(static_cast<int>(std::ceil(bounds.width() + 2 * pad)),
                    static_cast<int>(std::ceil(bounds.height() + 2 * pad)));
  return laid;
}

// A damage number's letters, each laid out and stroked once for its size
// and scale: a number's outline is the union of its letters' outlines (a
// text's stroke is the strokes of its letters together), so a number never
// seen before costs fills, not a text layout and strokes of its curves.
struct NumberLetter {
  quint32 glyph = 0;
  QPainterPath shape;    // at the picture's scale, its origin on the baseline
  QPainterPath outline;  // the shape's stroke at the outline's width, as one clean outline
  QPainterPath glow;     // the same at the crit glow's width (crits only)
};

class NumberLetters {
 public:
  using Placed = std::vector<std::pair<const NumberLetter*, double>>;
  // The letters of `text` and where each begins along the baseline, laid
  // out as the font lays them; none where a letter is not one of a
  // number's or the font lacks it.
  const Placed* lay(const QString& text, bool crit, double scale) {
    Placed& out = _placed;
    out.clear();
    Face& face = faceFor(crit, scale);
    if (!face.font.isValid()) return nullptr;
    _glyphs.clear();
    for (const QChar ch : text) {
      if (!ch.isDigit() && ch != u'+' && ch != u'-') return nullptr;
      const auto found = face.letters.find(ch.unicode());
      if (found != face.letters.end()) {
        _glyphs.push_back(found->second.glyph);
        continue;
      }
      const QList<quint32> glyph = face.font.glyphIndexesForString(QString(ch));
      if (glyph.size() != 1 || glyph.front() == 0) return nullptr;
      _glyphs.push_back(glyph.front());
      NumberLetter letter;
      letter.glyph = glyph.front();
      const double k = scale / FloatingTextSprites::kScale;
      letter.shape = QTransform::fromScale(k, k).map(face.font.pathForGlyph(glyph.front()));
      letter.outline = strokeOf(letter.shape, 0.26 * face.size).simplified();
      if (crit) letter.glow = strokeOf(letter.shape, 0.52 * face.size).simplified();
      face.letters.emplace(ch.unicode(), std::move(letter));
    }
    // The layout's own steps: each advance in 64ths of a pixel, kerned,
    // and the letter spacing cut to 64ths.
    const QList<QPointF> advances = face.font.advancesForGlyphIndexes(_glyphs, QRawFont::KernedAdvances);
    const double spacing = std::floor(0.35 * FloatingTextSprites::kScale * 64) / 64;
    const double k = scale / FloatingTextSprites::kScale;
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      out.emplace_back(&face.letters.at(text[i].unicode()), x * k);
      x += std::round(advances[i].x() * 64) / 64 + spacing;
    }
    return &out;
  }

 private:
  struct Face {
    QRawFont font;
    double size = 0;  // the text's size in picture pixels
    std::unordered_map<char16_t, NumberLetter> letters;
  };
  Face& faceFor(bool crit, double scale) {
    const auto key = std::make_pair(crit, scale);
    for (auto& [k, face] : _faces) {
      if (k == key) return *face;
    }
    auto face = std::make_unique<Face>();
    const double size = crit ? FloatingTextSprites::kDamageSize * FloatingTextSprites::kCritFactor
                             : FloatingTextSprites::kDamageSize;
    face->font = QRawFont::fromFont(fontFor(kDamageNumbersFamily, size * FloatingTextSprites::kScale, true));
    face->size = size * scale;
    // A zoom changed over and over makes a face a scale; the few kept are
    // the latest.
    if (_faces.size() >= 8) _faces.erase(_faces.begin());
    _faces.emplace_back(key, std::move(face));
    return *_faces.back().second;
  }
  std::vector<std::pair<std::pair<bool, double>, std::unique_ptr<Face>>> _faces;
  QList<quint32> _glyphs;
  Placed _placed;
};

NumberLetters& numberLetters() {
  static NumberLetters letters;
  return letters;
}

// The smallest rectangle holding every pixel of the picture that is not clear.
QRect inkedPart(const QImage& image) {
  int left = image.width();
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    int x = 0;
    while (x < image.width() && line[x] == 0) ++x;
    if (x == image.width()) continue;
    int last = image.width() - 1;
    while (line[last] == 0) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

FloatingTextSprites::Sprite spriteOf(QImage image, double scale) {
  FloatingTextSprites::Sprite s;
  s.width = image.width() / scale;
  s.height = image.height() / scale;
  s.inked = inkedPart(image);
  s.image = std::make_shared<engine::QtImage>(std::move(image));
  return s;
}

QImage blank(QSize size) {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void drawSprite(engine::Canvas& canvas, const FloatingTextSprites::Sprite& sprite, engine::Vector2 centre,
                double alpha) {
  if (sprite.image == nullptr || alpha <= 0) return;
  engine::Paint paint;
  paint.color = engine::Color::white().withAlpha(std::min(1.0, alpha));
  paint.filterQuality = engine::FilterQuality::medium;
  canvas.drawImageRect(*sprite.image, sprite.image->getBoundingRect(),
                       engine::Rect::fromLTWH(centre.x - sprite.width / 2, centre.y - sprite.height / 2, sprite.width,
                                              sprite.height),
                       paint);
}

// Where the canvas only moves and scales alike both ways, its texts are
// painted at its pixels' scale and copied onto them.
struct DevicePictures {
  engine::QPainterCanvas* canvas = nullptr;
  double scale = FloatingTextSprites::kScale;
};

DevicePictures devicePicturesOf(engine::Canvas& canvas) {
  auto* qt = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (qt == nullptr) return {};
  const std::optional<engine::Affine> t = qt->deviceTransform();
  if (!t || t->m1 != 0 || t->m4 != 0 || !(t->m0 > 0) || std::abs(t->m0 - t->m5) > 1e-9 * t->m0) return {};
  const std::optional<double> scale = FloatingTextSprites::pictureScaleFor(t->m0);
  if (!scale) return {};
  return {qt, *scale};
}

void drawOnPixels(const DevicePictures& device, engine::Canvas& canvas, const FloatingTextSprites::Sprite& sprite,
                  engine::Vector2 centre, double alpha) {
  if (device.canvas == nullptr) {
    drawSprite(canvas, sprite, centre, alpha);
    return;
  }
  if (sprite.image == nullptr || alpha <= 0) return;
  engine::Paint paint;
  paint.color = engine::Color::white().withAlpha(std::min(1.0, alpha));
  device.canvas->drawImageOnDevicePixels(
      *sprite.image, engine::Vector2(centre.x - sprite.width / 2, centre.y - sprite.height / 2), paint, sprite.inked);
}

}  // namespace

namespace {

// A number in a picture's key, its shortest exact digits: the key is made
// for every text every frame, and the library's formatted print cost more
// than the look-up it keys.
template <typename Number>
void appendKeyPart(std::string& key, Number v) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), v);
  key.append(digits.data(), error == std::errc() ? end : digits.data());
}

}  // namespace

FloatingTextSprites& FloatingTextSprites::shared() {
  static FloatingTextSprites sprites;
  return sprites;
}

std::optional<double> FloatingTextSprites::pictureScaleFor(double deviceScale) {
  // In 32nds: a zoom the player sets anywhere makes few scales, and the
  // text drawn is within a sixtieth of a pixel a letter of its size.
  if (!(deviceScale >= 0.5) || !(deviceScale <= 16)) return std::nullopt;
  return std::round(deviceScale * 32) / 32;
}

const FloatingTextSprites::Sprite& FloatingTextSprites::found(Kept& kept) {
  kept.used = ++_uses;
  return kept.sprite;
}

namespace {

// The half of a full cache used longest ago goes; the texts on screen were used last.
template <typename Cache>
void dropHalfUsedLongestAgo(Cache& cache) {
  std::vector<std::uint64_t> uses;
  uses.reserve(cache.size());
  for (const auto& [k, kept] : cache) uses.push_back(kept.used);
  const auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
  std::nth_element(uses.begin(), middle, uses.end());
  const std::uint64_t cut = *middle;
  std::erase_if(cache, [cut](const auto& entry) { return entry.second.used <= cut; });
}

QLinearGradient letterFill(std::uint32_t color, const QRectF& box) {
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, mixed(color, 0xFFFFFFFF, 0.25));
  fill.setColorAt(0.5, qcolor(color | 0xFF000000));
  fill.setColorAt(1, mixed(color, 0xFF000000, 0.20));
  return fill;
}

}  // namespace

void FloatingTextSprites::keepUncoloured(std::string key, Uncoloured uncoloured) {
  if (_uncoloured.size() >= kMaxUncoloured) dropHalfUsedLongestAgo(_uncoloured);
  uncoloured.used = ++_uses;
  _uncoloured.insert_or_assign(std::move(key), std::move(uncoloured));
}

const FloatingTextSprites::Sprite& FloatingTextSprites::remember(std::string key, Sprite sprite) {
  if (_sprites.size() >= kMaxSprites) dropHalfUsedLongestAgo(_sprites);
  ++_painted;
  Kept& kept = _sprites.insert_or_assign(std::move(key), Kept{std::move(sprite), 0}).first->second;
  return found(kept);
}

const FloatingTextSprites::Sprite& FloatingTextSprites::damage(const DamageAnimation& number, double scale) {
  const std::string text = number.text();
  std::string key = "d";
  appendKeyPart(key, number.color);
  key += number.crit ? 'c' : 'n';
  appendKeyPart(key, scale);
  key += ':';
  key += text;
  if (const auto it = _sprites.find(key); it != _sprites.end()) return found(it->second);
  // The same letters in another colour: their fill over the kept picture
  // of the rest, as the painter lays it over the rest just painted.
  std::string uncolouredKey(1, number.crit ? 'c' : 'n');
  appendKeyPart(uncolouredKey, scale);
  uncolouredKey += ':';
  uncolouredKey += text;
  if (const auto it = _uncoloured.find(uncolouredKey); it != _uncoloured.end()) {
    it->second.used = ++_uses;
    QImage image = it->second.picture.copy();
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.fillPath(it->second.letters, letterFill(number.color, it->second.box));
    }
    return remember(std::move(key), spriteOf(std::move(image), scale));
  }

  const double s = (number.crit ? kDamageSize * kCritFactor : kDamageSize) * scale;
  const double pad = 0.9 * s;  // room for the glow's blur and the shadow's offset on every side
  const QString letters = QString::fromStdString(text);
  Laid laid;
  QPainterPath outline;
  QPainterPath glowShape;
  if (const NumberLetters::Placed* placed = numberLetters().lay(letters, number.crit, scale)) {
    for (const auto& [letter, x] : *placed) laid.path.addPath(letter->shape.translated(x, 0));
    const QRectF bounds = laid.path.boundingRect();
    const QPointF shift(pad - bounds.left(), pad - bounds.top());
    laid.path.translate(shift);
    laid.box = QRectF(pad, pad, bounds.width(), bounds.height());
    laid.size = QSize(static_cast<int>(std::ceil(bounds.width() + 2 * pad)),
                      static_cast<int>(std::ceil(bounds.height() + 2 * pad)));
    for (const auto& [letter, x] : *placed) {
      outline.addPath(letter->outline.translated(x + shift.x(), shift.y()));
      if (number.crit) glowShape.addPath(letter->glow.translated(x + shift.x(), shift.y()));
    }
  } else {
    laid = layPath(letters,
                   fontFor(kDamageNumbersFamily, (number.crit ? kDamageSize * kCritFactor : kDamageSize) * kScale, true),
                   pad, scale);
    outline = strokeOf(laid.path, 0.26 * s);
    if (number.crit) glowShape = strokeOf(laid.path, 0.52 * s);
  }
  outline.setFillRule(Qt::WindingFill);
  glowShape.setFillRule(Qt::WindingFill);
  // The shadow and the glow each lie alone on a clear picture: filled
  // opaque and then faded to their alpha, they are the same pixels as a
  // see-through fill, which the painter would blend on its thread pool.
  QImage image = blank(laid.size);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline.translated(0.04 * s, 0.09 * s), QColor(0, 0, 0));
    fadeTo(image, qcolor(0xFF000000, 0.45).alpha());
    if (number.crit) {
      QImage glow = blank(laid.size);
      {
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        g.fillPath(glowShape, qcolor(kCritGlowArgb));
      }
      fadeTo(glow, qcolor(kCritGlowArgb, 0.8).alpha());
      boxBlur(glow, std::max(1, static_cast<int>(std::lround(0.25 * s))));
      p.drawImage(0, 0, glow);
    }
    p.fillPath(outline, QColor(0, 0, 0));
    keepUncoloured(std::move(uncolouredKey), Uncoloured{image.copy(), laid.path, laid.box});
    p.fillPath(laid.path, letterFill(number.color, laid.box));
  }
  return remember(std::move(key), spriteOf(std::move(image), scale));
}

const FloatingTextSprites::Sprite& FloatingTextSprites::heroText(const std::string& text,
                                                                   const CurrencyPickupHudColors& colors,
                                                                   double size, double scale) {
  std::string key = "h";
  for (const double part : {static_cast<double>(colors.outline.argb()), static_cast<double>(colors.highlight.argb()),
                            static_cast<double>(colors.fill.argb()), size, scale}) {
    appendKeyPart(key, part);
    key += ':';
  }
  key += text;
  if (const auto it = _sprites.find(key); it != _sprites.end()) return found(it->second);
  const double half = 0.5 * scale;
  const Laid laid = layPath(QString::fromStdString(text), fontFor(kHeroTextFamily, size * kScale, false), 2 * half, scale);
  QImage image = blank(laid.size);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QPointF off : {QPointF(-half, 0), QPointF(half, 0), QPointF(0, -half), QPointF(0, half)}) {
      p.fillPath(laid.path.translated(off), qcolor(colors.outline.argb()));
    }
    p.fillPath(laid.path.translated(0, half), qcolor(colors.highlight.argb(), 0.5));
    p.fillPath(laid.path, qcolor(colors.fill.argb()));
  }
  return remember(std::move(key), spriteOf(std::move(image), scale));
}

namespace {

#if defined(__GNUC__) && defined(__x86_64__)
#define QUILL_BLUR_LANES 1
// The same blur with a pixel's four channels side by side in one register:
// the sums in 32-bit lanes, and each mean a product with the count's
// reciprocal, cut to its whole part. The half added first keeps a sum that
// the count divides exactly clear of the product's rounding: a box's sums
// are below 2^16, so the product is off by under 2^-14 and the nearest
// quotient that would round otherwise lies a 514th away.
__attribute__((target("sse4.1"))) inline __m128i lanesOf(std::uint32_t px) {
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(px)));
}

__attribute__((target("sse4.1"))) inline std::uint32_t meanOf(__m128i sum, float reciprocal) {
  const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(0.5F)), _mm_set1_ps(reciprocal));
  __m128i whole = _mm_cvttps_epi32(q);
  whole = _mm_packus_epi32(whole, whole);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(whole, whole)));
}

// A row's pixels added to the columns' sums, or taken from them.
__attribute__((target("sse4.1"))) void takeRow(std::vector<std::array<std::int32_t, 4>>::iterator columns,
                                               const std::uint32_t* row, int w, bool entering) {
  for (int x = 0; x < w; ++x) {
    auto* at = reinterpret_cast<__m128i*>(columns[x].data());
    const __m128i s = _mm_loadu_si128(at);
    const __m128i px = lanesOf(row[x]);
    _mm_storeu_si128(at, entering ? _mm_add_epi32(s, px) : _mm_sub_epi32(s, px));
  }
}

__attribute__((target("sse4.1"))) void boxBlurInLanes(QImage& image, int radius) {
  const int w = image.width();
  const int h = image.height();
  auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
  const std::ptrdiff_t stride = image.bytesPerLine() / 4;
  // Only the pixels within a box's reach of the ink can change: a glow's
  // picture is mostly the clear margin kept for its spread, whose means
  // are none until the ink's spread reaches them. The ink's bounds grow
  // by the radius with each pass along their way.
  int left = w;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = bits + y * stride;
    int x = 0;
    while (x < w && row[x] == 0) ++x;
    if (x == w) continue;
    int last = w - 1;
    while (row[last] == 0) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return;
  std::vector<float> reciprocal(static_cast<std::size_t>(2 * radius + 2));
  for (std::size_t n = 1; n < reciprocal.size(); ++n) reciprocal[n] = 1.0F / static_cast<float>(n);
  // Clear where no ink has been copied yet; the bounds only grow, so what
  // lies outside them here is clear in the picture too.
  std::vector<std::uint32_t> from(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const auto copyInk = [&] {
    for (int y = top; y <= bottom; ++y) {
      std::copy_n(bits + y * stride + left, right - left + 1, from.begin() + static_cast<std::ptrdiff_t>(y) * w + left);
    }
  };
  // Every column's sums side by side, so the pass down reads the rows in
  // the order they lie.
  std::vector<std::array<std::int32_t, 4>> columns(static_cast<std::size_t>(w));
  for (int round = 0; round < 3; ++round) {
    copyInk();
    const int from0 = std::max(0, left - radius);
    const int to0 = std::min(w - 1, right + radius);
    for (int y = top; y <= bottom; ++y) {
      const std::uint32_t* in = from.data() + static_cast<std::ptrdiff_t>(y) * w;
      std::uint32_t* out = bits + y * stride;
      __m128i sum = _mm_setzero_si128();
      for (int k = std::max(0, from0 - radius); k <= std::min(w - 1, from0 + radius); ++k) {
        sum = _mm_add_epi32(sum, lanesOf(in[k]));
      }
      for (int x = from0; x <= to0; ++x) {
        const int n = std::min(w - 1, x + radius) - std::max(0, x - radius) + 1;
        out[x] = meanOf(sum, reciprocal[static_cast<std::size_t>(n)]);
        if (x + radius + 1 < w) sum = _mm_add_epi32(sum, lanesOf(in[x + radius + 1]));
        if (x - radius >= 0) sum = _mm_sub_epi32(sum, lanesOf(in[x - radius]));
      }
    }
    left = from0;
    right = to0;
    copyInk();
    const int width = right - left + 1;
    std::fill(columns.begin() + left, columns.begin() + left + width, std::array<std::int32_t, 4>{});
    const auto take = [&](int y, bool entering) {
      if (y < top || y > bottom) return;
      std::vector<std::array<std::int32_t, 4>>::iterator at = columns.begin() + left;
      takeRow(at, from.data() + static_cast<std::ptrdiff_t>(y) * w + left, width, entering);
    };
    const int first = std::max(0, top - radius);
    const int last = std::min(h - 1, bottom + radius);
    for (int k = std::max(0, first - radius); k <= std::min(h - 1, first + radius); ++k) take(k, true);
    for (int y = first; y <= last; ++y) {
      const int n = std::min(h - 1, y + radius) - std::max(0, y - radius) + 1;
      const float r = reciprocal[static_cast<std::size_t>(n)];
      std::uint32_t* out = bits + y * stride;
      for (int x = left; x <= right; ++x) {
        out[x] =
            meanOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[static_cast<std::size_t>(x)].data())), r);
      }
      if (y + radius + 1 < h) take(y + radius + 1, true);
      if (y - radius >= 0) take(y - radius, false);
    }
    top = first;
    bottom = last;
  }
}
#endif

}  // namespace

void fadeTo(QImage& image, int alpha) {
  const auto a = static_cast<std::uint32_t>(std::clamp(alpha, 0, 255));
  for (int y = 0; y < image.height(); ++y) {
    auto* px = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    int x = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    // Four pixels at a time in 16-bit lanes, the same sums; the clear ones
    // (most of a text's picture) are left as they are, which the sums
    // would leave them.
    const __m128i mask = _mm_set1_epi32(0x00FF00FF);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i by = _mm_set1_epi16(static_cast<short>(a));
    for (; x + 4 <= image.width(); x += 4) {
      auto* at = reinterpret_cast<__m128i*>(px + x);
      const __m128i d = _mm_loadu_si128(at);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128())) == 0xFFFF) continue;
      __m128i lo = _mm_mullo_epi16(_mm_and_si128(d, mask), by);
      __m128i hi = _mm_mullo_epi16(_mm_srli_epi16(d, 8), by);
      lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
      hi = _mm_andnot_si128(mask, _mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half));
      _mm_storeu_si128(at, _mm_or_si128(lo, hi));
    }
#endif
    for (; x < image.width(); ++x) {
      // The painter's own product of a premultiplied pixel and an alpha.
      std::uint32_t t = (px[x] & 0xFF00FF) * a;
      t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
      std::uint32_t u = ((px[x] >> 8) & 0xFF00FF) * a;
      u = (u + ((u >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
      px[x] = t | u;
    }
  }
}

void boxBlur(QImage& image, int radius) {
  if (radius < 1 || image.isNull() || image.depth() != 32) return;
#if defined(QUILL_BLUR_LANES)
  // Past this a box's sums could reach 2^16, where the products would
  // need a closer look.
  static const bool lanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  if (lanes && radius <= 120) {
    boxBlurInLanes(image, radius);
    return;
  }
#endif
  const int w = image.width();
  const int h = image.height();
  auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
  const std::ptrdiff_t stride = image.bytesPerLine() / 4;
  // A whole box's sums divided once for every sum it can reach.
  const int full = 2 * radius + 1;
  std::vector<std::uint8_t> quotient(static_cast<std::size_t>(255 * full + 1));
  for (std::size_t v = 0; v < quotient.size(); ++v) quotient[v] = static_cast<std::uint8_t>(static_cast<int>(v) / full);
  // A pixel's four channels two to a word, 32 bits each (the first and
  // third in one, the second and fourth in the other): a box's sums then
  // take two additions a pixel, not four, and no channel's sum reaches
  // its neighbour's.
  const auto even = [](std::uint32_t px) {
    return static_cast<std::uint64_t>(px & 0xFFu) | (static_cast<std::uint64_t>((px >> 16) & 0xFFu) << 32);
  };
  const auto odd = [](std::uint32_t px) {
    return static_cast<std::uint64_t>((px >> 8) & 0xFFu) | (static_cast<std::uint64_t>(px >> 24) << 32);
  };
  const auto mean = [&](std::uint64_t e, std::uint64_t o, int n) {
    const auto c0 = static_cast<std::uint32_t>(e);
    const auto c1 = static_cast<std::uint32_t>(o);
    const auto c2 = static_cast<std::uint32_t>(e >> 32);
    const auto c3 = static_cast<std::uint32_t>(o >> 32);
    if (n == full) {
      return static_cast<std::uint32_t>(quotient[c0]) | static_cast<std::uint32_t>(quotient[c1]) << 8 |
             static_cast<std::uint32_t>(quotient[c2]) << 16 | static_cast<std::uint32_t>(quotient[c3]) << 24;
    }
    const auto k = static_cast<std::uint32_t>(n);
    return c0 / k | (c1 / k) << 8 | (c2 / k) << 16 | (c3 / k) << 24;
  };
  // Each pixel takes the mean of the box about it (cut at the picture's
  // edges): a running sum along the line, the pixel entering the box added
  // and the one leaving it taken away. The picture as it stood before a
  // pass is read from a copy.
  std::vector<std::uint32_t> from(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const auto copy = [&] {
    for (int y = 0; y < h; ++y) std::copy_n(bits + y * stride, w, from.begin() + static_cast<std::ptrdiff_t>(y) * w);
  };
  const auto across = [&] {
    copy();
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* in = from.data() + static_cast<std::ptrdiff_t>(y) * w;
      std::uint32_t* out = bits + y * stride;
      std::uint64_t e = 0;
      std::uint64_t o = 0;
      for (int k = 0; k <= std::min(w - 1, radius); ++k) {
        e += even(in[k]);
        o += odd(in[k]);
      }
      for (int x = 0; x < w; ++x) {
        out[x] = mean(e, o, std::min(w - 1, x + radius) - std::max(0, x - radius) + 1);
        if (x + radius + 1 < w) {
          e += even(in[x + radius + 1]);
          o += odd(in[x + radius + 1]);
        }
        if (x - radius >= 0) {
          e -= even(in[x - radius]);
          o -= odd(in[x - radius]);
        }
      }
    }
  };
  // Down the columns a row at a time, every column's sums side by side, so
  // the pass reads the rows in the order they lie.
  std::vector<std::uint64_t> evens(static_cast<std::size_t>(w));
  std::vector<std::uint64_t> odds(static_cast<std::size_t>(w));
  const auto down = [&] {
    copy();
    std::fill(evens.begin(), evens.end(), 0);
    std::fill(odds.begin(), odds.end(), 0);
    const auto addRow = [&](int y, bool in) {
      const std::uint32_t* row = from.data() + static_cast<std::ptrdiff_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const auto i = static_cast<std::size_t>(x);
        if (in) {
          evens[i] += even(row[x]);
          odds[i] += odd(row[x]);
        } else {
          evens[i] -= even(row[x]);
          odds[i] -= odd(row[x]);
        }
      }
    };
    for (int k = 0; k <= std::min(h - 1, radius); ++k) addRow(k, true);
    for (int y = 0; y < h; ++y) {
      const int n = std::min(h - 1, y + radius) - std::max(0, y - radius) + 1;
      std::uint32_t* out = bits + y * stride;
      for (int x = 0; x < w; ++x) {
        out[x] = mean(evens[static_cast<std::size_t>(x)], odds[static_cast<std::size_t>(x)], n);
      }
      if (y + radius + 1 < h) addRow(y + radius + 1, true);
      if (y - radius >= 0) addRow(y - radius, false);
    }
  };
  for (int i = 0; i < 3; ++i) {
    across();
    down();
  }
}

void renderDamageAnimations(engine::Canvas& canvas, const DamageNumbers& list) {
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  const DevicePictures device = devicePicturesOf(canvas);
  for (const DamageAnimation& n : list.numbers()) {
    if (n.opacity <= 0) continue;
    drawOnPixels(device, canvas, sprites.damage(n, device.scale), n.position, n.opacity / 255.0);
  }
}

CurrencyPickupHudColors experienceTextColors() {
  return {{16, 36, 8}, {232, 255, 200}, {185, 245, 106}};
}

CurrencyPickupHudColors levelUpTextColors() {
  return {{48, 28, 0}, {255, 244, 190}, {255, 213, 74}};
}

void renderHeroFloatingTexts(engine::Canvas& canvas, const HeroFloatingTexts& texts, engine::Vector2 hero) {
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  const DevicePictures device = devicePicturesOf(canvas);
  const auto shown = [](double opacity) { return std::clamp(opacity, 0.0, 255.0) / 255.0; };
  // Where each experience text lies, so a level-up text above one keeps clear of it.
  std::vector<engine::Rect> experienceBoxes;
  experienceBoxes.reserve(texts.experience().size());
  for (const ExperienceGainAnimation& t : texts.experience()) {
    const FloatingTextSprites::Sprite& sprite =
        sprites.heroText(t.text(), experienceTextColors(), FloatingTextSprites::kHeroTextSize, device.scale);
    const engine::Vector2 at = hero + t.position;
    experienceBoxes.push_back(
        engine::Rect::fromLTWH(at.x - sprite.width / 2, at.y - sprite.height / 2, sprite.width, sprite.height));
    drawOnPixels(device, canvas, sprite, at, shown(t.opacity));
  }
  for (const GoldGainAnimation& t : texts.currency()) {
    drawOnPixels(device, canvas,
                 sprites.heroText(t.text(), t.colors, FloatingTextSprites::kHeroTextSize, device.scale), t.position,
                 shown(t.opacity));
  }
  if (texts.levelUps().empty()) return;
  // Read at drawing, so a language chosen while the text shows is followed.
  const std::string levelUp = L10n::render(QStringLiteral("Level Up!")).toStdString();
  for (const LevelUpAnimation& t : texts.levelUps()) {
    const FloatingTextSprites::Sprite& sprite =
        sprites.heroText(levelUp, levelUpTextColors(), FloatingTextSprites::kLevelUpSize, device.scale);
    engine::Vector2 at = hero + t.position;
    // The experience a level came with starts just under it and rises a
    // little faster, under letters larger than its own: the level-up text
    // stands on top of every experience text below it instead of over it.
    for (const engine::Rect& below : experienceBoxes) {
      const bool across = below.left < at.x + sprite.width / 2 && below.right > at.x - sprite.width / 2;
      if (across && (below.top + below.bottom) / 2 > at.y) {
        at.y = std::min(at.y, static_cast<float>(below.top - sprite.height / 2));
      }
    }
    drawOnPixels(device, canvas, sprite, at, shown(t.opacity));
  }
}

}  // namespace quill::client
