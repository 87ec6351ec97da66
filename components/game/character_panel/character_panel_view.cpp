/*
 * Paints the open character panel afresh each frame and turns taps, drags and wheel steps on it
 * into calls on the panel state. render() empties the hit list, and painting then appends a box
 * for each control, so the list lies in paint order and hitAt() reads it backwards to find the
 * topmost. Input is therefore judged against the boxes of the last rendered frame. Pages are laid
 * out by a running y that starts above the visible area by the scroll; the bottom they report in
 * _contentBottom gives the next scroll range. Text objects and wrapped lines outlive the frame in
 * caches keyed by slot and by content.
 */
#include "components/game/character_panel/character_panel_view.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/character_panel/character_panel_paint.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_node_painter.h"
#include "components/game/character_panel/story_graph_layout.h"
#include "components/game/hud/hud_views.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/overlays/doll_tutorial_state.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "engine/text/text_paint.h"
#include "sim/quests/story_graph.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using namespace character_panel_paint;

// Corner radius shared by the halo and the glowing tab's outline. A ring d pixels out uses 4 + d,
// which keeps its corners concentric with the outline.
constexpr double kSkillPointsGlowRadius = 4;

// The halo behind a glowing control: rings a pixel wide outward from its
// edge, each as strong as the blurred halo is at its distance, so it fades
// out smoothly instead of ending in a hard line.
void paintSkillPointsHalo(Canvas& canvas, const Rect& box, double g) {
  // Past the solid spread the halo is followed for 2.5 sigma more and then dropped. With a spread
  // of 2 and a sigma of 4 the reach is 12, which gives twelve rings, at 0.5 up to 11.5.
  const double reach = SkillPointsGlow::haloSpread(g) + 2.5 * SkillPointsGlow::haloSigma(g);
  // Starting half a pixel out makes each one-pixel stroke cover a whole pixel step, 0 to 1, then 1
  // to 2, so neighbouring rings meet without doubling their alpha.
  for (double d = 0.5; d < reach; d += 1) {
    const double alpha = SkillPointsGlow::haloOpacity(g) * SkillPointsGlow::haloShare(g, d);
    const Rect ring = Rect::fromLTRB(box.left - d, box.top - d, box.right + d, box.bottom + d);
    canvas.drawPolygon(characterPanelRoundedOutline(ring, kSkillPointsGlowRadius + d),
                       characterPanelStroke(kPanelGold, 1, alpha));
  }
}

// A bar with rounded ends on its dark track, filled in gold up to `progress`.
void paintRoundedBar(Canvas& canvas, const Rect& track, double progress, double radius) {
  // The track is painted before the early return below, so a bar without progress still shows as
  // an empty groove.
  canvas.drawPolygon(characterPanelRoundedOutline(track, radius), characterPanelFill(0xFF2A211B));
  // NaN would pass straight through clamp, so a progress that is not finite counts as 0 first. On
  // a track 200 wide, 0.25 fills 50 and 1.3 fills 200.
  const double filled = track.width() * std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
  if (filled <= 0) return;
  canvas.drawPolygon(
      characterPanelRoundedOutline(Rect::fromLTWH(track.left, track.top, filled, track.height()), radius),
      characterPanelFill(kPanelGold));
}

}  // namespace

// viewRect is asked again by each render(), so the panel follows a view that changes size. An
// empty function is allowed and gives an empty view, in which nothing is painted.
CharacterPanelView::CharacterPanelView(CharacterPanelState& state, std::function<Rect()> viewRect)
    : _state(state), _viewRect(std::move(viewRect)) {}

CharacterPanelView::~CharacterPanelView() = default;

// Gives the one Text that belongs to `slot`, made on first use and set to the new value on each
// call. Two texts alive at the same time need different slots: a second call with the same slot
// changes what the first reference shows. The object sits behind a unique_ptr, so the reference
// survives later insertions into the map.
CharacterPanelView::Text& CharacterPanelView::text(const std::string& slot, double size, bool bold,
                                                   const std::string& value, std::uint32_t argb, bool translate,
                                                   bool italic) {
  auto& t = _texts[slot];
  if (t == nullptr) t = std::make_unique<Text>(size, bold);
  // Size and weight are set again too, since a slot found in the map may have been made with
  // others.
  t->set(value, argb, translate, size, bold, italic);
  return *t;
}

// Breaks a text greedily into lines at most `width` pixels wide: words join the current line until
// the next would overrun it, and a single word that is too wide is cut. Text that is empty or only
// spaces gives no lines.
std::vector<std::string> CharacterPanelView::wrap(const std::string& value, double size, bool bold, double width,
                                                  bool translate) {
  // The localisation revision is part of the key, so lines wrapped before it changed are not found
  // again. The width counts in whole pixels: 200.2 and 200.9 share one entry.
  const std::string key = std::to_string(L10n::revision()) + "|" + std::to_string(size) + "|" +
                          std::to_string(static_cast<int>(width)) + "|" + (bold ? "b|" : "n|") + value;
  if (const auto it = _wrapped.find(key); it != _wrapped.end()) return it->second;
  // The cache holds the texts of a few frames; a flood of new ones starts it afresh.
  if (_wrapped.size() > 256) _wrapped.clear();
  // The whole text is translated before it is split, because a translation is looked up by the
  // full sentence and its words and lengths differ from the source.
  const std::string shown =
      GameUiTheme::sanitizeDisplayText(translate ? L10n::render(QString::fromStdString(value)).toStdString() : value);
  // Lines are measured in this style, so the breaks hold only for text drawn with the same family,
  // size and weight.
  engine::TextStyle style;
  style.fontFamily = kCharacterPanelFamily;
  style.fontSize = size;
  style.fontWeight = bold ? 700 : 500;
  auto& engine = engine::Quarry::textLayout();
  // Each measurement lays out the string from its start, and the loops below measure once or more
  // per word. This is the work the cache spares on later frames.
  const auto widthOf = [&](const std::string& s) {
    return engine.layout(s, style, engine::TextDirection::ltr)->width();
  };
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < shown.size()) {
    // Only spaces separate words. Two in a row give an empty word, which keeps the second space
    // inside a line, while spaces before the first word vanish because an empty line takes the
    // word alone.
    std::size_t j = shown.find(' ', i);
    if (j == std::string::npos) j = shown.size();
    std::string word = shown.substr(i, j - i);
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A break needs something on the line already; otherwise a too wide first word would push an
    // empty line ahead of itself.
    if (!line.empty() && widthOf(candidate) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    // A word wider than the line on its own is cut between code points.
    while (widthOf(line) > width && line.size() > 1) {
      // Bytes of the form 10xxxxxx continue a UTF-8 code point, so stepping back over them finds
      // where the last one starts. For a one-byte letter followed by a two-byte one, size is 3 and
      // cut goes from 2 to 1, leaving the first letter whole.
      std::size_t cut = line.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      std::size_t keep = cut;
      // Drops one code point at a time from the end until the rest fits. A first character of one
      // byte stops this at 1 and is taken even if too wide, so the outer loop still moves forward.
      while (keep > 1 && widthOf(line.substr(0, keep)) > width) {
        --keep;
        while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
      }
      // Zero means that not even the first code point, one of several bytes, fits. The line is
      // left too wide here, since cutting off nothing would repeat the outer loop forever.
      if (keep == 0) break;
      lines.push_back(line.substr(0, keep));
      line = line.substr(keep);
    }
    // Steps over the space itself. After the last word this passes the end of the text and ends
    // the loop.
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  _wrapped.emplace(key, lines);
  return lines;
}

// Paints the wrapped lines downward from `y` and leaves `y` under the last one, so callers can go
// on from there or measure the block. Only the x of `at` is used. An empty text leaves `y` as it
// was.
void CharacterPanelView::drawWrapped(Canvas& canvas, const std::string& slot, const std::string& value, double size,
                                     bool bold, std::uint32_t argb, Vector2 at, double width, double& y,
                                     bool translate) {
  const std::vector<std::string> lines = wrap(value, size, bold, width, translate);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The lines are already translated, hence the false; translating fragments again would look up
    // pieces of sentences. Each line has its own slot, such as "stats-tip#0", because one Text
    // holds one line.
    Text& t = text(slot + "#" + std::to_string(i), size, bold, lines[i], argb, false);
    t.paint(canvas, Vector2(at.x, y));
    y += t.height();
  }
}

// Records a control's box for later input. While a page is painted the box is cut to the visible
// area, so a row scrolled under the tabs cannot be tapped through them. With a clip top of 100, a
// box from 80 to 110 keeps 100 to 110, and one from 60 to 90 is dropped.
void CharacterPanelView::hit(Rect box, PanelHit::Kind kind, std::string id, int index, std::string tooltip) {
  if (_clip) {
    box = Rect::fromLTRB(std::max(box.left, _clip->left), std::max(box.top, _clip->top),
                         std::min(box.right, _clip->right), std::min(box.bottom, _clip->bottom));
    if (box.isEmpty()) return;
  }
  _hits.push_back(PanelHit{box, kind, std::move(id), index, std::move(tooltip)});
}

// Files a box under a name, cut like a hit box but taking no part in input. An empty box is
// dropped even without a clip. A key may occur several times, as it does for the proficiency bars.
void CharacterPanelView::name(std::string key, Rect box) {
  if (_clip) {
    box = Rect::fromLTRB(std::max(box.left, _clip->left), std::max(box.top, _clip->top),
                         std::min(box.right, _clip->right), std::min(box.bottom, _clip->bottom));
  }
  if (box.isEmpty()) return;
  _named.emplace_back(std::move(key), box);
}

// Looks up the topmost box alone: if that one has no tooltip the answer is empty, even when a box
// beneath it has one. Tooltips are stored as source text and translated when asked for.
std::string CharacterPanelView::tooltipAt(Vector2 point) const {
  if (!_state.isOpen()) return {};
  const PanelHit* h = hitAt(point);
  if (h == nullptr || h->tooltip.empty()) return {};
  return L10n::render(QString::fromStdString(h->tooltip)).toStdString();
}

// Searches from the box painted last to the first. The close button lies within both the frame and
// the scrim, yet wins because it was added after them. The pointer leads into _hits and is valid
// only until the next render() empties it, so whoever keeps a hit copies it.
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

// Marks the offense card during the doll's lesson: frames around it, an arrow under its first bar
// and a caption. `y` comes in as the card's bottom and goes out below the caption, so the next
// section moves down to make room.
void CharacterPanelView::paintDollSpotlight(engine::Canvas& canvas, const Rect& card, const std::optional<Rect>& bar,
                                            double& y) {
  // A gold glow and rim that swell and ebb over 0.9 s, by the panel's clock.
  const double phase = std::fmod(_state.elapsedSeconds() / 0.9, 2.0);
  // Folds the phase, which runs from 0 to 2, into a rise and a fall, and the next line smooths
  // both ends. After 1.35 s the phase is 1.5, linear is 0.5 and t is 0.5; a full cycle takes 1.8
  // s.
  const double linear = phase < 1 ? phase : 2 - phase;
  const double t = linear * linear * (3 - 2 * linear);
  constexpr std::uint32_t kGold = 0xFFFFC93C;
  constexpr std::uint32_t kArrowRim = 0xFF2E1A05;
  for (int i = 3; i >= 1; --i) {
    // The outer frames are the fainter ones: the third stands 6 to 12 pixels out at an alpha of
    // 0.08 to 0.18, the first 2 to 4 out at 0.25 to 0.55.
    const double grow = (2 + 2 * t) * i;
    characterPanelFrame(canvas, Rect{card.left - grow, card.top - grow, card.right + grow, card.bottom + grow}, kGold,
                        2, (0.25 + 0.3 * t) / i);
  }
  characterPanelFrame(canvas, card, kGold, 2, 0.6 + 0.4 * t);
  // An up arrow bobbing under the proficiency bar; none without a bar.
  if (bar) {
    const double w = 22;
    const double h = 20;
    // The arrow's top moves between 2 and 7 below the bar. At its lowest it ends 27 below, or 28
    // with half the rim's width, which is why the caption leaves 30.
    const double top = bar->bottom + 2 + 5 * t;
    const double cx = bar->left + bar->width() / 2;
    std::vector<Vector2> arrow = headArrow(cx, top + h, w, h);
    // Mirrors the points within the band from top to top + h. With top 100 and h 20, a point at
    // 120 goes to 100 and one at 100 to 120, which turns the arrow over.
    for (Vector2& p : arrow) p.y = top + (top + h - p.y);
    canvas.drawPolygon(arrow, characterPanelFill(kGold));
    // A dark rim keeps the gold arrow apart from the gold bar it points at.
    canvas.drawPolygon(arrow, characterPanelStroke(kArrowRim, 2));
  }
  // The caption starts below the arrow's lowest bob.
  if (bar) y = std::max(y, bar->bottom + 30);
  drawWrapped(canvas, "stats-doll-caption", kDollTutorialCaption, 12, true, kGold, Vector2(card.left + 4, y),
              card.width() - 8, y);
  y += 12;
}

// Keeps a copy of the pressed hit, since the list may be rebuilt several times before the release.
// A press on nothing stores an empty value.
void CharacterPanelView::onTapDown(engine::TapDownEvent& event) {
  const PanelHit* h = hitAt(event.localPosition());
  _pressed = h != nullptr ? std::optional<PanelHit>(*h) : std::nullopt;
}

void CharacterPanelView::onTapUp(engine::TapUpEvent& event) {
  // The press is taken out before any return below, so it can't be matched with a later release.
  const std::optional<PanelHit> pressed = std::exchange(_pressed, std::nullopt);
  // During the doll's lesson the first release anywhere closes the sheet.
  if (_state.isOpen() && _state.tutorialSpotlight()) {
    _state.close();
    return;
  }
  // Looked up anew at the release point and compared by kind and id, not by pointer or box: frames
  // rendered in between have rebuilt the list, and a scroll may have moved the control.
  const PanelHit* h = hitAt(event.localPosition());
  // A tap acts only where it was pressed and released.
  if (h == nullptr || !pressed || pressed->kind != h->kind || pressed->id != h->id) return;
  tapAt(event.localPosition());
}

// What lies under the start point owns the whole drag, even when the pointer later leaves it. A
// slider takes its value from that point at once, without waiting for a movement.
void CharacterPanelView::onDragStart(engine::DragStartEvent& event) {
  const PanelHit* h = hitAt(event.localPosition());
  _dragging = h != nullptr ? std::optional<PanelHit>(*h) : std::nullopt;
  _dragLast = event.localPosition();
  if (_dragging && _dragging->kind == PanelHit::Kind::slider) slide(*_dragging, _dragLast);
}

// Moves whatever the drag began on by the distance since the last event. A pointer going from y
// 100 to y 130 sends 30 to the tree but -30 to a page, because the two scroll values count in
// opposite directions.
void CharacterPanelView::onDragUpdate(engine::DragUpdateEvent& event) {
  if (!_dragging) return;
  // Where the pointer is now: the event's end lies one step further on.
  const Vector2 at = event.localStartPosition();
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
  // Updated also when nothing scrolled, so that each event carries only its own step.
  _dragLast = at;
}

void CharacterPanelView::onDragEnd(engine::DragEndEvent&) {
  _dragging.reset();
}

// Returns whether the panel takes the wheel step; false, which leaves it to others, is given only
// while the panel is closed. The signs follow the drag: a dy of 40 sends 40 to the tree and -40 to
// a page.
bool CharacterPanelView::wheel(Vector2 point, double dy) {
  if (!_state.isOpen()) return false;
  // Over the frame the wheel moves what a drag there would: the tree on the
  // Skills tab, the page on every other. The backdrop and an open colour
  // dialog keep it, so the world under the panel does not move either.
  if (_state.colorDialog() || !_frame.contains(point)) return true;
  if (_state.tab() == CharacterPanelTab::skills) {
    _state.scrollBy(dy);
  } else {
    _state.scrollPageBy(-dy);
  }
  return true;
}

// Sets one component of the open colour dialog from the pointer's place along the slider, held to
// its ends. With a box from 100 to 300, x 150 gives 0.25, which is 90 for component 0 and 0.25 for
// the others; x 350 counts as the right end.
void CharacterPanelView::slide(const PanelHit& slider, Vector2 point) {
  auto& dialog = _state.colorDialog();
  // A drag can outlast the dialog it began in, so its absence is an ordinary case here.
  if (!dialog) return;
  // The lower bound of 1 keeps a slider without width from dividing by zero.
  const double f = std::clamp((point.x - slider.box.left) / std::max(1.0, slider.box.width()), 0.0, 1.0);
  dialog->setComponent(slider.index, f * (slider.index == 0 ? 360 : 1));
}

// Carries out the action of the topmost control at the point. It does not check the press;
// onTapUp() does that before calling it.
void CharacterPanelView::tapAt(Vector2 point) {
  const PanelHit* found = hitAt(point);
  if (found == nullptr) return;
  // A copy, so the actions below do not depend on an entry of a list that render() rebuilds.
  const PanelHit h = *found;
  using K = PanelHit::Kind;
  switch (h.kind) {
    case K::scrim:
    case K::close:
      _state.close();
      break;
    case K::tab:
      // The index is the one paintTabs() stored while walking this same array, so it lies within
      // it.
      _state.select(kCharacterPanelTabs[static_cast<std::size_t>(h.index)]);
      break;
    case K::node:
      _state.tapNode(h.id);
      break;
    case K::tree:
      _state.tapEmptyTree();
      break;
    case K::learn:
      // withClick() only wraps the action; the trailing parentheses run it. Without them the tap
      // would do nothing.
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
      // A preset's id must be a decimal number, because stoll throws on text it can't read as one.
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
    // These kinds do nothing when tapped but still have to be in the hit list: as the topmost box
    // they stop a tap on bare panel from reaching the scrim beneath, which would close the sheet.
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

// Builds a frame from the back to the front: scrim, panel, then the colour dialog. Since later
// hits win, this order also decides who gets a tap.
void CharacterPanelView::render(Canvas& canvas) {
  // Cleared before the check for an open panel, so a closed one keeps no boxes from its last frame
  // that could still be hit.
  _hits.clear();
  _named.clear();
  _frame = Rect{};
  _view = _viewRect ? _viewRect() : Rect{};
  if (!_state.isOpen() || _view.isEmpty()) return;
  canvas.drawRect(_view, characterPanelFill(kCharacterPanelScrim));
  hit(_view, PanelHit::Kind::scrim);
  const bool compact = _view.width() < 720;
  const double margin = compact ? 6 : 16;
  // A view under 720 wide is filled but for the margin: 600 gives 588. A wider one caps the panel
  // at kWidth, and its margins may grow.
  const double w = compact ? _view.width() - 2 * margin : std::min(kWidth, _view.width() - 2 * margin);
  double h = compact ? _view.height() - 2 * margin : std::min(kHeight, _view.height() - 2 * margin);
  double top = _view.top + (_view.height() - h) / 2;
  // Filling a small window, the frame starts below the corner of the hero's
  // bars and the view's buttons, which stand over the game.
  if (compact && _view.height() - TopBarCorner::bottom() - margin >= 200) {
    // Done only if at least 200 pixels of height remain; a shorter view keeps the centred frame,
    // which may then lie under those controls. If the corner ended at 80 in a view 700 high, 614
    // would remain and the frame would start at 80.
    top = _view.top + TopBarCorner::bottom();
    h = _view.bottom - margin - top;
  }
  _frame = Rect::fromLTWH(_view.left + (_view.width() - w) / 2, top, w, h);
  paintFrame(canvas);
  // Painted last and over the whole view, so the dialog's boxes come before the frame's in every
  // lookup.
  if (_state.colorDialog()) paintColorDialog(canvas, _view);
}

// Paints the title, the close button, the tabs and the chosen tab's content. The content is drawn
// under a canvas clip that each way out has to restore, or it would cut off what is painted
// afterwards.
void CharacterPanelView::paintFrame(Canvas& canvas) {
  canvas.drawRect(_frame, characterPanelFill(kCharacterPanelFrameFill));
  characterPanelFrame(canvas, _frame, kCharacterPanelFrameRim);
  hit(_frame, PanelHit::Kind::frame);
  Text& title = text("title", 18, true, CharacterPanelState::kTitle, kPanelGold);
  title.paint(canvas,
              Vector2(_frame.left + kCharacterPanelPad, _frame.top + (kCharacterPanelHeader - title.height()) / 2));
  // The whole 32 pixel square takes the tap, while the cross fills only its inner 12, inset by 10
  // on each side.
  const Rect close = Rect::fromLTWH(_frame.right - 40, _frame.top + 6, 32, 32);
  canvas.drawLine(Vector2(close.left + 10, close.top + 10), Vector2(close.right - 10, close.bottom - 10),
                  characterPanelStroke(kCharacterPanelSoft, 2));
  canvas.drawLine(Vector2(close.right - 10, close.top + 10), Vector2(close.left + 10, close.bottom - 10),
                  characterPanelStroke(kCharacterPanelSoft, 2));
  hit(close, PanelHit::Kind::close);
  const sim::HeadlessActor* hero = _state.hero();
  const Rect body =
      Rect::fromLTRB(_frame.left + 1, _frame.top + kCharacterPanelHeader, _frame.right - 1, _frame.bottom - 1);
  // Without a hero only the title, the close button and this notice appear. Everything below,
  // paintStats() included, relies on the hero being there.
  if (hero == nullptr) {
    Text& none = text("none", 14, false, CharacterPanelState::kNoCharacter, kCharacterPanelSoft);
    none.paint(canvas, Vector2(body.left + (body.width() - none.width()) / 2, body.top + body.height() / 2));
    return;
  }
  const Rect strip = Rect::fromLTWH(body.left, body.top, body.width(), kCharacterPanelTabHeight);
  paintTabs(canvas, strip);
  // The area begins one pixel below the strip because paintTabs() draws its dividing rule in that
  // row.
  const Rect area = Rect::fromLTRB(body.left, strip.bottom + 1, body.right, body.bottom);
  canvas.save();
  canvas.clipRect(area);
  if (_state.tab() == CharacterPanelTab::skills) {
    // Skills leaves before the page hit, the hit clip and the scroll bar are set up; its drags and
    // wheel steps go to the tree's own scroll instead.
    paintSkills(canvas, area);
    canvas.restore();
    return;
  }
  // The other tabs are one page, moved up by its scroll and cut to the area.
  hit(area, PanelHit::Kind::page);
  if (_state.tab() == CharacterPanelTab::rites) this->name("character-rites-list", area);
  if (_state.tab() == CharacterPanelTab::skins) this->name("character-skins-list", area);
  // Cuts hit boxes as clipRect() cuts the drawing. The canvas clip alone would hide a scrolled
  // control but leave it open to taps.
  _clip = area;
  const Rect page = area.shift(0, -_state.pageScroll());
  // A starting value for painters that report no bottom of their own. The extent then comes out as
  // 10 less the area's height.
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
  // Has to be lifted before the colour dialog and the next frame's scrim record their boxes, which
  // reach outside the area.
  _clip.reset();
  // The scroll is part of both _contentBottom and page.top, so it cancels out. With a page top of
  // 60, a bottom of 660 and an area 400 high, the extent is 660 + 10 - 60 - 400 = 210. It is known
  // only after painting, because the text's wrapping decides the height.
  _state.setPageExtent(_contentBottom + 10 - page.top - area.height());
  if (_state.pageMaxScroll() > 0) {
    const double track = area.height() - 8;
    // The thumb takes the visible share of the track but at least 24 pixels. An area 400 high with
    // 210 to scroll has a track of 392 and a thumb of about 257; halfway down, it starts about 67
    // below the track's top.
    const double thumb = std::max(24.0, track * area.height() / (area.height() + _state.pageMaxScroll()));
    const double at = (track - thumb) * _state.pageScroll() / _state.pageMaxScroll();
    canvas.drawRect(Rect::fromLTWH(area.right - 6, area.top + 4, 3, track), characterPanelFill(0xFF2A211B));
    canvas.drawRect(Rect::fromLTWH(area.right - 6, area.top + 4 + at, 3, thumb),
                    characterPanelFill(kCharacterPanelFrameRim));
  }
  canvas.restore();
}

// Gives each tab an equal share of the strip and records its box with its place in the tab array,
// which tapAt() uses to select it.
void CharacterPanelView::paintTabs(Canvas& canvas, const Rect& strip) {
  const double each = strip.width() / static_cast<double>(kCharacterPanelTabs.size());
  const std::int64_t points = _state.unspentPoints();
  for (std::size_t i = 0; i < kCharacterPanelTabs.size(); ++i) {
    const CharacterPanelTab tab = kCharacterPanelTabs[i];
    const bool selected = tab == _state.tab();
    const Rect box = Rect::fromLTWH(strip.left + each * static_cast<double>(i), strip.top, each, strip.height());
    // Skill points to spend make the Skills tab glow: a soft gold halo
    // behind it and a thin rounded outline that pulse, so that it calls
    // without looking chosen (the chosen tab is its fill, its gold name and
    // its underline).
    const bool glows = tab == CharacterPanelTab::skills && points > 0;
    const double g =
        glows ? SkillPointsGlow::level(std::fmod(_state.elapsedSeconds() / SkillPointsGlow::kPeriodSeconds, 1.0)) : 0;
    // The halo comes before the tab's fill, which covers its inner part, and before the tabs to
    // the right, whose fills cover what reaches them.
    if (glows) paintSkillPointsHalo(canvas, box, g);
    canvas.drawRect(box, characterPanelFill(selected ? 0xFF3A2E24 : 0xFF2A211B));
    if (selected)
      canvas.drawRect(Rect::fromLTWH(box.left, box.bottom - 2, box.width(), 2), characterPanelFill(kPanelGold));
    Text& label = text("tab-" + std::to_string(i), 14, selected, characterTabLabel(tab),
                       selected ? kPanelGold : kCharacterPanelSoft);
    // A label too wide for its share (a long translation) is drawn smaller.
    double x = box.left + (box.width() - label.width()) / 2;
    // A label needs 3 pixels free on each side. The smaller one has its own slot, so the large
    // Text keeps its size for measuring in the next frame. In a box 90 wide, a label of 100 falls
    // back to size 10, and if that is 70 wide it starts 10 in.
    if (label.width() > box.width() - 6) {
      Text& small = text("tab-small-" + std::to_string(i), 10, selected, characterTabLabel(tab),
                         selected ? kPanelGold : kCharacterPanelSoft);
      x = box.left + std::max(3.0, (box.width() - small.width()) / 2);
      small.paint(canvas, Vector2(x, box.top + (box.height() - small.height()) / 2));
    } else {
      label.paint(canvas, Vector2(x, box.top + (box.height() - label.height()) / 2));
    }
    if (glows) {
      // Inset by half the 1.5 stroke, so the outline stays inside the tab.
      const Rect edge = Rect::fromLTRB(box.left + 0.75, box.top + 0.75, box.right - 0.75, box.bottom - 0.75);
      canvas.drawPolygon(characterPanelRoundedOutline(edge, kSkillPointsGlowRadius),
                         characterPanelStroke(SkillPointsGlow::borderArgb(g), 1.5));
    }
    hit(box, PanelHit::Kind::tab, characterTabName(tab), static_cast<int>(i));
    if (glows) {
      // The glow wraps the tab: its own name outside, the glow's inside.
      this->name("character-tab-skills-glow", box);
      this->name("skill-points-glow", box);
    }
  }
  canvas.drawRect(Rect::fromLTWH(strip.left, strip.bottom, strip.width(), 1),
                  characterPanelFill(kCharacterPanelFrameRim));
}

// Lays the sheet out from top to bottom with one running `y`: each block draws at it and moves it
// past itself plus a gap. The hero must exist, which paintFrame() has checked.
void CharacterPanelView::paintStats(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const CharacterSheet sheet = characterSheetOf(hero, _state.now(), _state.combatSheet(), &_state.combatDisplay());
  const double left = area.left + kCharacterPanelPad;
  const double width = area.width() - 2 * kCharacterPanelPad;
  double y = area.top + 8;
  Text& cls = text("stats-class", 34, true, sheet.className, kPanelGold);
  cls.paint(canvas, Vector2(area.left + (area.width() - cls.width()) / 2, y));
  y += cls.height();
  Text& level = text("stats-level", 16, false, "Level " + std::to_string(sheet.level), kCharacterPanelText);
  level.paint(canvas, Vector2(area.left + (area.width() - level.width()) / 2, y));
  y += level.height() + 6;
  Text& xpCaption = text("stats-xp-caption", 12, false, "Experience", kPanelMuted);
  xpCaption.paint(canvas, Vector2(left, y));
  Text& xp = text("stats-xp", 12, false, sheet.experienceText, kPanelGold);
  xp.paint(canvas, Vector2(left + width - xp.width(), y));
  y += std::max(xpCaption.height(), xp.height()) + 2;
  {
    const Rect track = Rect::fromLTWH(left, y, width, 10);
    paintRoundedBar(canvas, track, sheet.experienceProgress, 5);
    this->name("character-xp-bar", track);
  }
  y += 14;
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
    // The label is translated here together with its numbers, so text() gets it with translation
    // off.
    const std::string label = L10n::trf(QStringLiteral("Chronicle  \u00B7  {done} / {total} chapters"),
                                        {{QStringLiteral("done"), QString::number(sheet.chronicleDone)},
                                         {QStringLiteral("total"), QString::number(sheet.chronicleTotal)}})
                                  .toStdString();
    Text& chronicle = text("stats-chronicle", 12, true, label, kPanelGold, false);
    // The 44 pixels beside the text are 32 on the left, where the book takes 14 after a gap of 12,
    // and 12 on the right.
    const double bw = chronicle.width() + 44;
    const Rect box = Rect::fromLTWH(left + (width - bw) / 2, y, bw, 30);
    characterPanelFrame(canvas, box, kPanelGold);
    // An open book: two pages and their spine.
    const double bx = box.left + 12;
    const double by = box.top + 10;
    canvas.drawRect(Rect::fromLTWH(bx, by, 7, 10), characterPanelStroke(kPanelGold, 1.2));
    canvas.drawRect(Rect::fromLTWH(bx + 7, by, 7, 10), characterPanelStroke(kPanelGold, 1.2));
    chronicle.paint(canvas, Vector2(box.left + 32, box.top + (30 - chronicle.height()) / 2));
    hit(box, PanelHit::Kind::chronicle);
    y += 30 + 10;
  }

  // Leaves `y` exactly 4 below the heading. The notes at the right edge count on this: placed at y
  // - height - 4, they end level with the heading's bottom.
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
      canvas.drawCircle(spark, 2.5, characterPanelFill(kPanelGold));
      canvas.drawRect(Rect::fromLTWH(spark.x - 0.75, spark.y - 6, 1.5, 12), characterPanelFill(kPanelGold));
      canvas.drawRect(Rect::fromLTWH(spark.x - 6, spark.y - 0.75, 12, 1.5), characterPanelFill(kPanelGold));
      drawWrapped(canvas, "stats-passive-" + std::to_string(i), sheet.passives[i], 12, false, kCharacterPanelText,
                  Vector2(left + 22, y), width - 28, y);
      // Drawn after the words because only their wrapped lines tell how tall the tile is.
      const Rect tile = Rect::fromLTWH(left, top, width, y + 4 - top);
      characterPanelFrame(canvas, tile, kCharacterPanelFrameRim);
      y += 10;
    }
    y += 6;
  }
  const double offenseTop = y;
  // Stays with the first bar painted, weapons before elements. The lesson's arrow points at it,
  // and if no row has progress there is no arrow.
  std::optional<Rect> firstBar;
  if (sheet.offense) {
    section("stats-offense", "Offense");
    Text& perHit = text("stats-offense-trailing", 11, false, "+250 XP/hit", kPanelMuted);
    perHit.paint(canvas, Vector2(left + width - perHit.width(), y - perHit.height() - 4));
    // Each bar that a tap explains, by the id its tap shows the words under.
    std::vector<std::pair<std::string, std::string>> barTips;
    // Draws a bar and makes it answer taps. Its id is its number among the bars of this frame, so
    // a shown tip stays with its bar while the same bars are painted in the same order.
    const auto bar = [&](const Rect& box, double progress) {
      paintRoundedBar(canvas, box, progress, box.height() / 2);
      std::string id = "proficiency-bar-" + std::to_string(barTips.size());
      std::string tip = proficiencyProgressTip(progress);
      this->name("proficiency-bar", box);
      // A bar is thin: the tap that asks what it means may land a little off it.
      hit(Rect::fromLTRB(box.left, box.top - 4, box.right, box.bottom + 3), PanelHit::Kind::chip, id, 0, tip);
      barTips.emplace_back(std::move(id), std::move(tip));
    };
    for (std::size_t i = 0; i < sheet.offense->weaponRows.size(); ++i) {
      const OffenseRow& row = sheet.offense->weaponRows[i];
      Text& label = text("stats-weapon-" + std::to_string(i), 14, false, row.label, kCharacterPanelText);
      Text& value =
          text("stats-weapon-value-" + std::to_string(i), 14, true, std::to_string(row.rating), kPanelGold, false);
      const double line = std::max(label.height(), value.height());
      // A bar adds 10 to the height: it starts 4 under the text and is 6 tall, with 5 left below
      // it. A text line of 17 gives 36 with a bar and 26 without.
      const Rect tile = Rect::fromLTWH(left, y, width, 4 + line + (row.progress ? 10 : 0) + 5);
      canvas.drawRect(tile, characterPanelFill(kCharacterPanelCardFill));
      characterPanelFrame(canvas, tile, kCharacterPanelFrameRim);
      canvas.drawCircle(Vector2(tile.left + 11, tile.top + 4 + line / 2), 5, characterPanelFill(row.colorArgb));
      label.paint(canvas, Vector2(tile.left + 22, tile.top + 4));
      value.paint(canvas, Vector2(tile.right - 8 - value.width(), tile.top + 4));
      if (row.progress) {
        const Rect box = Rect::fromLTWH(tile.left + 6, tile.top + 4 + line + 4, tile.width() - 12, 6);
        if (!firstBar) firstBar = box;
        bar(box, *row.progress);
      }
      y = tile.bottom + 6;
    }
    if (!sheet.offense->weaponRows.empty() && !sheet.offense->elementTiles.empty()) y += 2;
    const std::vector<double> widths = statTileWidths(sheet.offense->elementTiles.size(), width);
    // The tiles of a grid keep one height, that of a tile with a bar when any has one.
    const bool anyBar = std::any_of(sheet.offense->elementTiles.begin(), sheet.offense->elementTiles.end(),
                                    [](const OffenseRow& r) { return r.progress.has_value(); });
    double x = left;
    double rowBottom = y;
    for (std::size_t i = 0; i < sheet.offense->elementTiles.size(); ++i) {
      const OffenseRow& row = sheet.offense->elementTiles[i];
      // Half a pixel of tolerance keeps rounding from wrapping a tile that fits exactly: three
      // tiles of 94.67 with gaps of 8 fill 300, and their sum may come out a hair above it.
      if (x + widths[i] > left + width + 0.5) {
        x = left;
        y = rowBottom + 8;
      }
      Text& label = text("stats-element-" + std::to_string(i), 12, false, row.label, kCharacterPanelText);
      Text& value = text("stats-element-value-" + std::to_string(i), 13, true, std::to_string(row.rating),
                         kCharacterPanelText, false);
      const double line = std::max(label.height(), value.height());
      const Rect tile = Rect::fromLTWH(x, y, widths[i], 3 + line + (anyBar ? 9 : 0) + 4);
      canvas.drawRect(tile, characterPanelFill(kCharacterPanelCardFill));
      characterPanelFrame(canvas, tile, kCharacterPanelFrameRim);
      canvas.drawCircle(Vector2(tile.left + 9, tile.top + 3 + line / 2), 4, characterPanelFill(row.colorArgb));
      label.paint(canvas, Vector2(tile.left + 18, tile.top + 3 + (line - label.height()) / 2));
      value.paint(canvas, Vector2(tile.right - 6 - value.width(), tile.top + 3));
      if (row.progress) {
        const Rect box = Rect::fromLTWH(tile.left + 5, tile.top + 3 + line + 3, tile.width() - 10, 6);
        if (!firstBar) firstBar = box;
        bar(box, *row.progress);
      }
      rowBottom = tile.bottom;
      x += widths[i] + 8;
    }
    // `y` has stayed at the top of the last row until now. Without tiles it must not move again.
    if (!sheet.offense->elementTiles.empty()) y = rowBottom + 6;
    // A tapped bar's words stand under the card.
    if (const auto& shown = _state.shownTip()) {
      // Bars and vitals share one shown tip, told apart by id: bars use their number, chips their
      // label. A tip that belongs to a vital finds no match here and is left to the block further
      // down.
      const auto it = std::find_if(barTips.begin(), barTips.end(), [&](const auto& t) { return t.first == *shown; });
      if (it != barTips.end()) {
        const double top = y;
        y += 4;
        drawWrapped(canvas, "stats-bar-tip", it->second, 11, false, kPanelMuted, Vector2(left + 8, y), width - 16, y);
        characterPanelFrame(canvas, Rect::fromLTWH(left, top, width, y + 4 - top), kPanelGold);
        y += 10;
      }
    }
    // Comes last in the section because the card's bottom is known only now. The card's rectangle
    // takes its copy of `y` before the call moves `y` past the caption.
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
      // A chip is 38 tall with a gap of 8. The same 46 is added once after the loop for the last
      // row, and also when there are no chips.
      y += 38 + 8;
    }
    const Rect box = Rect::fromLTWH(x, y, cw, 38);
    canvas.drawRect(box, characterPanelFill(kCharacterPanelCardFill));
    characterPanelFrame(canvas, box, kCharacterPanelFrameRim);
    Text& label = text("stats-chip-" + std::to_string(i), 10, false, chip.label, kPanelMuted);
    label.paint(canvas, Vector2(box.left + 6, box.top + 2));
    Text& value = text("stats-chip-value-" + std::to_string(i), 14, true, chip.value,
                       chip.accent ? kPanelGold : kCharacterPanelText, false);
    value.paint(canvas, Vector2(box.left + 6, box.top + 2 + label.height()));
    // A chip that explains itself shows its words on a tap.
    if (!chip.tooltip.empty()) {
      canvas.drawCircle(Vector2(box.right - 8, box.top + 8), 2.5, characterPanelFill(kPanelMuted));
      // Only a chip with words to show takes taps, and its label serves as the id. A tap on any
      // other falls through to the page and does nothing.
      hit(box, PanelHit::Kind::chip, chip.label, static_cast<int>(i));
    }
    x += cw + 8;
  }
  y += 46;
  if (const auto& tip = _state.shownTip()) {
    const auto shown = std::find_if(sheet.vitals.begin(), sheet.vitals.end(),
                                    [&](const SheetChip& c) { return c.label == *tip && !c.tooltip.empty(); });
    if (shown != sheet.vitals.end()) {
      // The words sit inside their frame: the lines start below its top rule.
      const double top = y;
      y += 4;
      drawWrapped(canvas, "stats-tip", shown->tooltip, 11, false, kPanelMuted, Vector2(left + 8, y), width - 16, y);
      characterPanelFrame(canvas, Rect::fromLTWH(left, top, width, y + 4 - top), kPanelGold);
      y += 10;
    }
  }
  if (sheet.physicalDefense || !sheet.elementResistances.empty()) {
    section("stats-resistances", "Resistances");
    Text& trailing = text("stats-res-trailing", 10, false, CharacterSheet::kResistanceTrailing, kPanelMuted);
    trailing.paint(canvas, Vector2(left + width - trailing.width(), y - trailing.height() - 4));
    if (sheet.physicalDefense) {
      Text& label = text("stats-physical", 14, false, "Physical (best weapon)", kCharacterPanelText);
      Text& v =
          text("stats-physical-value", 14, true, formatSheetPercent(*sheet.physicalDefense) + "%", kPanelGold, false);
      const double line = std::max(label.height(), v.height());
      const Rect tile = Rect::fromLTWH(left, y, width, 4 + line + 5);
      canvas.drawRect(tile, characterPanelFill(kCharacterPanelCardFill));
      characterPanelFrame(canvas, tile, kCharacterPanelFrameRim);
      canvas.drawCircle(Vector2(tile.left + 11, tile.top + 4 + line / 2), 5, characterPanelFill(0xFFD32F45));
      label.paint(canvas, Vector2(tile.left + 22, tile.top + 4));
      v.paint(canvas, Vector2(tile.right - 8 - v.width(), tile.top + 4));
      y = tile.bottom + 8;
    }
    const std::vector<double> widths = statTileWidths(sheet.elementResistances.size(), width);
    x = left;
    for (std::size_t i = 0; i < sheet.elementResistances.size(); ++i) {
      const auto& [element, value] = sheet.elementResistances[i];
      if (x + widths[i] > left + width + 0.5) {
        x = left;
        y += 34;
      }
      // Tiles are 26 tall and rows 34 apart. `y` remains at the top of the last row, so the 30
      // added for _contentBottom clears it by 4: a row at 500 ends at 526, and 530 is reported.
      const Rect tile = Rect::fromLTWH(x, y, widths[i], 26);
      canvas.drawRect(tile, characterPanelFill(kCharacterPanelCardFill));
      characterPanelFrame(canvas, tile, kCharacterPanelFrameRim);
      canvas.drawCircle(Vector2(tile.left + 9, tile.top + 13), 4, characterPanelFill(elementArgb(element)));
      std::string name(sim::damageElementName(element));
      // Shifts the first letter from lower to upper case by its distance from 'a', so 'f' becomes
      // 'F'. It needs a name that begins with a letter from a to z; an empty one is left alone.
      if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
      text("stats-res-" + std::to_string(i), 12, false, name, kCharacterPanelText)
          .paint(canvas, Vector2(tile.left + 18, tile.top + 4));
      Text& v = text("stats-res-value-" + std::to_string(i), 13, true, formatSheetPercent(value) + "%",
                     kCharacterPanelText, false);
      v.paint(canvas, Vector2(tile.right - 6 - v.width(), tile.top + 4));
      x += widths[i] + 8;
    }
  }
  // The last row of tiles stands below y.
  _contentBottom = y + 30;
}

}  // namespace quill::client
