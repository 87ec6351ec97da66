#include "components/game/effects/floating_text_painter.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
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

// Three passes of a box blur approach a Gaussian of the same spread; run on
// the alpha of a small picture once, when the sprite is made.
void boxBlur(QImage& image, int radius) {
  if (radius < 1) return;
  const int w = image.width();
  const int h = image.height();
  std::vector<std::uint32_t> line(static_cast<std::size_t>(std::max(w, h)));
  const auto pass = [&](bool horizontal) {
    const int outer = horizontal ? h : w;
    const int inner = horizontal ? w : h;
    for (int o = 0; o < outer; ++o) {
      const auto at = [&](int i) -> std::uint32_t& {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(horizontal ? o : i));
        return row[horizontal ? i : o];
      };
      for (int i = 0; i < inner; ++i) line[static_cast<std::size_t>(i)] = at(i);
      for (int i = 0; i < inner; ++i) {
        int sum[4] = {0, 0, 0, 0};
        int n = 0;
        for (int k = std::max(0, i - radius); k <= std::min(inner - 1, i + radius); ++k, ++n) {
          const std::uint32_t px = line[static_cast<std::size_t>(k)];
          for (int c = 0; c < 4; ++c) sum[c] += static_cast<int>((px >> (8 * c)) & 0xFF);
        }
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) out |= static_cast<std::uint32_t>(sum[c] / n) << (8 * c);
        at(i) = out;
      }
    }
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
}

struct Laid {
  QPainterPath path;
  QRectF box;  // the text's box in picture pixels
  QSize size;
};

// Lays `text` out as a path with `pad` picture pixels of room on every side.
Laid layPath(const QString& text, const QFont& font, double pad) {
  QPainterPath raw;
  raw.addText(0, 0, font, text);
  const QRectF bounds = raw.boundingRect();
  Laid laid;
  laid.path = raw.translated(pad - bounds.left(), pad - bounds.top());
  laid.box = QRectF(pad, pad, bounds.width(), bounds.height());
  laid.size = QSize(static_cast<int>(std::ceil(bounds.width() + 2 * pad)),
                    static_cast<int>(std::ceil(bounds.height() + 2 * pad)));
  return laid;
}

FloatingTextSprites::Sprite spriteOf(QImage image) {
  FloatingTextSprites::Sprite s;
  s.width = image.width() / FloatingTextSprites::kScale;
  s.height = image.height() / FloatingTextSprites::kScale;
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

}  // namespace

FloatingTextSprites& FloatingTextSprites::shared() {
  static FloatingTextSprites sprites;
  return sprites;
}

const FloatingTextSprites::Sprite& FloatingTextSprites::remember(std::string key, Sprite sprite) {
  if (_sprites.size() >= kMaxSprites) _sprites.clear();
  ++_painted;
  return _sprites.insert_or_assign(std::move(key), std::move(sprite)).first->second;
}

const FloatingTextSprites::Sprite& FloatingTextSprites::damage(const DamageAnimation& number) {
  const std::string text = number.text();
  std::string key = "d" + std::to_string(number.color) + (number.crit ? "c" : "n") + text;
  if (const auto it = _sprites.find(key); it != _sprites.end()) return it->second;

  const double s = (number.crit ? kDamageSize * kCritFactor : kDamageSize) * kScale;
  // Room for the glow's blur and the shadow's offset on every side.
  const Laid laid = layPath(QString::fromStdString(text), fontFor(kDamageNumbersFamily, s, true), 0.9 * s);
  QImage image = blank(laid.size);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(strokeOf(laid.path, 0.26 * s).translated(0.04 * s, 0.09 * s), qcolor(0xFF000000, 0.45));
    if (number.crit) {
      QImage glow = blank(laid.size);
      {
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        g.fillPath(strokeOf(laid.path, 0.52 * s), qcolor(kCritGlowArgb, 0.8));
      }
      boxBlur(glow, std::max(1, static_cast<int>(std::lround(0.25 * s))));
      p.drawImage(0, 0, glow);
    }
    p.fillPath(strokeOf(laid.path, 0.26 * s), QColor(0, 0, 0));
    QLinearGradient fill(laid.box.topLeft(), laid.box.bottomLeft());
    fill.setColorAt(0, mixed(number.color, 0xFFFFFFFF, 0.25));
    fill.setColorAt(0.5, qcolor(number.color | 0xFF000000));
    fill.setColorAt(1, mixed(number.color, 0xFF000000, 0.20));
    p.fillPath(laid.path, fill);
  }
  return remember(std::move(key), spriteOf(std::move(image)));
}

const FloatingTextSprites::Sprite& FloatingTextSprites::heroText(const std::string& text,
                                                                   const CurrencyPickupHudColors& colors,
                                                                   double size) {
  std::string key = "h" + std::to_string(colors.outline.argb()) + ":" + std::to_string(colors.highlight.argb()) +
                    ":" + std::to_string(colors.fill.argb()) + ":" + std::to_string(size) + text;
  if (const auto it = _sprites.find(key); it != _sprites.end()) return it->second;
  const double s = size * kScale;
  const double half = 0.5 * kScale;
  const Laid laid = layPath(QString::fromStdString(text), fontFor(kHeroTextFamily, s, false), 2 * half);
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
  return remember(std::move(key), spriteOf(std::move(image)));
}

void renderDamageAnimations(engine::Canvas& canvas, const DamageNumbers& list) {
  FloatingTextSprites& sprites = FloatingTextSprites::shared();
  for (const DamageAnimation& n : list.numbers()) {
    if (n.opacity <= 0) continue;
    drawSprite(canvas, sprites.damage(n), n.position, n.opacity / 255.0);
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
  const auto shown = [](double opacity) { return std::clamp(opacity, 0.0, 255.0) / 255.0; };
  for (const ExperienceGainAnimation& t : texts.experience()) {
    drawSprite(canvas, sprites.heroText(t.text(), experienceTextColors(), FloatingTextSprites::kHeroTextSize),
               hero + t.position, shown(t.opacity));
  }
  for (const GoldGainAnimation& t : texts.currency()) {
    drawSprite(canvas, sprites.heroText(t.text(), t.colors, FloatingTextSprites::kHeroTextSize), t.position,
               shown(t.opacity));
  }
  if (texts.levelUps().empty()) return;
  // Read at drawing, so a language chosen while the text shows is followed.
  const std::string levelUp = L10n::render(QStringLiteral("Level Up!")).toStdString();
  for (const LevelUpAnimation& t : texts.levelUps()) {
    drawSprite(canvas, sprites.heroText(levelUp, levelUpTextColors(), FloatingTextSprites::kLevelUpSize),
               hero + t.position, shown(t.opacity));
  }
}

}  // namespace quill::client
