#include "components/game/creatures/creature_hud_overlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/l10n/l10n.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/quest_head_marker.h"
#include "components/game/effects/floating_text_painter.h"
#include "components/game/hud/hud_views.h"
#include "engine/game/quarry.h"
#include "sim/combat/regen_rules.h"
#include "sim/map/floor_ids.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

constexpr const char* kHudFamily = "Noto Sans";
constexpr const char* kNameLabelFamily = "Ancient";

engine::TextStyle hudStyle(double size, std::uint32_t argb, bool bold) {
  engine::TextStyle style;
  style.fontFamily = kHudFamily;
  style.fontSize = size * CreatureHudOverlay::kTextScale;
  style.fontWeight = bold ? 700 : 500;
  style.italic = bold;
  style.color = Color::fromArgb32(argb);
  return style;
}

void drawScaled(Canvas& canvas, const engine::TextLayout& text, Vector2 topLeft) {
  engine::CanvasSave save(canvas);
  canvas.translate(topLeft.x, topLeft.y);
  canvas.scale(1 / CreatureHudOverlay::kTextScale, 1 / CreatureHudOverlay::kTextScale);
  canvas.drawText(text, Vector2(0, 0));
}

// The dark rim around a text: the same text in black a hair to each side.
void drawOutlined(Canvas& canvas, const engine::TextLayout& outline, const engine::TextLayout& fill, Vector2 at) {
  constexpr double d = 0.3;
  for (const Vector2 off : {Vector2(-d, 0), Vector2(d, 0), Vector2(0, -d), Vector2(0, d)}) {
    drawScaled(canvas, outline, at + off);
  }
  drawScaled(canvas, fill, at);
}

// A name's rim: a black line 1.1 pixels wide round every letter, half of it
// outside the letter, laid as the same text in black shifted that far each
// way, so a name reads over grass, snow and the night alike.
void drawNameOutlined(Canvas& canvas, const engine::TextLayout& outline, const engine::TextLayout& fill, Vector2 at) {
  constexpr double d = 0.55;
  constexpr double e = 0.39;
  for (const Vector2 off : {Vector2(-d, 0), Vector2(d, 0), Vector2(0, -d), Vector2(0, d), Vector2(-e, -e),
                            Vector2(e, -e), Vector2(-e, e), Vector2(e, e)}) {
    drawScaled(canvas, outline, at + off);
  }
  drawScaled(canvas, fill, at);
}

// Names are set in the interface's face, "Ancient", at medium weight, a
// quarter pixel between letters.
engine::TextStyle nameLabelStyle(std::uint32_t argb) {
  engine::TextStyle style = hudStyle(CreatureHudOverlay::kNameSize, argb, false);
  style.fontFamily = kNameLabelFamily;
  style.letterSpacing = CreatureHudOverlay::kNameLetterSpacing * CreatureHudOverlay::kTextScale;
  return style;
}

double hudChannel(std::uint32_t argb, int shift) {
  return static_cast<double>((argb >> shift) & 0xFFu) / 255.0;
}

double luminance(double r, double g, double b) {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// Whether any of a creature's figure shows in the view: a humanoid stands a
// tile taller than its tile.
bool onScreen(const Creature& c, const Rect& view) {
  const Vector2 p = c.position();
  const double above = c.kind() == CreatureKind::monster ? 0 : kTileSize;
  return Rect::fromLTRB(p.x, p.y - above, p.x + kTileSize, p.y + kTileSize).overlaps(view);
}

}  // namespace

std::uint32_t readableNameArgb(std::uint32_t healthArgb) {
  constexpr double kLeast = 0.45;
  const double r = hudChannel(healthArgb, 16);
  const double g = hudChannel(healthArgb, 8);
  const double b = hudChannel(healthArgb, 0);
  const double l = luminance(r, g, b);
  if (l >= kLeast) return healthArgb | 0xFF000000u;
  // Mixing toward white raises the luminance linearly: t of the way reaches the least.
  const double t = (kLeast - l) / (1 - l);
  const auto mix = [t](double c) { return static_cast<std::uint32_t>(std::lround((c + (1 - c) * t) * 255)); };
  return 0xFF000000u | mix(r) << 16 | mix(g) << 8 | mix(b);
}

void CombatHudNameLabel::layout(const std::string& text, std::uint32_t argb) {
  if (_fill != nullptr && text == _text && argb == _argb) return;
  auto& engine = engine::Quarry::textLayout();
  const std::string shown = GameUiTheme::sanitizeDisplayText(text);
  _fill = engine.layout(shown, nameLabelStyle(argb), engine::TextDirection::ltr);
  _outline = engine.layout(shown, nameLabelStyle(0xFF000000), engine::TextDirection::ltr);
  _text = text;
  _argb = argb;
  ++_layouts;
}

void CombatHudNameLabel::paint(Canvas& canvas, Vector2 topLeft) const {
  if (_fill == nullptr) return;
  // The line is one font size high: the face's own line is shrunk to it
  // above and below the baseline alike, so the letters sit nearer the bar.
  const double natural = _fill->height() / CreatureHudOverlay::kTextScale;
  const double ascent = _fill->alphabeticBaseline() / CreatureHudOverlay::kTextScale;
  const double drop = natural > 0 ? ascent * (height() / natural - 1) : 0;
  const Vector2 at(topLeft.x, topLeft.y + drop);
  // Room for the rim, which reaches about half a pixel past the text's box,
  // and for the glyphs' smoothed edges.
  constexpr double kMargin = 1.5;
  const Rect area = Rect::fromLTWH(at.x - kMargin, std::min(at.y, topLeft.y) - kMargin, width() + 2 * kMargin,
                                   std::max(natural, height()) + 2 * kMargin);
  // Each layout is a new pair of texts; the count tells them apart.
  const auto signature = static_cast<std::uint64_t>(_layouts);
  _picture.draw(canvas, engine::Quarry::raster(), area, signature,
                [&](Canvas& c) { drawNameOutlined(c, *_outline, *_fill, at); });
}

double CombatHudNameLabel::width() const {
  return _fill ? _fill->width() / CreatureHudOverlay::kTextScale : 0;
}
double CombatHudNameLabel::height() const {
  return _fill ? CreatureHudOverlay::kNameSize * CreatureHudOverlay::kNameLineHeight : 0;
}

CreatureHudOverlay::CreatureHudOverlay(const CreatureManager& manager, std::function<Rect()> visible,
                                       std::int64_t priority)
    : engine::Component(priority), _manager(manager), _visible(std::move(visible)) {}

std::shared_ptr<engine::TextLayout> CreatureHudOverlay::layoutText(const std::string& text, double size,
                                                                   std::uint32_t argb, bool bold) {
  std::string key = text;
  key.append("|").append(std::to_string(static_cast<int>(size * 100))).append("|").append(std::to_string(argb));
  key.append(bold ? "|b" : "|r");
  if (const auto it = _texts.find(key); it != _texts.end()) return it->second;
  if (_texts.size() >= kMaxCachedTexts) _texts.clear();
  auto layout = engine::Quarry::textLayout().layout(text, hudStyle(size, argb, bold), engine::TextDirection::ltr);
  _texts.emplace(std::move(key), layout);
  return layout;
}

void CreatureHudOverlay::renderHealthBar(Canvas& canvas, const Creature& c) {
  const Vector2 p = c.position();
  const double r = combatHpHudRatio(c.hp(), c.maxHp());
  Paint paint;
  paint.isAntiAlias = false;
  paint.color = Color::fromArgb32(0xFF1A120E);
  const Rect back = Rect::fromLTRB(p.x + 2, p.y - 4, p.x + 14, p.y - 3);
  canvas.drawRect(back, paint);
  paint.color = Color::fromArgb32(interpolateHpColor(r));
  canvas.drawRect(Rect::fromLTRB(p.x + 2, p.y - 4, p.x + 2 + 12 * r, p.y - 3), paint);
  Paint border;
  border.style = engine::PaintingStyle::stroke;
  border.strokeWidth = 0.6;
  border.color = Color::fromArgb32(0xAA000000);
  canvas.drawRect(back, border);
  if (c.overhealShield() > 0) {
    engine::CanvasSave save(canvas);
    canvas.translate(p.x, p.y);
    OverheadOverhealShieldBar::paint(canvas, c.maxHp(), c.overhealShield(), 2, 12);
  }
}

void OverheadOverhealShieldBar::paint(Canvas& canvas, std::int64_t maxHitPoints, std::int64_t shield, double left,
                                      double width) {
  const double fraction = sim::overhealShieldFraction(maxHitPoints, shield);
  if (!(fraction > 0)) return;
  Paint paint;
  paint.isAntiAlias = false;
  paint.color = Color::fromArgb32(kBackArgb);
  const Rect whole = Rect::fromLTRB(left, -5, left + width, -4);
  canvas.drawRect(whole, paint);
  paint.color = Color::fromArgb32(kFillArgb);
  canvas.drawRect(Rect::fromLTRB(left, -5, left + width * fraction, -4), paint);
  Paint border;
  border.style = engine::PaintingStyle::stroke;
  border.strokeWidth = 0.6;
  border.color = Color::fromArgb32(kBorderArgb);
  canvas.drawRect(whole, border);
}

void CreatureHudOverlay::renderNumbers(Canvas& canvas, Vector2 origin, const DamageNumbers& numbers) {
  if (numbers.empty()) return;
  engine::CanvasSave save(canvas);
  canvas.translate(origin.x, origin.y);
  renderDamageAnimations(canvas, numbers);
}

std::optional<Rect> CreatureHudOverlay::renderSpeech(Canvas& canvas, const Creature& c,
                                                     std::optional<double> labelTop) {
  if (!c.speech() || (_bubblesHidden && _bubblesHidden())) return std::nullopt;
  const SpeechBubble& speech = *c.speech();
  constexpr std::uint32_t kInk = 0xFF1E1810;
  // A widened bubble stays inside the view, so all of it can be read.
  const bool inView = static_cast<bool>(_visible);
  const Rect view = inView ? _visible() : Rect{};
  const double widest = inView ? std::clamp(view.width() - 8, kBubbleWidth, kWidenedBubbleWidth) : kWidenedBubbleWidth;
  const WrappedLines wrapped = wrapWords(
      speech.text, speech.expanded ? widest : kBubbleWidth,
      speech.expanded ? std::nullopt : std::optional<int>(kBubbleLines),
      [this](const std::string& line) { return layoutText(line, kSpeechSize, kInk, false)->width() / kTextScale; });
  if (wrapped.lines.empty()) return std::nullopt;
  std::vector<std::shared_ptr<engine::TextLayout>> lines;
  double w = 0;
  double h = 0;
  for (std::size_t i = 0; i < wrapped.lines.size(); ++i) {
    // A cut text ends in an ellipsis, so the player knows a tap shows more.
    const bool last = i + 1 == wrapped.lines.size();
    lines.push_back(layoutText(wrapped.truncated && last ? wrapped.lines[i] + "\u2026" : wrapped.lines[i], kSpeechSize,
                               kInk, false));
    w = std::max(w, lines.back()->width() / kTextScale);
    h += lines.back()->height() / kTextScale;
  }
  const Vector2 p = c.position();
  // Clear of the name, which a humanoid carries higher than a monster does.
  const double bottom = std::min<double>(p.y - 16 - 8 + 1, labelTop ? *labelTop - 2.5 : p.y);
  double left = p.x + (kTileSize - w) / 2 - 2;
  double top = bottom - h - 2;
  // Every bubble stays inside the view, so a speaker at its edge is read
  // whole: pushed in from the sides, and under the speaker's feet where the
  // view's top leaves no room over its name.
  bool below = false;
  if (inView) {
    left = std::clamp(left, view.left + 2, std::max(view.left + 2, view.right - w - 6));
    if (top < view.top + 2) {
      below = true;
      top = std::max(view.top + 2, std::min<double>(p.y + kTileSize + 3, view.bottom - 2 - (h + 2)));
    }
  }
  const Rect bubble = Rect::fromLTWH(left, top, w + 4, h + 2);
  _bubbleHits.push_back({c.netId(), bubble, wrapped.truncated});
  Paint paint;
  paint.isAntiAlias = false;
  paint.color = Color::fromArgb32(0xEEF4EEDC);
  canvas.drawRect(bubble, paint);
  // The tail points at the speaker, wherever the bubble was pushed.
  const double tail = std::clamp<double>(p.x + 8, bubble.left + 2, bubble.right - 2);
  const double edge = below ? bubble.top : bubble.bottom;
  const double tip = below ? bubble.top - 2 : bubble.bottom + 2;
  canvas.drawPolygon({Vector2(tail - 2, edge), Vector2(tail + 2, edge), Vector2(tail, tip)}, paint);
  double y = bubble.top + 1;
  for (const auto& line : lines) {
    drawScaled(canvas, *line, Vector2(bubble.left + 2, y));
    y += line->height() / kTextScale;
  }
  return bubble;
}

bool CreatureHudOverlay::tapBubble(Vector2 worldPoint) const {
  for (const BubbleHit& hit : _bubbleHits) {
    const Rect& r = hit.rect;
    const bool inside = r.left <= worldPoint.x && worldPoint.x < r.right && r.top <= worldPoint.y && worldPoint.y < r.bottom;
    if (!inside) continue;
    Creature* speaker = _manager.find(hit.netId);
    return speaker != nullptr && speaker->tapSpeech(hit.truncated);
  }
  return false;
}

std::string CreatureHudOverlay::bannerShown(const Creature& c) {
  if (!c.banner()) return {};
  return L10n::render(QString::fromStdString(c.banner()->text)).toStdString();
}

void CreatureHudOverlay::renderBanner(Canvas& canvas, const PendingBanner& pending) {
  const Creature& c = *pending.creature;
  if (!c.banner()) return;
  // Four steps of fading, so the layouts are reused.
  const double opacity = std::round(c.banner()->opacity() * 4) / 4;
  if (opacity <= 0) return;
  const std::string shown = bannerShown(c);
  const auto fill = layoutText(shown, kBannerSize, Color::fromArgb32(kBannerArgb).withAlpha(opacity).toArgb32(), true);
  const auto outline = layoutText(shown, kBannerSize, Color::black().withAlpha(opacity).toArgb32(), true);
  const double w = fill->width() / kTextScale;
  const double h = fill->height() / kTextScale;
  const Vector2 p = c.position();
  // Over the creature's name, wherever it was lifted to, and over its bubble.
  Rect box = Rect::fromLTWH(p.x + (kTileSize - w) / 2, pending.above - kBannerGap - h, w, h);
  if (_visible) box = keptInView(box, _visible());
  // A refusal is read at once: it goes up over any name it would cover
  // rather than printing into it.
  for (std::size_t pass = 0; pass <= _plates.size(); ++pass) {
    bool moved = false;
    for (const Plate& other : _plates) {
      if (!box.overlaps(other.rect)) continue;
      box = box.shift(0, other.rect.top - kBannerGap - box.bottom);
      moved = true;
    }
    if (!moved) break;
  }
  drawOutlined(canvas, *outline, *fill, box.topLeft());
}

CreatureHudOverlay::HudPass CreatureHudOverlay::hudPassOf(const Creature& c) {
  switch (c.kind()) {
    case CreatureKind::monster:
      return HudPass::monsters;
    case CreatureKind::remotePlayer:
      return HudPass::players;
    case CreatureKind::hero:
    case CreatureKind::npc:
      break;
  }
  return HudPass::locals;
}

CombatHudNameLabel* CreatureHudOverlay::labelOf(const Creature& c) {
  if (c.kind() == CreatureKind::npc) {
    CombatHudNameLabel& label = _labels[c.netId()];
    label.layout(c.nameplateText(), 0xFFF2E2B0);
    return &label;
  }
  if (!c.alive()) return nullptr;
  CombatHudNameLabel& label = _labels[c.netId()];
  label.layout(c.nameplateText(), readableNameArgb(combatHpHudColor(c.hp(), c.maxHp())));
  return &label;
}

Rect CreatureHudOverlay::nameLabelRect(const Creature& c, const CombatHudNameLabel& label) {
  const Vector2 p = c.position();
  const double left = p.x + (kTileSize - label.width()) / 2;
  if (c.kind() == CreatureKind::npc)
    return Rect::fromLTWH(left, p.y - 16 - 1 - label.height(), label.width(), label.height());
  // Humanoids stand taller than their tile, so their bar rides higher. The
  // name sits just over the bar, and a pixel higher over a shield's bar.
  const double lift = c.kind() == CreatureKind::monster ? 0 : 16;
  const double shieldLift = c.overhealShield() >= 1 ? 1 : 0;
  return Rect::fromLTWH(left, p.y - lift - kNameAboveTile - shieldLift - label.height(), label.width(), label.height());
}

Rect CreatureHudOverlay::keptInView(Rect text, const Rect& view) {
  // Room for the rim round the letters.
  constexpr double kEdge = 1;
  double dx = 0;
  if (text.right > view.right - kEdge) dx = view.right - kEdge - text.right;
  if (text.left + dx < view.left + kEdge) dx = view.left + kEdge - text.left;
  const double dy = text.top < view.top + kEdge ? view.top + kEdge - text.top : 0;
  return text.shift(dx, dy);
}

void CreatureHudOverlay::renderCreature(Canvas& canvas, const Creature& c, const PlacedLabel* placed) {
  if (c.alive() && c.kind() != CreatureKind::npc) {
    if (placed != nullptr) placed->label->paint(canvas, placed->rect.topLeft());
    // The bar stays just under its name, lifted with it over another's.
    const double nudge = placed != nullptr ? nameLabelRect(c, *placed->label).top - placed->rect.top : 0;
    const double lift = (c.kind() == CreatureKind::monster ? 0 : 16) + nudge;
    engine::CanvasSave save(canvas);
    canvas.translate(0, -lift);
    renderHealthBar(canvas, c);
  } else if (c.kind() == CreatureKind::npc && placed != nullptr) {
    placed->label->paint(canvas, placed->rect.topLeft());
    renderQuestGlyph(canvas, c, placed->rect.top);
  }
  const std::optional<Rect> bubble =
      renderSpeech(canvas, c, placed != nullptr ? std::optional<double>(placed->rect.top) : std::nullopt);
  if (!c.banner()) return;
  // Without a name, where one would stand over the figure.
  double above = placed != nullptr ? placed->rect.top
                                   : c.position().y - (c.kind() == CreatureKind::monster ? 10 : 26) + kBannerGap;
  if (bubble) above = std::min(above, bubble->top);
  _banners.push_back({&c, above});
}

void CreatureHudOverlay::setBubblesHiddenWhile(std::function<bool()> hidden) { _bubblesHidden = std::move(hidden); }

void CreatureHudOverlay::setQuestGlyphSource(std::function<QuestGlyphs()> source,
                                             std::function<std::int64_t()> viewFloor) {
  _glyphSource = std::move(source);
  _viewFloor = std::move(viewFloor);
  _glyphRefresh = 0;
}

void CreatureHudOverlay::update(double dt) {
  if (!std::isfinite(dt) || dt < 0) return;
  _clock = std::fmod(_clock + dt, 3600.0);
  _glyphRefresh -= dt;
  // The quest lookups walk the catalog: twice a second, not every frame.
  if (_glyphRefresh > 0 || !_glyphSource) return;
  _glyphRefresh = kQuestGlyphRefreshSeconds;
  _glyphs = _glyphSource();
}

void CreatureHudOverlay::renderQuestGlyph(Canvas& canvas, const Creature& npc, double labelTop) {
  // One glyph at most: the offer wins over the forge. Our figures stand two
  // tiles tall, so the glyph rides over the name rather than on the head.
  const bool offers = _glyphs.offerNpcIds.contains(npc.npcId());
  const bool forge = !offers && _glyphs.forgePending && forgeNpcIds().contains(npc.npcId());
  if (!offers && !forge) return;
  QuestHeadMarker::paintAt(canvas, offers ? QuestHeadGlyph::offer : QuestHeadGlyph::forge, _clock, labelTop - 1,
                           npc.position().x + kTileSize / 2);
}

void CreatureHudOverlay::renderHolyForgeGlyph(Canvas& canvas, const Rect& paddedView) {
  if (!_glyphs.forgePending || !_viewFloor || _viewFloor() != sim::kCityFloorId) return;
  if (!paddedView.contains(Vector2(kHolyForgeGlyphX, kHolyForgeGlyphY))) return;
  QuestHeadMarker::paintAt(canvas, QuestHeadGlyph::forge, _clock, kHolyForgeGlyphY, kHolyForgeGlyphX);
}

Rect CreatureHudOverlay::barsUnder(const Creature& c, const Rect& plate) {
  if (c.kind() == CreatureKind::npc || !c.alive()) return Rect{};
  // The shield's bar and the health bar fill the first 2.35 pixels under the
  // name; a little more covers their borders.
  constexpr double kBarsBand = 2.5;
  const double x = c.position().x;
  return Rect::fromLTRB(x + 2, plate.bottom, x + 14, plate.bottom + kBarsBand);
}

Rect CreatureHudOverlay::clearOfPlatesAbove(Rect plate, CreatureKind kind, Rect bars,
                                            const std::vector<Plate>& placed) {
  // A humanoid's name rides a tile higher than a monster's, an NPC's a little
  // lower than a player's: a figure a tile behind another of another kind, or
  // beside one with a long name, would have its name printed into the
  // other's, or struck through by the other's bar. The later name goes up
  // over the earlier one, still centred over its own figure, its bars with
  // it. Names of one kind keep their heights and lie over each other in
  // drawing order, but for townsfolk: two NPCs a few tiles apart, a long
  // name beside another, would read as one run of words, so the later NPC's
  // name goes up over the earlier one's, just clear of it.
  const auto meets = [](const Rect& a, const Rect& b) { return !a.isEmpty() && !b.isEmpty() && a.overlaps(b); };
  const auto near = [](const Rect& a, const Rect& b) {
    return !a.isEmpty() && !b.isEmpty() &&
           Rect::fromLTRB(a.left - kNameSpacing, a.top, a.right + kNameSpacing, a.bottom).overlaps(b);
  };
  for (std::size_t pass = 0; pass <= placed.size(); ++pass) {
    bool moved = false;
    for (const Plate& other : placed) {
      if (other.kind == kind) {
        if (kind != CreatureKind::npc || !near(plate, other.rect)) continue;
        plate = plate.shift(0, other.rect.top - kNameLineGap - plate.bottom);
        moved = true;
        continue;
      }
      if (!meets(plate, other.rect) && !meets(plate, other.bars) && !meets(bars, other.rect)) continue;
      // With the room its bar takes under it, as over its own figure.
      const double dy = other.rect.top - kNameAboveTile - plate.bottom;
      plate = plate.shift(0, dy);
      bars = bars.shift(0, dy);
      moved = true;
    }
    if (!moved) break;
  }
  return plate;
}

void CreatureHudOverlay::render(Canvas& canvas) {
  _bubbleHits.clear();
  _plates.clear();
  _banners.clear();
  const Rect shownView = _visible ? _visible() : Rect::fromLTRB(-1e9, -1e9, 1e9, 1e9);
  Rect view = shownView;
  view = Rect::fromLTRB(view.left - kViewPadding, view.top - kViewPadding, view.right + kViewPadding,
                        view.bottom + kViewPadding);
  std::vector<const Creature*> shown;
  _manager.spatialIndex().forEachIn(view, [&](std::int64_t id) {
    // A player in stealth gives itself away by nothing over its head.
    if (const Creature* c = _manager.find(id); c != nullptr && !c->stealthed()) shown.push_back(c);
    return true;
  });
  // Back to front within each pass (the lowest on screen last), so a
  // creature's name, speech and numbers lie over those of the ones behind it.
  std::sort(shown.begin(), shown.end(), [](const Creature* a, const Creature* b) {
    if (a->position().y != b->position().y) return a->position().y < b->position().y;
    if (a->position().x != b->position().x) return a->position().x > b->position().x;
    return a->netId() > b->netId();
  });
  // Monsters' names and bars first, then those of the hero, the NPCs and the
  // other creatures here, then other players' over them all: a crowd of
  // monsters never hides a player's name. Each name stays over its own figure.
  for (const HudPass pass : {HudPass::monsters, HudPass::locals, HudPass::players}) {
    for (const Creature* c : shown) {
      if (hudPassOf(*c) != pass) continue;
      const bool seen = !_visible || onScreen(*c, shownView);
      // An NPC wholly off the view shows no name: what of it reached in was
      // cut at the view's edge (online, the world window's), a stub no one
      // could read, over no one the player could see.
      CombatHudNameLabel* label = seen || c->kind() != CreatureKind::npc ? labelOf(*c) : nullptr;
      PlacedLabel placed{c, label, label != nullptr ? nameLabelRect(*c, *label) : Rect{}};
      if (label != nullptr) {
        // A figure on the screen has its name read whole, pushed in from
        // the view's edge; a monster or player off it shows what of its name
        // reaches in, a hint of who comes.
        if (_visible && seen) placed.rect = keptInView(placed.rect, shownView);
        placed.rect = clearOfPlatesAbove(placed.rect, c->kind(), barsUnder(*c, placed.rect), _plates);
        _plates.push_back(Plate{placed.rect, c->kind(), barsUnder(*c, placed.rect)});
      }
      renderCreature(canvas, *c, label != nullptr ? &placed : nullptr);
    }
    if (pass == HudPass::locals) renderHolyForgeGlyph(canvas, view);
  }
  // Banners over every name, each clear of them all.
  for (const PendingBanner& banner : _banners) renderBanner(canvas, banner);
  // Numbers go over every name, bar and bubble, so a crowd never hides a hit.
  for (const Creature* it : shown) {
    const Creature& c = *it;
    // A humanoid's numbers rise from above its name, which sits higher than a monster's.
    renderNumbers(canvas, c.kind() == CreatureKind::monster ? c.position() : c.position() - Vector2(0, 22),
                  c.numbers());
    if (!c.heroTexts().empty()) renderHeroFloatingTexts(canvas, c.heroTexts(), c.position() - Vector2(0, 22));
  }
  for (const DetachedDamageHud& hud : _manager.detachedHuds()) {
    if (view.contains(hud.origin)) renderNumbers(canvas, hud.origin, hud.numbers);
  }
  // Labels of creatures that left are dropped, so the cache follows the registry.
  if (_labels.size() > _manager.size() * 2 + 16) {
    std::erase_if(_labels, [&](const auto& entry) { return _manager.find(entry.first) == nullptr; });
  }
}

}  // namespace quill::client
