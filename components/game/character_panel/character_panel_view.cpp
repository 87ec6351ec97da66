#include "components/game/character_panel/character_panel_view.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/character/layered_preview_model.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_glyphs.h"
#include "components/game/character_panel/skill_node_painter.h"
#include "components/game/character_panel/story_graph_layout.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/item.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/panels/panel_phrase.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"
#include "engine/text/text_paint.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_class_lookups.h"
#include "sim/progression/outfit_wardrobe.h"
#include "sim/progression/skill_tree.h"
#include "sim/quests/story_graph.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Rect;
using engine::Vector2;

constexpr const char* kFamily = "Noto Sans";
constexpr std::uint32_t kScrim = 0xCC0C0908;
constexpr std::uint32_t kFrameFill = 0xFF1E1713;
constexpr std::uint32_t kFrameRim = 0xFF6B5340;
constexpr std::uint32_t kText = 0xFFEDE3D0;
constexpr std::uint32_t kSoft = 0xFFC4B49A;
constexpr std::uint32_t kCardFill = 0xFF181310;
constexpr double kHeader = 44;
constexpr double kTabHeight = 38;
constexpr double kPad = 12;

engine::Paint fill(std::uint32_t argb, double alpha = 1) {
  engine::Paint p;
  const engine::Color c = engine::Color::fromArgb32(argb);
  p.color = c.withAlpha(std::clamp(static_cast<double>(c.a) * alpha, 0.0, 1.0));
  return p;
}

engine::Paint stroke(std::uint32_t argb, double width, double alpha = 1) {
  engine::Paint p = fill(argb, alpha);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

void frameRect(Canvas& canvas, const Rect& r, std::uint32_t argb, double width = 1, double alpha = 1) {
  canvas.drawRect(Rect::fromLTWH(r.left, r.top, r.width(), width), fill(argb, alpha));
  canvas.drawRect(Rect::fromLTWH(r.left, r.bottom - width, r.width(), width), fill(argb, alpha));
  canvas.drawRect(Rect::fromLTWH(r.left, r.top, width, r.height()), fill(argb, alpha));
  canvas.drawRect(Rect::fromLTWH(r.right - width, r.top, width, r.height()), fill(argb, alpha));
}

// Points of a quadratic curve from a through control to b.
std::vector<Vector2> curve(Vector2 a, Vector2 control, Vector2 b, int steps = 14) {
  std::vector<Vector2> pts;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double u = 1 - t;
    pts.emplace_back(u * u * a.x + 2 * u * t * control.x + t * t * b.x,
                     u * u * a.y + 2 * u * t * control.y + t * t * b.y);
  }
  return pts;
}

void polyline(Canvas& canvas, const std::vector<Vector2>& pts, const engine::Paint& paint) {
  for (std::size_t i = 1; i < pts.size(); ++i) canvas.drawLine(pts[i - 1], pts[i], paint);
}

double polylineLength(const std::vector<Vector2>& pts) {
  double len = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) len += pts[i - 1].distanceTo(pts[i]);
  return len;
}

Vector2 pointAlong(const std::vector<Vector2>& pts, double distance) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const double seg = pts[i - 1].distanceTo(pts[i]);
    if (distance <= seg && seg > 0) return pts[i - 1] + (pts[i] - pts[i - 1]) * (distance / seg);
    distance -= seg;
  }
  return pts.back();
}

// A dashed stroke along the polyline, the dashes shifted by `shift`.
void dashed(Canvas& canvas, const std::vector<Vector2>& pts, const engine::Paint& paint, double dash, double gap,
            double shift = 0) {
  const double length = polylineLength(pts);
  const double period = dash + gap;
  for (double d = -std::fmod(shift, period); d < length; d += period) {
    const double from = std::max(d, 0.0);
    const double to = std::min(d + dash, length);
    if (to > from) canvas.drawLine(pointAlong(pts, from), pointAlong(pts, to), paint);
  }
}

// The hash of a class id, its low 31 bits, so a tree's motes stand still.
std::uint32_t seedOf(const std::string& classId) {
  std::uint32_t h = 2166136261u;
  for (const char c : classId) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h & 0x7FFFFFFFu;
}

// A small generator of uniform reals, reseeded on every paint.
struct MoteRandom {
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
  }
};

}  // namespace

// A text laid out once until its string, colour or the language changes.
class CharacterPanelView::Text {
 public:
  Text(double size, bool bold) : _size(size), _bold(bold) {}
  // A slot is laid out again for a new size or weight too: a tab or chip
  // chosen and then left must not keep the bold it was chosen in.
  void set(const std::string& value, std::uint32_t argb, bool translate, double size, bool bold) {
    const int revision = L10n::revision();
    if (_layout != nullptr && value == _value && argb == _argb && revision == _revision && size == _size &&
        bold == _bold) {
      return;
    }
    _size = size;
    _bold = bold;
    const std::string shown =
        GameUiTheme::sanitizeDisplayText(translate ? L10n::render(QString::fromStdString(value)).toStdString() : value);
    engine::TextStyle style;
    style.fontFamily = kFamily;
    style.fontSize = _size;
    style.fontWeight = _bold ? 700 : 500;
    style.color = engine::Color::fromArgb32(argb);
    _layout = engine::Quarry::textLayout().layout(shown, style, engine::TextDirection::ltr);
    _value = value;
    _argb = argb;
    _revision = revision;
  }
  [[nodiscard]] double width() const { return _layout != nullptr ? _layout->width() : 0; }
  [[nodiscard]] double height() const { return _layout != nullptr ? _layout->height() : 0; }
  void paint(Canvas& canvas, Vector2 topLeft) const {
    if (_layout != nullptr) canvas.drawText(*_layout, topLeft);
  }

 private:
  double _size;
  bool _bold;
  std::string _value;
  std::uint32_t _argb = 0;
  int _revision = -1;
  std::shared_ptr<engine::TextLayout> _layout;
};

CharacterPanelView::CharacterPanelView(CharacterPanelState& state, std::function<Rect()> viewRect)
    : _state(state), _viewRect(std::move(viewRect)) {}

CharacterPanelView::~CharacterPanelView() = default;

CharacterPanelView::Text& CharacterPanelView::text(const std::string& slot, double size, bool bold,
                                                   const std::string& value, std::uint32_t argb, bool translate) {
  auto& t = _texts[slot];
  if (t == nullptr) t = std::make_unique<Text>(size, bold);
  t->set(value, argb, translate, size, bold);
  return *t;
}

std::vector<std::string> CharacterPanelView::wrap(const std::string& value, double size, bool bold, double width,
                                                  bool translate) {
  const std::string key = std::to_string(L10n::revision()) + "|" + std::to_string(size) + "|" +
                          std::to_string(static_cast<int>(width)) + "|" + (bold ? "b|" : "n|") + value;
  if (const auto it = _wrapped.find(key); it != _wrapped.end()) return it->second;
  // The cache holds the texts of a few frames; a flood of new ones starts it afresh.
  if (_wrapped.size() > 256) _wrapped.clear();
  const std::string shown =
      GameUiTheme::sanitizeDisplayText(translate ? L10n::render(QString::fromStdString(value)).toStdString() : value);
  engine::TextStyle style;
  style.fontFamily = kFamily;
  style.fontSize = size;
  style.fontWeight = bold ? 700 : 500;
  auto& engine = engine::Quarry::textLayout();
  const auto widthOf = [&](const std::string& s) {
    return engine.layout(s, style, engine::TextDirection::ltr)->width();
  };
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < shown.size()) {
    std::size_t j = shown.find(' ', i);
    if (j == std::string::npos) j = shown.size();
    std::string word = shown.substr(i, j - i);
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && widthOf(candidate) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    // A word wider than the line on its own is cut between code points.
    while (widthOf(line) > width && line.size() > 1) {
      std::size_t cut = line.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      std::size_t keep = cut;
      while (keep > 1 && widthOf(line.substr(0, keep)) > width) {
        --keep;
        while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
      }
      if (keep == 0) break;
      lines.push_back(line.substr(0, keep));
      line = line.substr(keep);
    }
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  _wrapped.emplace(key, lines);
  return lines;
}

void CharacterPanelView::drawWrapped(Canvas& canvas, const std::string& slot, const std::string& value, double size,
                                     bool bold, std::uint32_t argb, Vector2 at, double width, double& y,
                                     bool translate) {
  const std::vector<std::string> lines = wrap(value, size, bold, width, translate);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Text& t = text(slot + "#" + std::to_string(i), size, bold, lines[i], argb, false);
    t.paint(canvas, Vector2(at.x, y));
    y += t.height();
  }
}

void CharacterPanelView::hit(Rect box, PanelHit::Kind kind, std::string id, int index, std::string tooltip) {
  if (_clip) {
    box = Rect::fromLTRB(std::max(box.left, _clip->left), std::max(box.top, _clip->top),
                         std::min(box.right, _clip->right), std::min(box.bottom, _clip->bottom));
    if (box.isEmpty()) return;
  }
  _hits.push_back(PanelHit{box, kind, std::move(id), index, std::move(tooltip)});
}

std::string CharacterPanelView::tooltipAt(Vector2 point) const {
  if (!_state.isOpen()) return {};
  const PanelHit* h = hitAt(point);
  if (h == nullptr || h->tooltip.empty()) return {};
  return L10n::render(QString::fromStdString(h->tooltip)).toStdString();
}

const PanelHit* CharacterPanelView::hitAt(Vector2 point) const {
  for (auto it = _hits.rbegin(); it != _hits.rend(); ++it) {
    if (it->box.contains(point)) return &*it;
  }
  return nullptr;
}

bool CharacterPanelView::containsLocalPoint(Vector2 point) const {
  // The whole view while open: the backdrop takes what misses the frame.
  return _state.isOpen() && _view.contains(point);
}

void CharacterPanelView::paintDollSpotlight(engine::Canvas& canvas, const Rect& card, const std::optional<Rect>& bar,
                                            double& y) {
  // A gold glow and rim that swell and ebb over 0.9 s, by the panel's clock.
  const double phase = std::fmod(_state.elapsedSeconds() / 0.9, 2.0);
  const double linear = phase < 1 ? phase : 2 - phase;
  const double t = linear * linear * (3 - 2 * linear);
  constexpr std::uint32_t kGold = 0xFFFFC93C;
  for (int i = 3; i >= 1; --i) {
    const double grow = (2 + 2 * t) * i;
    frameRect(canvas, Rect{card.left - grow, card.top - grow, card.right + grow, card.bottom + grow}, kGold, 2,
              (0.25 + 0.3 * t) / i);
  }
  frameRect(canvas, card, kGold, 2, 0.6 + 0.4 * t);
  // An up arrow bobbing under the proficiency bar; none without a bar.
  if (bar) {
    const double w = 22;
    const double h = 20;
    const double top = bar->bottom + 2 + 5 * t;
    const double cx = bar->left + bar->width() / 2;
    std::vector<Vector2> arrow = headArrow(cx, top + h, w, h);
    for (Vector2& p : arrow) p.y = top + (top + h - p.y);
    canvas.drawPolygon(arrow, fill(kGold));
  }
  // The caption starts below the arrow's lowest bob.
  if (bar) y = std::max(y, bar->bottom + 30);
  drawWrapped(canvas, "stats-doll-caption", kDollTutorialCaption, 12, true, kGold, Vector2(card.left + 4, y),
              card.width() - 8, y);
  y += 12;
}

void CharacterPanelView::onTapDown(engine::TapDownEvent& event) {
  const PanelHit* h = hitAt(event.localPosition());
  _pressed = h != nullptr ? std::optional<PanelHit>(*h) : std::nullopt;
}

void CharacterPanelView::onTapUp(engine::TapUpEvent& event) {
  const std::optional<PanelHit> pressed = std::exchange(_pressed, std::nullopt);
  // During the doll's lesson the first release anywhere closes the sheet.
  if (_state.isOpen() && _state.tutorialSpotlight()) {
    _state.close();
    return;
  }
  const PanelHit* h = hitAt(event.localPosition());
  // A tap acts only where it was pressed and released.
  if (h == nullptr || !pressed || pressed->kind != h->kind || pressed->id != h->id) return;
  tapAt(event.localPosition());
}

void CharacterPanelView::onDragStart(engine::DragStartEvent& event) {
  const PanelHit* h = hitAt(event.localPosition());
  _dragging = h != nullptr ? std::optional<PanelHit>(*h) : std::nullopt;
  _dragLast = event.localPosition();
  if (_dragging && _dragging->kind == PanelHit::Kind::slider) slide(*_dragging, _dragLast);
}

void CharacterPanelView::onDragUpdate(engine::DragUpdateEvent& event) {
  if (!_dragging) return;
  const Vector2 at = event.localEndPosition();
  if (_dragging->kind == PanelHit::Kind::slider) {
    slide(*_dragging, at);
  } else if (_dragging->kind == PanelHit::Kind::tree || _dragging->kind == PanelHit::Kind::node) {
    // Pulling the tree down shows what lies above.
    _state.scrollBy(at.y - _dragLast.y);
  } else if (_state.tab() != CharacterPanelTab::skills && _dragging->kind != PanelHit::Kind::scrim &&
             _dragging->kind != PanelHit::Kind::tab && !_state.colorDialog()) {
    // Pulling a page up shows what lies below.
    _state.scrollPageBy(_dragLast.y - at.y);
  }
  _dragLast = at;
}

void CharacterPanelView::onDragEnd(engine::DragEndEvent&) {
  _dragging.reset();
}

void CharacterPanelView::slide(const PanelHit& slider, Vector2 point) {
  auto& dialog = _state.colorDialog();
  if (!dialog) return;
  const double f = std::clamp((point.x - slider.box.left) / std::max(1.0, slider.box.width()), 0.0, 1.0);
  dialog->setComponent(slider.index, f * (slider.index == 0 ? 360 : 1));
}

void CharacterPanelView::tapAt(Vector2 point) {
  const PanelHit* found = hitAt(point);
  if (found == nullptr) return;
  const PanelHit h = *found;
  using K = PanelHit::Kind;
  switch (h.kind) {
    case K::scrim:
    case K::close:
      _state.close();
      break;
    case K::tab:
      _state.select(kCharacterPanelTabs[static_cast<std::size_t>(h.index)]);
      break;
    case K::node:
      _state.tapNode(h.id);
      break;
    case K::tree:
      _state.tapEmptyTree();
      break;
    case K::learn:
      GameSfx::withClick([&] { (void)_state.learnSelected(); })();
      break;
    case K::cardClose:
      _state.tapEmptyTree();
      break;
    case K::reset:
      _state.pressReset();
      break;
    case K::chip:
      _state.tapChip(h.id);
      break;
    case K::riteFilterClear:
      _state.setRiteFilter({});
      break;
    case K::chronicle:
      GameSfx::withClick([&] { _state.openChronicle(); })();
      break;
    case K::colorRow:
      GameSfx::withClick([&] { _state.openColorDialog(h.index); })();
      break;
    case K::resetColors:
      _state.resetAllColors();
      break;
    case K::dialogScrim:
      _state.dismissDialog();
      break;
    case K::preset:
      if (auto& d = _state.colorDialog()) GameSfx::withClick([&] { d->pickPreset(std::stoll(h.id)); })();
      break;
    case K::slider:
      slide(h, point);
      break;
    case K::useOriginal:
      _state.dialogUseOriginal();
      break;
    case K::apply:
      _state.dialogApply();
      break;
    case K::storyNode:
      _state.selectStoryNode(h.id);
      break;
    case K::skinClass:
      _state.tapSkinClass(h.id);
      break;
    case K::skinTile:
      _state.tapSkin(h.id, h.index);
      break;
    case K::frame:
    case K::card:
    case K::dialog:
    case K::page:
      break;
  }
}

void CharacterPanelView::update(double dt) {
  if (_state.isOpen()) _state.update(dt);
}

void CharacterPanelView::render(Canvas& canvas) {
  _hits.clear();
  _frame = Rect{};
  _view = _viewRect ? _viewRect() : Rect{};
  if (!_state.isOpen() || _view.isEmpty()) return;
  canvas.drawRect(_view, fill(kScrim));
  hit(_view, PanelHit::Kind::scrim);
  const bool compact = _view.width() < 720;
  const double margin = compact ? 6 : 16;
  const double w = compact ? _view.width() - 2 * margin : std::min(kWidth, _view.width() - 2 * margin);
  double h = compact ? _view.height() - 2 * margin : std::min(kHeight, _view.height() - 2 * margin);
  double top = _view.top + (_view.height() - h) / 2;
  // Filling a small window, the frame starts below the corner of the hero's
  // bars and the view's buttons, which stand over the game.
  if (compact && _view.height() - TopBarCorner::bottom() - margin >= 200) {
    top = _view.top + TopBarCorner::bottom();
    h = _view.bottom - margin - top;
  }
  _frame = Rect::fromLTWH(_view.left + (_view.width() - w) / 2, top, w, h);
  paintFrame(canvas);
  if (_state.colorDialog()) paintColorDialog(canvas, _view);
}

void CharacterPanelView::paintFrame(Canvas& canvas) {
  canvas.drawRect(_frame, fill(kFrameFill));
  frameRect(canvas, _frame, kFrameRim);
  hit(_frame, PanelHit::Kind::frame);
  Text& title = text("title", 18, true, CharacterPanelState::kTitle, kPanelGold);
  title.paint(canvas, Vector2(_frame.left + kPad, _frame.top + (kHeader - title.height()) / 2));
  const Rect close = Rect::fromLTWH(_frame.right - 40, _frame.top + 6, 32, 32);
  canvas.drawLine(Vector2(close.left + 10, close.top + 10), Vector2(close.right - 10, close.bottom - 10),
                  stroke(kSoft, 2));
  canvas.drawLine(Vector2(close.right - 10, close.top + 10), Vector2(close.left + 10, close.bottom - 10),
                  stroke(kSoft, 2));
  hit(close, PanelHit::Kind::close);
  const sim::HeadlessActor* hero = _state.hero();
  const Rect body = Rect::fromLTRB(_frame.left + 1, _frame.top + kHeader, _frame.right - 1, _frame.bottom - 1);
  if (hero == nullptr) {
    Text& none = text("none", 14, false, CharacterPanelState::kNoCharacter, kSoft);
    none.paint(canvas, Vector2(body.left + (body.width() - none.width()) / 2, body.top + body.height() / 2));
    return;
  }
  const Rect strip = Rect::fromLTWH(body.left, body.top, body.width(), kTabHeight);
  paintTabs(canvas, strip);
  const Rect area = Rect::fromLTRB(body.left, strip.bottom + 1, body.right, body.bottom);
  canvas.save();
  canvas.clipRect(area);
  if (_state.tab() == CharacterPanelTab::skills) {
    paintSkills(canvas, area);
    canvas.restore();
    return;
  }
  // The other tabs are one page, moved up by its scroll and cut to the area.
  hit(area, PanelHit::Kind::page);
  _clip = area;
  const Rect page = area.shift(0, -_state.pageScroll());
  _contentBottom = page.top;
  switch (_state.tab()) {
    case CharacterPanelTab::stats:
      paintStats(canvas, page);
      break;
    case CharacterPanelTab::rites:
      paintRites(canvas, page);
      break;
    case CharacterPanelTab::skins:
      paintSkins(canvas, page);
      break;
    case CharacterPanelTab::appearance:
      paintAppearance(canvas, page);
      break;
    case CharacterPanelTab::story:
      paintStory(canvas, page);
      break;
    case CharacterPanelTab::skills:
      break;
  }
  _clip.reset();
  _state.setPageExtent(_contentBottom + 10 - page.top - area.height());
  if (_state.pageMaxScroll() > 0) {
    const double track = area.height() - 8;
    const double thumb = std::max(24.0, track * area.height() / (area.height() + _state.pageMaxScroll()));
    const double at = (track - thumb) * _state.pageScroll() / _state.pageMaxScroll();
    canvas.drawRect(Rect::fromLTWH(area.right - 6, area.top + 4, 3, track), fill(0xFF2A211B));
    canvas.drawRect(Rect::fromLTWH(area.right - 6, area.top + 4 + at, 3, thumb), fill(kFrameRim));
  }
  canvas.restore();
}

void CharacterPanelView::paintTabs(Canvas& canvas, const Rect& strip) {
  const double each = strip.width() / static_cast<double>(kCharacterPanelTabs.size());
  const std::int64_t points = _state.unspentPoints();
  for (std::size_t i = 0; i < kCharacterPanelTabs.size(); ++i) {
    const CharacterPanelTab tab = kCharacterPanelTabs[i];
    const bool selected = tab == _state.tab();
    const Rect box = Rect::fromLTWH(strip.left + each * static_cast<double>(i), strip.top, each, strip.height());
    canvas.drawRect(box, fill(selected ? 0xFF3A2E24 : 0xFF2A211B));
    if (selected) canvas.drawRect(Rect::fromLTWH(box.left, box.bottom - 2, box.width(), 2), fill(kPanelGold));
    Text& label = text("tab-" + std::to_string(i), 14, selected, characterTabLabel(tab), selected ? kPanelGold : kSoft);
    // A label too wide for its share (a long translation) is drawn smaller.
    double x = box.left + (box.width() - label.width()) / 2;
    if (label.width() > box.width() - 6) {
      Text& small =
          text("tab-small-" + std::to_string(i), 10, selected, characterTabLabel(tab), selected ? kPanelGold : kSoft);
      x = box.left + std::max(3.0, (box.width() - small.width()) / 2);
      small.paint(canvas, Vector2(x, box.top + (box.height() - small.height()) / 2));
    } else {
      label.paint(canvas, Vector2(x, box.top + (box.height() - label.height()) / 2));
    }
    if (tab == CharacterPanelTab::skills && points > 0) {
      const double g =
          SkillPointsGlow::level(std::fmod(_state.elapsedSeconds() / SkillPointsGlow::kPeriodSeconds, 1.0));
      const Rect halo = Rect::fromLTRB(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2);
      frameRect(canvas, halo, kPanelGold, SkillPointsGlow::haloSpread(g), SkillPointsGlow::haloOpacity(g) * 0.6);
      frameRect(canvas, halo, SkillPointsGlow::borderArgb(g), 1.5);
    }
    hit(box, PanelHit::Kind::tab, characterTabName(tab), static_cast<int>(i));
  }
  canvas.drawRect(Rect::fromLTWH(strip.left, strip.bottom, strip.width(), 1), fill(kFrameRim));
}

void CharacterPanelView::paintStats(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const CharacterSheet sheet = characterSheetOf(hero, _state.now(), _state.combatSheet(), &_state.combatDisplay());
  const double left = area.left + kPad;
  const double width = area.width() - 2 * kPad;
  double y = area.top + 8;
  Text& cls = text("stats-class", 24, true, sheet.className, kPanelGold);
  cls.paint(canvas, Vector2(area.left + (area.width() - cls.width()) / 2, y));
  y += cls.height();
  Text& level = text("stats-level", 14, false, "Level " + std::to_string(sheet.level), kText);
  level.paint(canvas, Vector2(area.left + (area.width() - level.width()) / 2, y));
  y += level.height() + 6;
  Text& xpCaption = text("stats-xp-caption", 12, false, "Experience", kPanelMuted);
  xpCaption.paint(canvas, Vector2(left, y));
  Text& xp = text("stats-xp", 12, false, sheet.experienceText, kPanelGold);
  xp.paint(canvas, Vector2(left + width - xp.width(), y));
  y += std::max(xpCaption.height(), xp.height()) + 2;
  canvas.drawRect(Rect::fromLTWH(left, y, width, 8), fill(0xFF2A211B));
  canvas.drawRect(Rect::fromLTWH(left, y, width * sheet.experienceProgress, 8), fill(kPanelGold));
  y += 12;
  Text& repCaption = text("stats-rep-caption", 12, false, "Reputation", kPanelMuted);
  repCaption.paint(canvas, Vector2(left, y));
  Text& rep = text("stats-rep", 12, true, sheet.reputation.label, sheet.reputation.argb);
  rep.paint(canvas, Vector2(left + width - rep.width(), y));
  y += repCaption.height();
  Text& until = text("stats-rep-until", 11, false, sheet.reputation.until, kPanelMuted);
  until.paint(canvas, Vector2(left + width - until.width(), y));
  y += until.height() + 8;
  // Under the standing, centred: the way into the chronicle and how far it has come.
  {
    const std::string label = L10n::trf(QStringLiteral("Chronicle  \u00B7  {done} / {total} chapters"),
                                        {{QStringLiteral("done"), QString::number(sheet.chronicleDone)},
                                         {QStringLiteral("total"), QString::number(sheet.chronicleTotal)}})
                                  .toStdString();
    Text& chronicle = text("stats-chronicle", 12, true, label, kPanelGold, false);
    const double bw = chronicle.width() + 44;
    const Rect box = Rect::fromLTWH(left + (width - bw) / 2, y, bw, 30);
    frameRect(canvas, box, kPanelGold);
    // An open book: two pages and their spine.
    const double bx = box.left + 12;
    const double by = box.top + 10;
    canvas.drawRect(Rect::fromLTWH(bx, by, 7, 10), stroke(kPanelGold, 1.2));
    canvas.drawRect(Rect::fromLTWH(bx + 7, by, 7, 10), stroke(kPanelGold, 1.2));
    chronicle.paint(canvas, Vector2(box.left + 32, box.top + (30 - chronicle.height()) / 2));
    hit(box, PanelHit::Kind::chronicle);
    y += 30 + 10;
  }

  const auto section = [&](const std::string& slot, const std::string& title) {
    Text& t = text(slot, 12, true, title, kPanelGold);
    t.paint(canvas, Vector2(left, y));
    y += t.height() + 4;
  };
  if (!sheet.passives.empty()) {
    section("stats-passives", "Class passives");
    for (std::size_t i = 0; i < sheet.passives.size(); ++i) {
      const double top = y;
      y += 4;
      // A small four-pointed spark, then the line beside it.
      const Vector2 spark(left + 10, top + 11);
      canvas.drawCircle(spark, 2.5, fill(kPanelGold));
      canvas.drawRect(Rect::fromLTWH(spark.x - 0.75, spark.y - 6, 1.5, 12), fill(kPanelGold));
      canvas.drawRect(Rect::fromLTWH(spark.x - 6, spark.y - 0.75, 12, 1.5), fill(kPanelGold));
      drawWrapped(canvas, "stats-passive-" + std::to_string(i), sheet.passives[i], 12, false, kText,
                  Vector2(left + 22, y), width - 28, y);
      const Rect tile = Rect::fromLTWH(left, top, width, y + 4 - top);
      frameRect(canvas, tile, kFrameRim);
      y += 10;
    }
    y += 6;
  }
  const double offenseTop = y;
  std::optional<Rect> firstBar;
  if (sheet.offense) {
    section("stats-offense", "Offense");
    Text& perHit = text("stats-offense-trailing", 11, false, "+250 XP/hit", kPanelMuted);
    perHit.paint(canvas, Vector2(left + width - perHit.width(), y - perHit.height() - 4));
    for (std::size_t i = 0; i < sheet.offense->weaponRows.size(); ++i) {
      const OffenseRow& row = sheet.offense->weaponRows[i];
      const Rect tile = Rect::fromLTWH(left, y, width, 30);
      canvas.drawRect(tile, fill(kCardFill));
      frameRect(canvas, tile, kFrameRim);
      canvas.drawCircle(Vector2(tile.left + 10, tile.top + 11), 5, fill(row.colorArgb));
      Text& label = text("stats-weapon-" + std::to_string(i), 13, false, row.label, kText);
      label.paint(canvas, Vector2(tile.left + 20, tile.top + 3));
      Text& value =
          text("stats-weapon-value-" + std::to_string(i), 13, true, std::to_string(row.rating), kPanelGold, false);
      value.paint(canvas, Vector2(tile.right - 8 - value.width(), tile.top + 3));
      if (row.progress) {
        if (!firstBar) firstBar = Rect::fromLTWH(tile.left + 6, tile.bottom - 7, tile.width() - 12, 4);
        canvas.drawRect(Rect::fromLTWH(tile.left + 6, tile.bottom - 7, tile.width() - 12, 4), fill(0xFF2A211B));
        canvas.drawRect(Rect::fromLTWH(tile.left + 6, tile.bottom - 7, (tile.width() - 12) * *row.progress, 4),
                        fill(kPanelGold));
      }
      y += 36;
    }
    const std::vector<double> widths = statTileWidths(sheet.offense->elementTiles.size(), width);
    double x = left;
    for (std::size_t i = 0; i < sheet.offense->elementTiles.size(); ++i) {
      const OffenseRow& row = sheet.offense->elementTiles[i];
      if (x + widths[i] > left + width + 0.5) {
        x = left;
        y += 34;
      }
      const Rect tile = Rect::fromLTWH(x, y, widths[i], 28);
      canvas.drawRect(tile, fill(kCardFill));
      frameRect(canvas, tile, kFrameRim);
      canvas.drawCircle(Vector2(tile.left + 9, tile.top + 10), 4, fill(row.colorArgb));
      Text& label = text("stats-element-" + std::to_string(i), 12, false, row.label, kText);
      label.paint(canvas, Vector2(tile.left + 18, tile.top + 2));
      Text& value =
          text("stats-element-value-" + std::to_string(i), 13, true, std::to_string(row.rating), kText, false);
      value.paint(canvas, Vector2(tile.right - 6 - value.width(), tile.top + 2));
      if (row.progress) {
        canvas.drawRect(Rect::fromLTWH(tile.left + 5, tile.bottom - 6, (tile.width() - 10) * *row.progress, 3),
                        fill(kPanelGold));
      }
      x += widths[i] + 8;
    }
    if (!sheet.offense->elementTiles.empty()) y += 34;
    if (_state.tutorialSpotlight()) paintDollSpotlight(canvas, Rect{left - 4, offenseTop - 4, left + width + 4, y}, firstBar, y);
    y += 6;
  }
  section("stats-vitals", "Vitals");
  double x = left;
  for (std::size_t i = 0; i < sheet.vitals.size(); ++i) {
    const SheetChip& chip = sheet.vitals[i];
    const double cw = chip.wide ? 168 : 120;
    if (x + cw > left + width + 0.5) {
      x = left;
      y += 44;
    }
    const Rect box = Rect::fromLTWH(x, y, cw, 38);
    canvas.drawRect(box, fill(kCardFill));
    frameRect(canvas, box, kFrameRim);
    Text& label = text("stats-chip-" + std::to_string(i), 10, false, chip.label, kPanelMuted);
    label.paint(canvas, Vector2(box.left + 6, box.top + 2));
    Text& value =
        text("stats-chip-value-" + std::to_string(i), 14, true, chip.value, chip.accent ? kPanelGold : kText, false);
    value.paint(canvas, Vector2(box.left + 6, box.top + 2 + label.height()));
    // A chip that explains itself shows its words on a tap.
    if (!chip.tooltip.empty()) {
      canvas.drawCircle(Vector2(box.right - 8, box.top + 8), 2.5, fill(kPanelMuted));
      hit(box, PanelHit::Kind::chip, chip.label, static_cast<int>(i));
    }
    x += cw + 8;
  }
  y += 46;
  if (const auto& tip = _state.shownTip()) {
    const auto shown = std::find_if(sheet.vitals.begin(), sheet.vitals.end(),
                                    [&](const SheetChip& c) { return c.label == *tip && !c.tooltip.empty(); });
    if (shown != sheet.vitals.end()) {
      const double top = y;
      drawWrapped(canvas, "stats-tip", shown->tooltip, 11, false, kPanelMuted, Vector2(left + 8, y + 4), width - 16, y);
      frameRect(canvas, Rect::fromLTWH(left, top, width, y + 8 - top), kPanelGold);
      y += 14;
    }
  }
  if (sheet.physicalDefense || !sheet.elementResistances.empty()) {
    section("stats-resistances", "Resistances");
    Text& trailing = text("stats-res-trailing", 10, false, CharacterSheet::kResistanceTrailing, kPanelMuted);
    trailing.paint(canvas, Vector2(left + width - trailing.width(), y - trailing.height() - 4));
    if (sheet.physicalDefense) {
      const Rect tile = Rect::fromLTWH(left, y, width, 26);
      canvas.drawRect(tile, fill(kCardFill));
      frameRect(canvas, tile, kFrameRim);
      canvas.drawCircle(Vector2(tile.left + 10, tile.top + 13), 5, fill(0xFFD32F45));
      text("stats-physical", 13, false, "Physical (best weapon)", kText)
          .paint(canvas, Vector2(tile.left + 20, tile.top + 3));
      Text& v =
          text("stats-physical-value", 13, true, formatSheetPercent(*sheet.physicalDefense) + "%", kPanelGold, false);
      v.paint(canvas, Vector2(tile.right - 8 - v.width(), tile.top + 3));
      y += 34;
    }
    const std::vector<double> widths = statTileWidths(sheet.elementResistances.size(), width);
    x = left;
    for (std::size_t i = 0; i < sheet.elementResistances.size(); ++i) {
      const auto& [element, value] = sheet.elementResistances[i];
      if (x + widths[i] > left + width + 0.5) {
        x = left;
        y += 32;
      }
      const Rect tile = Rect::fromLTWH(x, y, widths[i], 26);
      canvas.drawRect(tile, fill(kCardFill));
      frameRect(canvas, tile, kFrameRim);
      canvas.drawCircle(Vector2(tile.left + 9, tile.top + 13), 4, fill(elementArgb(element)));
      std::string name(sim::damageElementName(element));
      if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
      text("stats-res-" + std::to_string(i), 12, false, name, kText)
          .paint(canvas, Vector2(tile.left + 18, tile.top + 4));
      Text& v = text("stats-res-value-" + std::to_string(i), 12, true, formatSheetPercent(value) + "%", kText, false);
      v.paint(canvas, Vector2(tile.right - 6 - v.width(), tile.top + 4));
      x += widths[i] + 8;
    }
  }
  // The last row of tiles stands below y.
  _contentBottom = y + 30;
}

void CharacterPanelView::paintSkills(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::SkillTree* tree = _state.tree();
  if (tree == nullptr) {
    double y = area.top + 28;
    drawWrapped(canvas, "skills-no-class", kNoClassText, 14, false, kSoft, Vector2(area.left + 28, y),
                area.width() - 56, y);
    return;
  }
  const sim::SkillPointMap& points = hero.skillPoints.points();
  const std::int64_t available = sim::SkillTreeRules::availablePoints(hero.level(), points);
  const std::int64_t spent = sim::SkillTreeRules::spentPoints(points);
  // Header.
  const Rect header = Rect::fromLTWH(area.left, area.top, area.width(), 46);
  std::string title = tree->className;
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Text& name = text("skills-title", 13, true, title + "  SKILL TREE", 0xFF9A7A3A);
  name.paint(canvas, Vector2(header.left + kPad, header.top + 5));
  text("skill-points-spent", 11, false, pointsSpentText(spent, nextSkillPointLevel(hero.level())), kPanelMuted)
      .paint(canvas, Vector2(header.left + kPad, header.top + 7 + name.height()));
  const bool some = available > 0;
  Text& pill = text("skill-points-available", 13, true, pointsToSpendText(available), some ? kPanelGold : kPanelMuted);
  const double pillW = pill.width() + 14 + 7 + 20;
  const Rect pillBox = Rect::fromLTWH(header.right - kPad - pillW, header.top + 8, pillW, 30);
  if (some)
    frameRect(canvas, Rect::fromLTRB(pillBox.left - 2, pillBox.top - 2, pillBox.right + 2, pillBox.bottom + 2),
              kPanelGold, 2, 0.35);
  canvas.drawRect(pillBox, fill(some ? 0xFF3A2A12 : 0xFF2A211B));
  frameRect(canvas, pillBox, some ? kPanelGold : kFrameRim);
  GlyphPainter{.icon = sim::SkillIcon::spell, .color = some ? kPanelGold : kPanelMuted}.paint(
      canvas, Vector2(pillBox.left + 10, pillBox.top + 8), Vector2(14, 14));
  pill.paint(canvas, Vector2(pillBox.left + 31, pillBox.top + (30 - pill.height()) / 2));
  canvas.drawRect(Rect::fromLTWH(header.left, header.bottom - 1, header.width(), 1), fill(kFrameRim));
  double top = header.bottom;
  // The reset offer.
  if (_state.skills().resetNpcId()) {
    const SkillResetOffer::View offer = _state.resetOffer().view(_state.skills().resetNpcName(), hero.gold, points);
    const double buttonW = 110;
    const std::vector<std::string> lines = wrap(offer.text, 12, false, area.width() - 3 * kPad - buttonW);
    const double barH = std::max(40.0, 12 + 16.0 * static_cast<double>(lines.size()));
    const Rect bar = Rect::fromLTWH(area.left, top, area.width(), barH);
    canvas.drawRect(bar, fill(0xFF2B1614));
    canvas.drawRect(Rect::fromLTWH(bar.left, bar.bottom - 1, bar.width(), 1), fill(0xFFC45C5C));
    double ty = bar.top + 6;
    drawWrapped(canvas, "skill-reset-text", offer.text, 12, false, kSoft, Vector2(bar.left + kPad, ty),
                area.width() - 3 * kPad - buttonW, ty);
    const Rect button = Rect::fromLTWH(bar.right - kPad - buttonW, bar.top + (barH - 28) / 2, buttonW, 28);
    canvas.drawRect(button, fill(!offer.enabled ? 0xFF2A211B : offer.armed ? 0xFFB8431B : 0xFF6E2A22));
    Text& label = text("skill-reset-button", 12, true, offer.button, offer.enabled ? 0xFFFFFFFF : kPanelMuted);
    label.paint(canvas, Vector2(button.left + (buttonW - label.width()) / 2, button.top + (28 - label.height()) / 2));
    if (offer.enabled) hit(button, PanelHit::Kind::reset);
    top = bar.bottom;
  }
  paintTree(canvas, Rect::fromLTRB(area.left, top, area.right, area.bottom));
}

void CharacterPanelView::paintTree(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::SkillTree& tree = *_state.tree();
  const sim::SkillPointMap& points = hero.skillPoints.points();
  const std::int64_t available = sim::SkillTreeRules::availablePoints(hero.level(), points);
  const double w = area.width();
  const double h = area.height();
  if (w <= 0 || h <= 0) return;
  const SkillTreeLayout layout(tree, w, h);
  const double H = layout.height();
  _state.setScrollExtent(H > h + 1 ? H - h : 0);
  const double scroll = _state.scrollOffset();
  // Content y to the screen: offset 0 shows the bottom of the content.
  const double shift = area.top - (H - h - scroll);
  const auto at = [&](const sim::SkillNode& n) {
    const Vector2 p = layout.positionOf(n);
    return Vector2(area.left + p.x, p.y + shift);
  };
  const double t = std::fmod(_state.elapsedSeconds() / 3.6, 1.0);
  canvas.save();
  canvas.clipRect(area);
  hit(area, PanelHit::Kind::tree);
  // Background: darker away from the root.
  const Vector2 root = at(tree.root());
  canvas.drawRect(area, fill(0xFF0B0807));
  const double far = 0.95 * std::max(w, H);
  for (int i = 10; i >= 1; --i) {
    const double f = static_cast<double>(i) / 10;
    canvas.drawCircle(root, far * f, fill(lerpArgb(0xFF30231A, 0xFF0B0807, f), 0.5));
  }
  const sim::SkillBranch* chosen = tree.chosenExclusiveBranch(points);
  for (const sim::SkillBranch& branch : tree.branches) {
    Vector2 sum;
    int n = 0;
    for (const sim::SkillNode& node : tree.nodes) {
      if (node.branchId == branch.id) {
        sum += at(node);
        ++n;
      }
    }
    if (n == 0) continue;
    const Vector2 centre = sum / n;
    const bool closed = branch.exclusive && chosen != nullptr && chosen != &branch;
    const bool mine = branch.exclusive && chosen == &branch;
    const double alpha = closed ? 0.03 : mine ? 0.26 : 0.13;
    const double radius = branch.exclusive ? 150 : 90;
    for (int i = 4; i >= 1; --i) {
      canvas.drawCircle(centre, radius * i / 4, fill(0xFF000000u | branch.color, alpha / 2.5));
    }
  }
  MoteRandom random{seedOf(tree.classId)};
  for (int i = 0; i < 90; ++i) {
    const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next(), u5 = random.next();
    const double alpha = std::clamp(
        (u4 * 0.28 + 0.1) * ((std::sin(2 * std::numbers::pi * (u3 + t)) * 0.5 + 0.5) * 0.45 + 0.55), 0.0, 1.0);
    canvas.drawCircle(Vector2(area.left + u1 * w, area.top - (H - h - scroll) + u2 * H), u5 * 0.9 + 0.5,
                      fill(0xFFFFE9C4, alpha));
  }
  // The turning ring around the root.
  canvas.drawCircle(root, 33, stroke(kPanelGold, 1, 0.22));
  for (int k = 0; k < 12; ++k) {
    const double a0 = k * std::numbers::pi / 6 + t * 2 * std::numbers::pi / 3;
    std::vector<Vector2> arc;
    for (int s = 0; s <= 4; ++s) {
      const double a = a0 + std::numbers::pi / 14 * s / 4;
      arc.emplace_back(root.x + 39 * std::cos(a), root.y + 39 * std::sin(a));
    }
    polyline(canvas, arc, stroke(kPanelGold, 1, 0.22));
  }
  // Limbs.
  for (const sim::SkillNode& child : tree.nodes) {
    for (const std::string& parentId : child.hangsFrom) {
      const sim::SkillNode* parent = tree.node(parentId);
      if (parent == nullptr) continue;
      const Vector2 a = at(*parent);
      const Vector2 b = at(child);
      const std::optional<Vector2> control = limbControlPoint(a - Vector2(area.left, 0), b - Vector2(area.left, 0), w);
      if (!control) continue;
      const std::vector<Vector2> path = curve(a, *control + Vector2(area.left, 0), b);
      const std::uint32_t colour = layout.colorOf(child);
      const NodeState state = skillNodeStateOf(tree, child, points, available);
      const std::int64_t* held = points.get(parent->id);
      switch (limbLookOf(state, held != nullptr && *held > 0)) {
        case LimbLook::lit: {
          polyline(canvas, path, stroke(colour, 8, 0.3));
          polyline(canvas, path, stroke(lightenArgb(colour, 0.35), 2.6));
          const double len = polylineLength(path);
          for (int i = 0; i < 2; ++i) {
            canvas.drawCircle(pointAlong(path, std::fmod(i / 2.0 + t * 1.5, 1.0) * len), 1.7,
                              fill(lightenArgb(colour, 0.8)));
          }
          break;
        }
        case LimbLook::forsaken:
          dashed(canvas, path, stroke(0xFF2E251D, 1.4), 3, 6);
          break;
        case LimbLook::dashedOpen:
          dashed(canvas, path, stroke(colour, 2, 0.75), 6, 5, t * 22);
          break;
        case LimbLook::dashedHeld:
          dashed(canvas, path, stroke(colour, 2, 0.45), 6, 5);
          break;
        case LimbLook::plain:
          polyline(canvas, path, stroke(0xFF3B2E23, 2));
          break;
      }
    }
  }
  const std::string hint = skillResetHint();
  const std::vector<std::string> hintLines = hint.empty() ? std::vector<std::string>{} : wrap(hint, 10, false, w - 20);
  const double hintTop = area.bottom - 6 - 13.0 * static_cast<double>(hintLines.size());
  // Branch labels at each branch's far end.
  for (const sim::SkillBranch& branch : tree.branches) {
    const sim::SkillNode* first = nullptr;
    const sim::SkillNode* last = nullptr;
    const sim::SkillNode* before = nullptr;
    for (const sim::SkillNode& node : tree.nodes) {
      if (node.branchId != branch.id) continue;
      if (first == nullptr) first = &node;
      before = last;
      last = &node;
    }
    if (last == nullptr) continue;
    const bool closed = branch.exclusive && chosen != nullptr && chosen != &branch;
    const Vector2 L = at(*last);
    const double r = skillNodeRadius(last->kind);
    std::string title = branch.title;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::uint32_t colour =
        closed ? 0xFF5A4C3E : lightenArgb(0xFF000000u | branch.color, branch.exclusive ? 0.25 : 0.1);
    Text& label = text("branch-" + branch.id, branch.exclusive ? 12 : 10, true, title, colour, false);
    const bool down = before != nullptr && last->y < before->y;
    double ty = down ? L.y + r + (last->maxRank && *last->maxRank == 1 ? 20 : 34) : L.y - r - 9 - label.height();
    label.paint(canvas, Vector2(L.x - label.width() / 2, ty));
    if (branch.exclusive) {
      const std::string sub = closed ? "path not taken" : chosen == &branch ? "your path" : "exclusive - choose one";
      Text& s = text("branch-sub-" + branch.id, 9, false, sub, closed ? 0xFF4D4136 : 0xFF9C8B74);
      const double sy = down ? ty + label.height() + 1 : ty - 1 - s.height();
      s.paint(canvas, Vector2(L.x - s.width() / 2, sy));
      // A path that starts from nothing is named at its start too, under its first node.
      const Vector2 F = at(*first);
      const double top = F.y + skillNodeRadius(first->kind) + 22;
      // Never under the reset hint along the area's foot.
      const bool clearOfHint = top + label.height() + s.height() + 4 < hintTop;
      if (first->hangsFrom.empty() && first != last && clearOfHint) {
        label.paint(canvas, Vector2(F.x - label.width() / 2, top));
        s.paint(canvas, Vector2(F.x - s.width() / 2, top + label.height() + 1));
      }
    }
  }
  // Nodes.
  const std::optional<std::string>& selected = _state.skills().selectedNodeId();
  std::optional<double> selectedY;
  for (const sim::SkillNode& node : tree.nodes) {
    const Vector2 c = at(node);
    const std::uint32_t colour = layout.colorOf(node);
    const NodeState state = skillNodeStateOf(tree, node, points, available);
    const std::int64_t* held = points.get(node.id);
    const std::int64_t p = held != nullptr ? *held : 0;
    const bool isSelected = selected == node.id;
    if (isSelected) selectedY = c.y - area.top;
    const bool flashing = _state.skills().lastLearnedNodeId() == node.id && _state.flashPhase() < 1;
    const NodePainter painter({.node = &node,
                               .color = colour,
                               .state = state,
                               .points = p,
                               .selected = isSelected,
                               .crowdedOnRight = layout.crowdedOnRight(node),
                               .isRoot = &node == &tree.root(),
                               .t = t,
                               .f = flashing ? _state.flashPhase() : 1.0});
    const Vector2 origin = c - Vector2(NodePainter::kBoxWidth / 2, 32);
    painter.paint(canvas, origin);
    // The points pill, then the title of a core or keystone node.
    if (painter.hasPill()) {
      Text& pillText = text("node-pts-" + node.id, 9.5, true, painter.pillText(), painter.pillTextColor(), false);
      painter.paintPill(canvas, origin, pillText.width());
      const engine::Rect pill = painter.pillRect(pillText.width());
      pillText.paint(canvas, origin + Vector2(pill.left + (pill.width() - pillText.width()) / 2,
                                              pill.top + (pill.height() - pillText.height()) / 2));
    }
    if (painter.hasTitle()) {
      const double size = 10;
      const bool bold = painter.titleBold();
      const std::vector<std::string> lines = wrap(node.title, size, bold, 110, false);
      double w = 0;
      double h = 0;
      std::vector<Text*> shown;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        Text& line =
            text("node-title-" + node.id + "-" + std::to_string(i), size, bold, lines[i], painter.titleColor(), false);
        w = std::max(w, line.width());
        h += line.height();
        shown.push_back(&line);
      }
      const Vector2 at = origin + painter.titleTopLeft(w, h);
      double y = at.y;
      for (Text* line : shown) {
        line->paint(canvas, Vector2(at.x + (w - line->width()) / 2, y));
        y += line->height();
      }
    }
    // Only the part inside the tree area takes taps: a node scrolled under
    // the header must not take the header's.
    const Rect box = Rect::fromLTWH(c.x - 32, c.y - 32, 64, 80);
    if (box.overlaps(area)) {
      hit(Rect::fromLTRB(std::max(box.left, area.left), std::max(box.top, area.top), std::min(box.right, area.right),
                         std::min(box.bottom, area.bottom)),
          PanelHit::Kind::node, node.id);
    }
  }
  // The shade while more of the tree lies above.
  if (_state.moreAbove()) {
    for (int i = 0; i < 13; ++i) {
      canvas.drawRect(Rect::fromLTWH(area.left, area.top + i * 2, w, 2), fill(0xE60B0807, 1 - i / 13.0));
    }
    const Vector2 cc(area.left + w / 2, area.top + 12);
    canvas.drawPolygon({cc + Vector2(-7, 4), cc + Vector2(0, -4), cc + Vector2(7, 4), cc + Vector2(5, 6),
                        cc + Vector2(0, 0), cc + Vector2(-5, 6)},
                       fill(0xFF9A7A3A));
  }
  if (!hint.empty()) {
    double y = hintTop;
    drawWrapped(canvas, "skills-reset-hint", hint, 10, false, kPanelMuted, Vector2(area.left + 10, y), w - 20, y);
  }
  if (selected && tree.node(*selected) != nullptr && selectedY) paintCard(canvas, area, *selectedY);
  canvas.restore();
}

void CharacterPanelView::paintCard(Canvas& canvas, const Rect& area, double nodeScreenY) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::SkillTree& tree = *_state.tree();
  const sim::SkillNode& node = *tree.node(*_state.skills().selectedNodeId());
  const SkillTreeLayout layout(tree, area.width(), area.height());
  const std::uint32_t colour = layout.colorOf(node);
  const std::int64_t* held = hero.skillPoints.points().get(node.id);
  const std::int64_t points = held != nullptr ? *held : 0;
  const std::optional<sim::SkillBlock> block = sim::SkillTreeRules::blockFor(
      hero.hunterClassId ? std::optional<std::string_view>(*hero.hunterClassId) : std::nullopt, hero.level(), node.id,
      hero.skillPoints.points());
  const double cardW = area.width() - 16;
  const double textW = cardW - 132 - 8 - 24;
  std::vector<std::pair<std::string, std::uint32_t>> lines;
  std::string subline;
  for (const std::string& part : skillDetailSublineParts(tree, node)) {
    subline += (subline.empty() ? "" : "  -  ") + L10n::render(QString::fromStdString(part)).toStdString();
  }
  for (const std::string& l : wrap(subline, 10, false, textW, false)) lines.emplace_back(l, kPanelMuted);
  const std::vector<SkillEffectLine> effects = skillEffectLines(node, points);
  // A long table of levels is shortened to what the card can hold.
  const std::size_t maxEffects = 8;
  for (std::size_t i = 0; i < effects.size() && i < maxEffects; ++i) {
    for (const std::string& l : wrap(effects[i].text, 12, false, textW)) {
      lines.emplace_back(l, effects[i].plain ? kText : kPanelGold);
    }
  }
  const sim::SkillBranch* branch = tree.branchOf(node);
  if (branch != nullptr && !(node.maxRank && *node.maxRank == 1) && points == 0 && !branch->blurb.empty()) {
    for (const std::string& l : wrap(branch->blurb, 10, false, textW)) lines.emplace_back(l, kPanelMuted);
  }
  if (node.note) {
    for (const std::string& l : wrap(*node.note, 10, false, textW)) lines.emplace_back(l, kPanelMuted);
  }
  const double cardH = 14 + 20 + 15.0 * static_cast<double>(lines.size());
  const bool top = skillCardDocksTop(nodeScreenY, area.height(), area.height(), 0);
  const Rect card = Rect::fromLTWH(area.left + 8, top ? area.top + 8 : area.bottom - 8 - cardH, cardW, cardH);
  canvas.drawRect(card, fill(0xF4140F0C));
  frameRect(canvas, card, colour, 1, 0.7);
  hit(card, PanelHit::Kind::card);
  Text& name = text("skill-detail-name", 16, true, node.title, lightenArgb(colour, 0.35), false);
  name.paint(canvas, Vector2(card.left + 12, card.top + 6));
  double y = card.top + 8 + name.height();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool effect = lines[i].second != kPanelMuted || i > 0;
    Text& line = text("skill-detail-line-" + std::to_string(i), effect && lines[i].second != kPanelMuted ? 12 : 10,
                      false, lines[i].first, lines[i].second, false);
    line.paint(canvas, Vector2(card.left + 12, y));
    y += line.height() + 1;
  }
  const Rect close = Rect::fromLTWH(card.right - 28, card.top + 4, 24, 24);
  canvas.drawLine(Vector2(close.left + 6, close.top + 6), Vector2(close.right - 6, close.bottom - 6),
                  stroke(kPanelMuted, 1.6));
  canvas.drawLine(Vector2(close.right - 6, close.top + 6), Vector2(close.left + 6, close.bottom - 6),
                  stroke(kPanelMuted, 1.6));
  hit(close, PanelHit::Kind::cardClose);
  if (!block) {
    Text& label = text("skill-learn-button", 12, true, skillLearnLabel(points), 0xFFFFFFFF);
    const double bw = std::max(120.0, label.width() + 16);
    const Rect button = Rect::fromLTWH(card.right - 8 - bw, card.top + 32, bw, 28);
    canvas.drawRect(button, fill(darkenArgb(colour, 0.25)));
    frameRect(canvas, button, lightenArgb(colour, 0.4));
    label.paint(canvas, Vector2(button.left + (bw - label.width()) / 2, button.top + (28 - label.height()) / 2));
    hit(button, PanelHit::Kind::learn, node.id);
  } else {
    const std::vector<std::string> blockLines = wrap(skillBlockText(*block), 11, false, 132);
    double by = card.top + 32;
    for (std::size_t i = 0; i < blockLines.size(); ++i) {
      Text& b = text("skill-detail-block-" + std::to_string(i), 11, false, blockLines[i],
                     *block == sim::SkillBlock::maxed ? kPanelGold : kPanelMuted, false);
      b.paint(canvas, Vector2(card.right - 8 - b.width(), by));
      by += b.height();
    }
  }
}

void CharacterPanelView::paintRites(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const std::vector<RiteEntry> known = knownRitesOf(hero);
  const RitesView view = ritesViewOf(known, riteRecipeCount(), _state.riteFilter());
  const double left = area.left + kPad;
  const double width = area.width() - 2 * kPad;
  double y = area.top + 10;
  Text& count = text("character-rites-count", 12, true, view.count, 0xFF9A7A3A);
  count.paint(canvas, Vector2(left, y));
  y += count.height() + 4;
  drawWrapped(canvas, "character-rites-hint", view.hint, 11, false, kPanelMuted, Vector2(left, y), width, y);
  y += 8;
  if (view.showFilter) {
    const Rect field = Rect::fromLTWH(left, y, width, 28);
    canvas.drawRect(field, fill(kCardFill));
    frameRect(canvas, field, kFrameRim);
    canvas.drawCircle(Vector2(field.left + 13, field.top + 12), 5, stroke(kPanelMuted, 1.5));
    canvas.drawLine(Vector2(field.left + 17, field.top + 16), Vector2(field.left + 21, field.top + 20),
                    stroke(kPanelMuted, 1.5));
    const bool empty = _state.riteFilter().empty();
    Text& typed =
        text("character-rites-filter", 12, false, empty ? "Filter rites by name or effect" : _state.riteFilter() + "_",
             empty ? kPanelMuted : kText, empty);
    typed.paint(canvas, Vector2(field.left + 28, field.top + (28 - typed.height()) / 2));
    if (!empty) {
      const Rect clear = Rect::fromLTWH(field.right - 26, field.top + 2, 24, 24);
      canvas.drawLine(Vector2(clear.left + 7, clear.top + 7), Vector2(clear.right - 7, clear.bottom - 7),
                      stroke(kSoft, 1.5));
      canvas.drawLine(Vector2(clear.right - 7, clear.top + 7), Vector2(clear.left + 7, clear.bottom - 7),
                      stroke(kSoft, 1.5));
      hit(clear, PanelHit::Kind::riteFilterClear, {}, 0, "Clear filter");
    }
    y += 34;
  }
  if (!view.noMatch.empty()) {
    drawWrapped(canvas, "character-rites-nomatch", view.noMatch, 12, false, kSoft, Vector2(left, y), width, y);
  }
  // Each rite is the forge's known-rite tile, drawn once at twice its size
  // for a sharp edge and laid in at its own.
  const auto riteRow = [&](const RiteEntry& r) {
    const int w = static_cast<int>(std::floor(width));
    std::unique_ptr<engine::Image>& picture = _riteTiles[{r.id, w}];
    if (picture == nullptr) {
      picture = std::make_unique<engine::QtImage>(ForgeKnownRiteTile::picture(r.id, w, 2));
    }
    engine::Paint smooth;
    smooth.filterQuality = engine::FilterQuality::high;
    canvas.drawImageRect(*picture, picture->getBoundingRect(),
                         Rect::fromLTWH(left, y, w, ForgeKnownRiteTile::kHeight), smooth);
    y += ForgeKnownRiteTile::kHeight + 6;
  };
  for (const RiteGroup& g : view.groups) {
    Text& heading = text("character-rites-category-" + std::to_string(g.category), 11, true, g.heading, 0xFF9A7A3A);
    heading.paint(canvas, Vector2(left, y));
    y += heading.height() + 3;
    for (const RiteEntry* r : g.rites) riteRow(*r);
  }
  for (const RiteEntry* r : view.uncategorised) riteRow(*r);
  _contentBottom = y;
}

void CharacterPanelView::paintSkins(Canvas& canvas, const Rect& area) {
  const SkinsView view = skinsViewOf(_state.hero()->forgeSkins, _state.skinsChoice());
  const double left = area.left + kPad;
  const double width = area.width() - 2 * kPad;
  double y = area.top + 10;
  _contentBottom = y;
  if (view.classes.empty()) return;
  Text& count = text("character-skins-count", 12, true, view.count, 0xFF9A7A3A, false);
  count.paint(canvas, Vector2(left, y));
  y += count.height() + 6;
  drawWrapped(canvas, "character-skins-explain", kSkinsExplanation, 11, false, kPanelMuted, Vector2(left, y), width, y);
  y += 8;
  // The class chips, wrapping.
  double x = left;
  constexpr double kChipH = 24;
  for (const SkinClassChip& chip : view.classes) {
    // A text keeps the weight it was made with: the chosen chip's bold one is a slot of its own.
    Text& label = text("character-skins-class-" + chip.classKey + (chip.selected ? "-chosen" : ""), 11, chip.selected,
                       chip.label, chip.selected ? kSkinHighlight : kText, false);
    const double w = label.width() + 18;
    if (x + w > left + width && x > left) {
      x = left;
      y += kChipH + 6;
    }
    const Rect box = Rect::fromLTWH(x, y, w, kChipH);
    canvas.drawRect(box, fill(chip.selected ? 0xFF3A2A12 : kCardFill));
    frameRect(canvas, box, chip.selected ? kSkinHighlight : kFrameRim, chip.selected ? 1.5 : 1);
    label.paint(canvas, Vector2(box.left + 9, box.top + (kChipH - label.height()) / 2));
    if (!chip.selected) hit(box, PanelHit::Kind::skinClass, chip.classKey);
    x += w + 6;
  }
  y += kChipH + 12;
  // A row per tier: its counter, then a tile per look.
  constexpr double kTile = 40 + 8;
  for (const SkinRowView& row : view.rows) {
    Text& tier = text("character-skins-row-" + row.lineKey, 12, true, row.tier, kText, false);
    tier.paint(canvas, Vector2(left, y + 4));
    text("character-skins-row-count-" + row.lineKey, 10, false, row.counter, kPanelMuted, false)
        .paint(canvas, Vector2(left, y + 6 + tier.height()));
    const double tilesLeft = left + 52;
    double tx = tilesLeft;
    double ty = y;
    for (const SkinTileView& tile : row.tiles) {
      if (tx + kTile > left + width && tx > tilesLeft) {
        tx = tilesLeft;
        ty += kTile + 6;
      }
      const Rect box = Rect::fromLTWH(tx, ty, kTile, kTile);
      paintSkinTile(canvas, box, tile);
      hit(box, PanelHit::Kind::skinTile, row.lineKey, static_cast<int>(tile.index), tile.tooltip);
      tx += kTile + 6;
    }
    y = std::max(ty + kTile, y + tier.height() * 2 + 8) + 10;
  }
  // The chosen look's card.
  if (view.detail) {
    const SkinDetailView& d = *view.detail;
    const std::uint32_t frame = forgeSkinRarityColor(d.rarity);
    const double top = y;
    double cy = y + 10;
    Text& name = text("character-skins-detail-name", 14, true, d.name, kText, false);
    const std::vector<std::string> bonus = wrap(d.bonusLine, 12, false, width - 24, false);
    const std::vector<std::string> unlock =
        d.unlockLine ? wrap(*d.unlockLine, 11, false, width - 24, false) : std::vector<std::string>{};
    const double height = 10 + name.height() + 4 + 16 + 4 + 16.0 * static_cast<double>(bonus.size()) + 4 +
                          15.0 * static_cast<double>(unlock.size()) + 10;
    const Rect card = Rect::fromLTWH(left, top, width, height);
    canvas.drawRect(card, fill(kCardFill));
    frameRect(canvas, card, frame, 1.5);
    hit(card, PanelHit::Kind::card);
    name.paint(canvas, Vector2(left + 12, cy));
    cy += name.height() + 4;
    Text& line = text("character-skins-detail-line", 11, true, d.detailLine, frame, false);
    line.paint(canvas, Vector2(left + 12, cy));
    cy += 16 + 4;
    drawWrapped(canvas, "character-skins-detail-bonus", d.bonusLine, 12, false, kSkinHighlight, Vector2(left + 12, cy),
                width - 24, cy, false);
    cy += 4;
    if (d.unlockLine) {
      drawWrapped(canvas, "character-skins-detail-unlock", *d.unlockLine, 11, false, kSoft, Vector2(left + 12, cy),
                  width - 24, cy, false);
    }
    y = card.bottom + 10;
  }
  _contentBottom = y;
}

ItemGroundArt skinTileArt(const SkinTileView& tile) {
  const Item look(tile.itemId, false, Vector2(0, 0), 0, sim::GearTiers::tierOfGroup(tile.tier));
  ItemGroundArt art = look.groundArt();
  if (art.source != ItemArtSource::weaponSheet && art.source != ItemArtSource::armorAtlas) return {};
  return art;
}

void CharacterPanelView::paintSkinTile(Canvas& canvas, const Rect& box, const SkinTileView& tile) {
  const std::uint32_t rarity = forgeSkinRarityColor(tile.rarity);
  canvas.drawRect(box, fill(tile.selected ? 0xFF3A2E22 : 0xFF15100D));
  if (tile.selected) {
    frameRect(canvas, box, kSkinHighlight, 2);
  } else {
    frameRect(canvas, box, rarity, 1.5, tile.unlocked ? 1.0 : 0.45);
  }
  const Rect art = Rect::fromLTRB(box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
  // The look as its line's tier forges it: the cell of that tier's material
  // sheet (or atlas band), as it would lie on the ground; the class's own
  // icon only when no sheet has the look.
  const ItemGroundArt sheet = skinTileArt(tile);
  const auto drawFace = [&]() {
    if (sheet.image != nullptr) {
      const Rect& src = sheet.sourceRect;
      const double k = std::min(art.width() / std::max(1.0, src.width()), art.height() / std::max(1.0, src.height()));
      const double w = src.width() * k;
      const double h = src.height() * k;
      engine::Paint plain;
      plain.isAntiAlias = false;
      canvas.drawImageRect(*sheet.image, src,
                           Rect::fromLTWH(art.left + (art.width() - w) / 2, art.top + (art.height() - h) / 2, w, h),
                           plain);
      return true;
    }
    HotbarSlotView face = hotbarSlotViewOf(tile.itemId, nullptr);
    face.usable = true;
    return drawHotbarIcon(canvas, face, art);
  };
  if (tile.unlocked) {
    (void)drawFace();
    return;
  }
  // A look still locked shows as a dark shape of itself under a lock.
  engine::Paint silhouette;
  silhouette.color = engine::Color::white().withAlpha(0.85);
  canvas.saveLayer(art, silhouette);
  if (drawFace()) {
    engine::Paint shade = fill(0xFF2E2A26);
    shade.blendMode = engine::BlendMode::srcATop;
    canvas.drawRect(art, shade);
  } else {
    canvas.drawRect(art, fill(0xFF141210));
  }
  canvas.restore();
  // The lock: a shackle over a body, white at 54 %.
  const Vector2 c(box.right - 10, box.bottom - 10);
  canvas.drawCircle(c + Vector2(0, -3.5), 3.2, stroke(0xFFFFFFFF, 1.4, 0.54));
  canvas.drawRect(Rect::fromLTWH(c.x - 4.5, c.y - 2.5, 9, 7), fill(0xFFFFFFFF, 0.54));
}

void CharacterPanelView::paintAppearance(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::CharacterPieceAppearance& look = hero.appearance;
  const double left = area.left + kPad;
  const double width = area.width() - 2 * kPad;
  double y = area.top + 8;
  text("appearance-title", 13, true, "Appearance", kPanelGold).paint(canvas, Vector2(left, y));
  Text& sex =
      text("appearance-sex", 12, false,
           sim::OutfitWardrobe::sexOfAppearance(look) == sim::CharacterSex::female ? "Female" : "Male", kPanelMuted);
  sex.paint(canvas, Vector2(left + width - sex.width(), y));
  y += 22;
  // Until the sheets are read, a figure drawn in code in the outfit's colours.
  const auto colourOr = [&](sim::OutfitColorRegion region, std::uint32_t own) {
    const std::optional<std::int64_t> c = regionColorOf(look, region);
    return c ? 0xFF000000u | static_cast<std::uint32_t>(*c & 0xFFFFFF) : own;
  };
  const bool twoColumns = area.width() >= 460;
  const Rect preview = Rect::fromLTWH(left, y, 80, 160);
  canvas.drawRect(preview, fill(kCardFill));
  frameRect(canvas, preview, kFrameRim);
  // The figure the world draws: the hero's layered sheets in its colours,
  // with the weapon it holds, walking.
  LayeredPreviewFields fields{.appearance = look, .scale = 4, .animate = true};
  if (const auto weapon = hero.equipment.find(sim::kSlotMainHand); weapon != hero.equipment.end()) {
    fields.weaponItemId = weapon->second.itemClassId;
    fields.weaponElement = weapon->second.attackElement;
  }
  if (_preview == nullptr) _preview = std::make_shared<LayeredPreviewState>(fields);
  const LayeredPreviewChange change = _preview->setFields(fields);
  if (change.reload || _preview->images().layers.empty()) {
    if (change.reload || !_previewLoading) {
      _previewLoading = true;
      const std::uint64_t token = _preview->beginLoad();
      std::weak_ptr<LayeredPreviewState> weak = _preview;
      loadLayeredPreviewImages(_preview->fields(), [weak, token](std::optional<LayeredPreviewImages> images) {
        if (const auto state = weak.lock(); state != nullptr && images)
          (void)state->applyLoad(token, std::move(*images));
      });
    }
  }
  if (_preview->ready()) {
    const int frame =
        _preview->frameCount() > 0
            ? static_cast<int>(_state.elapsedSeconds() * 1000 / LayeredPreviewState::kCellMs) % _preview->frameCount()
            : 0;
    canvas.save();
    canvas.translate(preview.left + (preview.width() - _preview->width()) / 2,
                     preview.top + (preview.height() - _preview->height()) / 2);
    _preview->paint(canvas, frame);
    canvas.restore();
  } else {
    const double cx = preview.left + 40;
    const double bob = std::sin(_state.elapsedSeconds() * 2 * std::numbers::pi / 1.2) * 1.5;
    const double py = preview.top + 18 + bob;
    canvas.drawRect(Rect::fromLTWH(cx - 16, py + 78, 12, 40),
                    fill(colourOr(sim::OutfitColorRegion::decal, 0xFF4A3A2A)));
    canvas.drawRect(Rect::fromLTWH(cx + 4, py + 78, 12, 40), fill(colourOr(sim::OutfitColorRegion::decal, 0xFF4A3A2A)));
    canvas.drawRect(Rect::fromLTWH(cx - 18, py + 116, 16, 8),
                    fill(colourOr(sim::OutfitColorRegion::shoes, 0xFF2A211B)));
    canvas.drawRect(Rect::fromLTWH(cx + 2, py + 116, 16, 8), fill(colourOr(sim::OutfitColorRegion::shoes, 0xFF2A211B)));
    canvas.drawRect(Rect::fromLTWH(cx - 20, py + 34, 40, 46), fill(colourOr(sim::OutfitColorRegion::robe, 0xFF7A4E26)));
    canvas.drawRect(Rect::fromLTWH(cx - 27, py + 36, 7, 36), fill(colourOr(sim::OutfitColorRegion::skin, 0xFFECBE96)));
    canvas.drawRect(Rect::fromLTWH(cx + 20, py + 36, 7, 36), fill(colourOr(sim::OutfitColorRegion::skin, 0xFFECBE96)));
    canvas.drawCircle(Vector2(cx, py + 18), 15, fill(colourOr(sim::OutfitColorRegion::skin, 0xFFECBE96)));
    canvas.drawRect(Rect::fromLTWH(cx - 16, py, 32, 10), fill(colourOr(sim::OutfitColorRegion::hair, 0xFF4A2F1B)));
    canvas.drawCircle(Vector2(cx - 5, py + 18), 2, fill(colourOr(sim::OutfitColorRegion::eyes, 0xFF18121A)));
    canvas.drawCircle(Vector2(cx + 5, py + 18), 2, fill(colourOr(sim::OutfitColorRegion::eyes, 0xFF18121A)));
  }
  const double rowsLeft = twoColumns ? preview.right + 12 : left;
  double ry = twoColumns ? y : preview.bottom + 8;
  const double rowW = left + width - rowsLeft;
  for (std::size_t i = 0; i < kAppearanceRows.size(); ++i) {
    const sim::OutfitColorRegion region = kAppearanceRows[i];
    const Rect row = Rect::fromLTWH(rowsLeft, ry, rowW, 34);
    const bool focused = _state.appearanceRow() == static_cast<int>(i);
    canvas.drawRect(row, fill(focused ? 0xFF2A211B : kCardFill));
    if (focused) frameRect(canvas, row, kPanelGold);
    std::string label = regionRowLabel(region);
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Text& l = text("appearance-row-" + std::to_string(i), 11, true, label, kSoft);
    l.paint(canvas, Vector2(row.left + 8, row.top + (34 - l.height()) / 2));
    const std::optional<std::int64_t> colour = regionColorOf(look, region);
    const Rect swatch = Rect::fromLTWH(row.left + 92, row.top + 3, 28, 28);
    canvas.drawRect(swatch, fill(colour ? 0xFF000000u | static_cast<std::uint32_t>(*colour & 0xFFFFFF) : 0xFF120D0A));
    if (!colour)
      canvas.drawLine(swatch.topLeft() + Vector2(6, 22), swatch.topLeft() + Vector2(22, 6), stroke(kFrameRim, 1.5));
    frameRect(canvas, swatch, colour ? 0xFFFFFFFF : 0xFF8A6A50);
    const std::vector<std::string> shown = wrap(colorRowText(colour), 12, false, rowW - 92 - 28 - 12 - 24);
    Text& value =
        text("appearance-color-" + regionKeyName(region), 12, false, shown.empty() ? "" : shown.front(), kText, false);
    value.paint(canvas, Vector2(swatch.right + 10, row.top + (34 - value.height()) / 2));
    const Vector2 chev(row.right - 14, row.top + 17);
    canvas.drawLine(chev + Vector2(-4, -6), chev, stroke(kPanelGold, 2));
    canvas.drawLine(chev + Vector2(-4, 6), chev, stroke(kPanelGold, 2));
    hit(row, PanelHit::Kind::colorRow, regionKeyName(region), static_cast<int>(i));
    ry += 38;
  }
  y = std::max(ry, preview.bottom) + 8;
  const bool enabled = _state.canResetColors();
  Text& reset = text("appearance-reset", 12, true, "Reset all colors", enabled ? kPanelGold : kPanelMuted);
  const Rect button = Rect::fromLTWH(area.left + (area.width() - reset.width() - 24) / 2, y, reset.width() + 24, 28);
  const bool focused = _state.appearanceRow() == static_cast<int>(kAppearanceRows.size());
  canvas.drawRect(button, fill(focused ? 0xFF2A211B : kCardFill));
  frameRect(canvas, button, focused ? kPanelGold : kFrameRim);
  reset.paint(canvas, Vector2(button.left + 12, button.top + (28 - reset.height()) / 2));
  if (enabled) hit(button, PanelHit::Kind::resetColors);
  y = button.bottom + 6;
  const std::vector<std::string> note = wrap("Armor you equip is drawn over these colors.", 11, false, width);
  for (std::size_t i = 0; i < note.size(); ++i) {
    Text& n = text("appearance-note-" + std::to_string(i), 11, false, note[i], kPanelMuted, false);
    n.paint(canvas, Vector2(area.left + (area.width() - n.width()) / 2, y));
    y += n.height();
  }
  _contentBottom = y;
}

void CharacterPanelView::paintColorDialog(Canvas& canvas, const Rect& view) {
  const AppearanceColorDialogState& dialog = *_state.colorDialog();
  canvas.drawRect(view, fill(kScrim));
  hit(view, PanelHit::Kind::dialogScrim);
  const double w = std::clamp(view.width() - 32, 320.0, 380.0);
  const std::vector<std::int64_t>& palette = regionPalette(dialog.region());
  const double swatchRows = std::ceil(static_cast<double>(palette.size()) / std::floor((w - 24 + 6) / 34));
  const double h = std::min(view.height() * 0.9, 14 + 24 + 64 + 10 + swatchRows * 34 + 3 * 34 + 44 + 10);
  const Rect box = Rect::fromLTWH(view.left + (view.width() - w) / 2, view.top + (view.height() - h) / 2, w, h);
  canvas.drawRect(box, fill(kFrameFill));
  frameRect(canvas, box, kPanelGold);
  hit(box, PanelHit::Kind::dialog);
  double y = box.top + 12;
  Text& title = text("outfit-hsv-title", 15, true, regionDialogTitle(dialog.region()), kPanelGold);
  title.paint(canvas, Vector2(box.left + 12, y));
  y += title.height() + 6;
  const std::uint32_t current = 0xFF000000u | static_cast<std::uint32_t>(dialog.rgb());
  canvas.drawRect(Rect::fromLTWH(box.left + 12, y, w - 24, 64), fill(current));
  y += 72;
  const int perRow = static_cast<int>(std::floor((w - 24 + 6) / 34));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const double x = box.left + 12 + static_cast<double>(static_cast<int>(i) % perRow) * 34;
    const double sy = y + static_cast<double>(static_cast<int>(i) / perRow) * 34;
    const Rect swatch = Rect::fromLTWH(x, sy, 28, 28);
    canvas.drawRect(swatch, fill(0xFF000000u | static_cast<std::uint32_t>(palette[i])));
    frameRect(canvas, swatch, dialog.highlights(palette[i]) ? 0xFFFFFFFF : 0xFF8A6A50,
              dialog.highlights(palette[i]) ? 2 : 1);
    hit(swatch, PanelHit::Kind::preset, std::to_string(palette[i]));
  }
  y += swatchRows * 34 + 4;
  const double values[3] = {dialog.hsv().h / 360, dialog.hsv().s, dialog.hsv().v};
  for (int i = 0; i < 3; ++i) {
    Text& caption = text("outfit-hsv-caption-" + std::to_string(i), 11, _state.dialogSlider() == i,
                         dialog.sliderText(i), _state.dialogSlider() == i ? kPanelGold : kSoft);
    caption.paint(canvas, Vector2(box.left + 12, y + (28 - caption.height()) / 2));
    const Rect track = Rect::fromLTWH(box.left + 12 + 104, y + 12, w - 24 - 104, 4);
    canvas.drawRect(track, fill(0xFF3A2E24));
    canvas.drawRect(Rect::fromLTWH(track.left, track.top, track.width() * values[i], 4), fill(kPanelGold));
    canvas.drawCircle(Vector2(track.left + track.width() * values[i], track.top + 2), 7, fill(0xFFEDE3D0));
    hit(Rect::fromLTWH(track.left - 8, y, track.width() + 16, 28), PanelHit::Kind::slider,
        i == 0   ? "outfit-hsv-hue"
        : i == 1 ? "outfit-hsv-saturation"
                 : "outfit-hsv-value",
        i);
    y += 34;
  }
  Text& apply = text("outfit-hsv-apply", 13, true, "Apply", 0xFF1E1713);
  const Rect applyBox = Rect::fromLTWH(box.right - 12 - apply.width() - 28, box.bottom - 40, apply.width() + 28, 30);
  canvas.drawRect(applyBox, fill(kPanelGold));
  apply.paint(canvas, Vector2(applyBox.left + 14, applyBox.top + (30 - apply.height()) / 2));
  hit(applyBox, PanelHit::Kind::apply);
  Text& original = text("outfit-hsv-original", 13, false, "Use original", kSoft);
  const Rect originalBox =
      Rect::fromLTWH(applyBox.left - 12 - original.width() - 16, applyBox.top, original.width() + 16, 30);
  original.paint(canvas, Vector2(originalBox.left + 8, originalBox.top + (30 - original.height()) / 2));
  hit(originalBox, PanelHit::Kind::useOriginal);
}

void CharacterPanelView::paintStory(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::ChronicleContext context{.flag = [&hero](std::string_view f) { return hero.storyFlag(f); },
                                      .questLog = &hero.questLog,
                                      .level = hero.level()};
  const sim::StoryGraph graph = sim::StoryGraph::build(context, [&hero](std::int64_t id) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& e : hero.inventory) {
      if (e.itemClassId == id && e.count > 0) n += e.count;
    }
    return n;
  });
  const double left = area.left + 14;
  const double width = area.width() - 28;
  double y = area.top + 6;
  drawWrapped(canvas, "story-intro", "Three paths, one ending: walk any one of them to the Quill Gate.", 12, false,
              kSoft, Vector2(left, y), width, y);
  y += 6;

  // A header per path, each over its column of the graph.
  const bool compact = width < 440;
  const double headerHeight = compact ? 46 : 32;
  const std::size_t n = graph.paths.size();
  const double headerWidth = n > 0 ? (width - 10.0 * static_cast<double>(n - 1)) / static_cast<double>(n) : width;
  for (std::size_t j = 0; j < n; ++j) {
    const sim::StoryPath& path = graph.paths[j];
    const std::uint32_t c = storyPathArgb(path.line);
    const Rect box = Rect::fromLTWH(left + static_cast<double>(j) * (headerWidth + 10), y, headerWidth, headerHeight);
    canvas.drawRect(box, fill(c, 0.10));
    canvas.drawRect(Rect::fromLTWH(box.left, box.bottom - 2, box.width(), 2), fill(c));
    Text& title = text("story-path-" + path.line, 14, true, path.title, c);
    const std::string count = std::to_string(path.done()) + "/" + std::to_string(path.nodes.size());
    Text& progress = path.home ? text("story-path-progress-" + path.line, 11, false,
                                      phrase("Home  {done}/{total}", {{"done", std::to_string(path.done())},
                                                                      {"total", std::to_string(path.nodes.size())}}),
                                      kSoft, false)
                               : text("story-path-progress-" + path.line, 11, false, count, kSoft, false);
    if (compact) {
      const double top = box.top + (headerHeight - title.height() - progress.height()) / 2;
      title.paint(canvas, Vector2(box.left + 8, top));
      progress.paint(canvas, Vector2(box.left + 8, top + title.height()));
    } else {
      title.paint(canvas, Vector2(box.left + 8, box.top + (headerHeight - title.height()) / 2));
      progress.paint(canvas,
                     Vector2(box.right - 8 - progress.width(), box.top + (headerHeight - progress.height()) / 2));
    }
  }
  y += headerHeight + 6;

  // The graph: links first, then the nodes over them, then labels and taps.
  const StoryGraphLayout layout = StoryGraphLayout::compute(graph, width);
  const Vector2 origin(left, y);
  const sim::StoryNode* current = graph.current();
  const std::optional<std::string> selected =
      _state.storySelection() ? _state.storySelection()
                              : (current != nullptr ? std::optional<std::string>(current->questId) : std::nullopt);
  const auto at = [&](const sim::StoryNode& node) -> std::optional<Vector2> {
    const Vector2* p = layout.positionOf(node.questId);
    if (p == nullptr) return std::nullopt;
    return *p + origin;
  };
  const auto link = [&](const sim::StoryNode& a, const sim::StoryNode& b, std::uint32_t c, bool done) {
    const auto pa = at(a);
    const auto pb = at(b);
    if (!pa || !pb) return;
    const std::vector<Vector2> curve = storyLinkCurve(*pa, *pb);
    for (std::size_t i = 1; i < curve.size(); ++i) {
      canvas.drawLine(curve[i - 1], curve[i], done ? stroke(c, 2.5) : stroke(0xFF4A3B2F, 1.5));
    }
  };
  using S = sim::StoryNodeStatus;
  for (const sim::StoryPath& path : graph.paths) {
    const std::uint32_t c = storyPathArgb(path.line);
    for (std::size_t a = 1; a < path.nodes.size(); ++a) {
      const sim::StoryNode& from = path.nodes[a - 1];
      const auto crossing = std::find_if(graph.crossings.begin(), graph.crossings.end(), [&](const auto& x) {
        const auto it = x.before.find(path.line);
        return it != x.before.end() && it->second == static_cast<std::int64_t>(a);
      });
      if (crossing != graph.crossings.end()) {
        link(from, crossing->node, c, from.status == S::done);
        link(crossing->node, path.nodes[a], c, from.status == S::done && crossing->node.status == S::done);
      } else {
        link(from, path.nodes[a], c, from.status == S::done);
      }
    }
    if (!path.nodes.empty() && !graph.quill.nodes.empty()) {
      link(path.nodes.back(), graph.quill.nodes.front(), c, path.complete());
    }
  }
  for (std::size_t j = 1; j < graph.quill.nodes.size(); ++j) {
    link(graph.quill.nodes[j - 1], graph.quill.nodes[j], 0xFFFFD27A, graph.quill.nodes[j - 1].status == S::done);
  }
  for (const sim::StoryNode* node : graph.nodes()) {
    const auto p = at(*node);
    if (!p) continue;
    const double r = StoryGraphLayout::radiusOf(*node);
    const std::uint32_t c = storyPathArgb(node->line);
    if (node->ending) {
      canvas.drawCircle(*p, r + 9, fill(0xFFFF5A36, 0.3));
      std::vector<Vector2> burst;
      for (int i = 0; i < 16; ++i) {
        const double angle = i * std::numbers::pi / 8 - std::numbers::pi / 2;
        const double d = i % 2 == 0 ? r + 6 : r + 1;
        burst.emplace_back(p->x + std::cos(angle) * d, p->y + std::sin(angle) * d);
      }
      canvas.drawPolygon(burst, fill(0xFFFF5A36));
    }
    const std::uint32_t body = node->status == S::done           ? c
                               : node->status == S::ready        ? 0xFFF4E38A
                               : node->status == S::undiscovered ? 0xFF181310
                                                                 : 0xFF2A211B;
    canvas.drawCircle(*p, r, fill(body));
    const std::uint32_t ring = node->ending ? 0xFFFFD27A : node->status == S::undiscovered ? 0xFF4A3B2F : c;
    canvas.drawCircle(*p, r, stroke(ring, node->status == S::undiscovered ? 1.2 : 2));
    const auto glyph = [&](const char* mark, std::uint32_t argb) {
      Text& g = text("story-glyph-" + node->questId, 1.25 * r, true, mark, argb, false);
      g.paint(canvas, Vector2(p->x - g.width() / 2, p->y - g.height() / 2));
    };
    switch (node->status) {
      case S::done: {
        const std::vector<Vector2> tick{*p + Vector2(-0.45 * r, 0.02 * r), *p + Vector2(-0.12 * r, 0.36 * r),
                                        *p + Vector2(0.48 * r, -0.34 * r)};
        const double w = std::max(0.2 * r, 2.0);
        canvas.drawLine(tick[0], tick[1], stroke(0xFF16110E, w));
        canvas.drawLine(tick[1], tick[2], stroke(0xFF16110E, w));
        break;
      }
      case S::ready:
        glyph("!", 0xFF16110E);
        break;
      case S::active:
        canvas.drawCircle(*p, 0.42 * r, fill(c));
        break;
      case S::available:
        glyph("!", c);
        break;
      case S::undiscovered:
        glyph("?", node->ending ? 0xFFFFD27A : 0xFF8A7A66);
        break;
    }
    if (selected && *selected == node->questId) canvas.drawCircle(*p, r + 3.5, stroke(0xFFEDE3D0, 1.6));
    // The tap target, and the title beside the node where there is room.
    const bool labelled = node->discovered() && (layout.wide || node->line == "shared" || node->line == "quill");
    double right = origin.x + layout.width;
    for (std::size_t j = 0; j < graph.paths.size() && j < layout.columns.size(); ++j) {
      if (graph.paths[j].line == node->line) right = origin.x + layout.columns[j].first + layout.columns[j].second;
    }
    const Rect box = Rect::fromLTWH(p->x - r - 4, p->y - r - 4,
                                    labelled ? std::max(2 * r + 8, right - (p->x - r - 4)) : 2 * r + 8, 2 * r + 8);
    hit(box, PanelHit::Kind::storyNode, node->questId);
    if (labelled) {
      Text& label =
          text("story-label-" + node->questId, 11, false, node->title, node->status == S::done ? kSoft : kText);
      const double labelLeft = p->x + StoryGraphLayout::labelOffset(*node);
      canvas.save();
      canvas.clipRect(Rect::fromLTRB(labelLeft, p->y - 16, std::max(labelLeft, right), p->y + 16));
      label.paint(canvas, Vector2(labelLeft, p->y - label.height() / 2));
      canvas.restore();
    }
  }
  if (!graph.quill.nodes.empty()) {
    if (const auto gate = at(graph.quill.nodes.front())) {
      Text& g = text("story-gate-label", 12, true,
                     graph.gateOpen() ? "THE QUILL GATE" : "THE QUILL GATE  ·  finish any one path", 0xFFFFD27A);
      g.paint(canvas, Vector2(origin.x + (layout.width - g.width()) / 2, gate->y - 38));
    }
  }
  y += layout.height;
  canvas.drawRect(Rect::fromLTWH(area.left, y, area.width(), 1), fill(0xFF6B5340));
  y += 1;

  // The card of the selected step.
  const sim::StoryNode* shown = selected ? graph.node(*selected) : nullptr;
  const std::vector<std::string> where =
      storyNodeWhereLines(shown, [&hero](const std::string& f) { return hero.storyFlag(f); });
  const Rect card = Rect::fromLTWH(area.left, y, area.width(), 112 + 14 * static_cast<double>(where.size()));
  canvas.drawRect(card, fill(0xFF2A211B));
  if (shown == nullptr) {
    Text& empty = text("story-node-card", 14, false, "Tap a quest to read about it.", kSoft);
    empty.paint(canvas, Vector2(card.left + (card.width() - empty.width()) / 2, card.top + (112 - empty.height()) / 2));
  } else {
    const bool undiscovered = shown->status == S::undiscovered;
    const std::uint32_t c = shown->ending ? 0xFFFFD27A : storyPathArgb(shown->line);
    double cy = card.top + 8;
    Text& title = text("story-node-title", 15, true, undiscovered ? "Undiscovered quest" : shown->title, c);
    title.paint(canvas, Vector2(card.left + 14, cy));
    Text& status = text("story-node-status", 12, false, storyNodeStatusText(*shown),
                        shown->status == S::ready ? 0xFFF4E38A : kSoft, false);
    status.paint(canvas, Vector2(card.left + 14 + title.width() + 8, cy + 2));
    cy += title.height() + 2;
    Text& subtitle = text("story-node-subtitle", 11, false, storyNodeSubtitle(graph, *shown), 0xFF8A7A66, false);
    subtitle.paint(canvas, Vector2(card.left + 14, cy));
    cy += subtitle.height() + 4;
    const std::string summary =
        !undiscovered             ? shown->text
        : shown->ending           ? "Where every path ends. Nobody who walked that far has told what waits there."
        : shown->line == "shared" ? "Whichever path you walk, it leads through here before it goes on."
                                  : "Finish the quest before it to learn what comes next.";
    drawWrapped(canvas, "story-node-summary", summary, 13, false, kSoft, Vector2(card.left + 14, cy), card.width() - 28,
                cy);
    // Where the lore still to be read lies, under the summary at the card's foot.
    double wy = card.bottom - 8 - 14 * static_cast<double>(where.size());
    for (std::size_t i = 0; i < where.size(); ++i) {
      Text& line = text("story-node-where-" + std::to_string(i), 11, false, where[i], 0xFF8A7A66, false);
      canvas.save();
      canvas.clipRect(Rect::fromLTWH(card.left + 14, wy - 1, card.width() - 28, 16));
      line.paint(canvas, Vector2(card.left + 14, wy));
      canvas.restore();
      wy += 14;
    }
  }
  y = card.bottom + 8;
  _contentBottom = y;
}

}  // namespace quill::client
