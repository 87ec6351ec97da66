/*
 * Paints the open chronicle and turns taps into selections, closing or calls to the ports. Each
 * render starts its hit list afresh and adds boxes in the order it paints them; hitAt searches
 * that list from the end, so the box painted last wins and a tap is judged against the frame on
 * screen. Taps and scrolling only change the state or the scroll offset, and the next render shows
 * the result. The length of the timeline is known only once it has been laid out, so render also
 * sets the limit that scrollLines keeps to.
 */
#include "components/game/story/chronicle_view.h"

#include <algorithm>
#include <cmath>

#include "components/game/story/chronicle_marks.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::fillOf;
using engine::Paint;
using engine::Rect;
using engine::strokeOf;
using engine::Vector2;

// All of these are opaque; where something should shine through, the drawing call passes its own
// alpha.
constexpr std::uint32_t kPanelArgb = 0xFF1E1713;
constexpr std::uint32_t kRimArgb = 0xFF8A6A50;
constexpr std::uint32_t kGoldArgb = 0xFFFFD27A;
constexpr std::uint32_t kTextArgb = 0xFFEDE3D0;
constexpr std::uint32_t kSoftArgb = 0xFFC4B49A;
constexpr std::uint32_t kDimArgb = 0xFF8A7A66;
constexpr std::uint32_t kRoadArgb = 0xFF6B5340;
constexpr std::uint32_t kLitArgb = 0xFFE5813F;
constexpr std::uint32_t kChipArgb = 0xFF2A211B;
// Shared by paintMap and the panel's layout, which puts the dividing line and the timeline below
// it.
constexpr double kMapHeight = 150;
// Pixels per scrolled line: three lines move the timeline by 60.
constexpr double kLineStep = 20;

// A stroked polyline with round joins and ends: discs at every point cover
// the seams the straight pieces leave.
void road(Canvas& canvas, const std::vector<Vector2>& points, Vector2 at, std::uint32_t argb, double width,
          double alpha) {
  // An empty list draws nothing, and a single point gives just one disc.
  for (std::size_t i = 1; i < points.size(); ++i) {
    canvas.drawLine(points[i - 1] + at, points[i] + at, strokeOf(argb, width, alpha));
  }
  for (const Vector2& p : points) canvas.drawCircle(p + at, width / 2, fillOf(argb, alpha));
}

}  // namespace

// The state is held by reference and must outlive the view. The view's rectangle is asked for on
// every render, so a resized window needs no notice here.
ChronicleView::ChronicleView(ChronicleOverlayState& state, std::function<Rect()> viewRect, Ports ports,
                             std::int64_t priority)
    : engine::Component(priority), _state(state), _viewRect(std::move(viewRect)), _ports(std::move(ports)) {}

// Without a hero the model is built from an empty context, so render has one to draw either way.
sim::ChronicleModel ChronicleView::model() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return sim::Chronicle::build({});
  return sim::Chronicle::build(sim::ChronicleContext{.flag = [hero](std::string_view f) { return hero->storyFlag(f); },
                                                     .questLog = &hero->questLog,
                                                     .level = hero->level()});
}

void ChronicleView::paintText(Canvas& canvas, const std::string& s, Vector2 at, double size, bool bold,
                              std::uint32_t argb, bool translate, std::optional<double> maxWidth, bool italic) {
  // A slot keeps its layout from frame to frame while its text stays; the
  // slots are taken in drawing order.
  const std::size_t slot = _nextText++;
  while (_texts.size() <= slot) _texts.push_back(nullptr);
  if (_texts[slot] == nullptr) _texts[slot] = std::make_unique<HudText>(size, bold, translate, HudTextFace::panel);
  HudText& t = *_texts[slot];
  t.setSize(size);
  t.setItalic(italic);
  t.set(s, argb);
  // Recorded as passed in, before any translation or fitting to the width.
  _shown.push_back(s);
  t.paintWithin(canvas, at, maxWidth);
}

// A text 125 wide at size 12 in a space of 100 is set at 12 * 100 / 125 = 9.6. The size never goes
// below 6; a text still too wide then starts at the left edge and is held to the width by
// paintWithin.
void ChronicleView::paintCentred(Canvas& canvas, const std::string& s, double left, double top, double width,
                                 double size, bool bold, std::uint32_t argb, bool translate) {
  const std::size_t slot = _nextText++;
  while (_texts.size() <= slot) _texts.push_back(nullptr);
  if (_texts[slot] == nullptr) _texts[slot] = std::make_unique<HudText>(size, bold, translate, HudTextFace::panel);
  HudText& t = *_texts[slot];
  // Back to the full size before measuring, since the previous frame may have left this slot
  // shrunk.
  t.setSize(size);
  t.setItalic(false);
  t.set(s, argb);
  // A long name (or a long translation) is set smaller rather than cut.
  if (const double w = t.width(); w > width && w > 0) t.setSize(std::max(6.0, size * width / w));
  _shown.push_back(s);
  t.paintWithin(canvas, Vector2(left + std::max(0.0, (width - t.width()) / 2), top), width);
}

void ChronicleView::paintLabel(Canvas& canvas, const Rect& box, const std::string& title, const std::string& subtitle,
                               bool selected, const std::string& arcId) {
  canvas.drawRect(box, fillOf(selected ? 0xFF3A2E24 : kChipArgb, 0.92));
  canvas.drawRect(box, strokeOf(selected ? kGoldArgb : kRimArgb, selected ? 2 : 1));
  // The title is passed in English and translated on drawing; the subtitle comes finished, as
  // numbers or an already translated word.
  paintCentred(canvas, title, box.left + 6, box.top + 3, box.width() - 12, 12, true, selected ? kGoldArgb : kTextArgb,
               true);
  paintCentred(canvas, subtitle, box.left + 6, box.top + 19, box.width() - 12, 10, false, kSoftArgb, false);
  // The id stored here is what a tap hands to select(), so it must be one that chronicleShownArc
  // knows.
  _hits.push_back({Hit::Kind::arc, box, arcId});
}

// Paints the roads first, then the gate's light, then the labels, so that the labels cover
// whatever runs beneath them. `shown` must be a reference into `model`, as the highlighted arc is
// found by address.
void ChronicleView::paintMap(Canvas& canvas, const sim::ChronicleModel& model, const sim::ChronicleArc& shown,
                             const Rect& area) {
  const double w = area.width();
  const double h = kMapHeight;
  const Vector2 at(area.left, area.top);
  for (int i = 0; i < static_cast<int>(model.lands.size()); ++i) {
    const sim::ChronicleArc& arc = model.lands[static_cast<std::size_t>(i)];
    const bool selected = &arc == &shown;
    const double width = selected ? 4 : 3;
    const std::vector<Vector2> points = chronicleRoad(i, w, h);
    // The whole road goes down in the dull colour first; the lit part is laid over it and leaves
    // the untold rest visible.
    road(canvas, points, at, kRoadArgb, width, 1);
    // The lit part grows stronger as well as longer: half a story told gives an alpha of 0.775, a
    // whole one 1.
    if (const double f = arc.fraction(); f > 0)
      road(canvas, polylinePrefix(points, f), at, kLitArgb, width, 0.55 + 0.45 * f);
  }
  // The outer glow runs from radius 6 at alpha 0.15 with nothing told to radius 16 at alpha 0.5
  // when the gate's story is complete; the inner disc goes from 5 to 8.
  const double g = model.quill.fraction();
  const Vector2 gate(area.left + w / 2, area.top + h - 34);
  const double glow = 10 * g + 6;
  canvas.drawCircle(gate, glow, fillOf(kLitArgb, 0.15 + 0.35 * g));
  canvas.drawCircle(gate, std::max(5.0, glow / 2), fillOf(kLitArgb, &shown == &model.quill ? 1 : 0.7));

  for (int j = 0; j < static_cast<int>(model.lands.size()); ++j) {
    const sim::ChronicleArc& arc = model.lands[static_cast<std::size_t>(j)];
    // At most a third of the map less a gap of 4: 96 on a map 300 wide, 120 from 372 upwards.
    const double lw = std::clamp(w / 3 - 4, 0.0, 120.0);
    // Centred on the same column as the land's road. The label's height of 34 equals the y at
    // which chronicleRoad begins, so the road comes out from under its lower edge.
    const Rect box = Rect::fromLTWH(area.left + (j + 0.5) * w / 3 - lw / 2, area.top, lw, 34);
    paintLabel(canvas, box, chronicleLandName(arc.id), chronicleMapSubtitle(arc, false), &arc == &shown, arc.id);
  }
  const double gw = std::clamp(w / 3 - 4, 0.0, 140.0);
  paintLabel(canvas, Rect::fromLTWH(area.left + (w - gw) / 2, area.top + h - 34, gw, 34), "The Quill Gate",
             chronicleMapSubtitle(model.quill, true), &shown == &model.quill, "quill");
  // The same condition that chronicleShownArc asks, so the label appears only when selecting it
  // can show the hunt.
  if (model.heartbornStarted()) {
    // Limited to the space right of the gate's label less 4: on a map 300 wide the gate takes 96
    // and this label 98.
    const double hw = std::clamp((w - gw) / 2 - 4, 0.0, 130.0);
    paintLabel(canvas, Rect::fromLTWH(area.right - hw, area.top + h - 34, hw, 34), "Heartborn slain",
               std::to_string(model.heartbornSlain) + " / " + std::to_string(model.heartbornTotal),
               &shown == &model.heartborn, "heartborn");
  }
}

void ChronicleView::render(Canvas& canvas) {
  // Cleared before the early returns, so a closed chronicle leaves no texts and no boxes to hit.
  _shown.clear();
  _hits.clear();
  // Text slots are counted from 0 again, which lets each text meet the slot it used in the last
  // frame.
  _nextText = 0;
  if (!_state.isOpen() || !_viewRect) return;
  const Rect view = _viewRect();
  if (view.isEmpty()) return;
  canvas.drawRect(view, fillOf(0xFF000000, 0.6));
  // Added first, so everything later lies above it; the panel's box then catches the taps on the
  // panel that would otherwise close the screen.
  _hits.push_back({Hit::Kind::backdrop, view});
  const Vector2 size = chroniclePanelSize(view.width(), view.height());
  // Centred: the view's own buttons along the top step aside while it is open.
  _panel = Rect::fromLTWH(view.left + (view.width() - size.x) / 2, view.top + std::max(0.0, (view.height() - size.y) / 2),
                          size.x, size.y);
  canvas.drawRect(_panel, fillOf(kPanelArgb, 0.97));
  canvas.drawRect(_panel, strokeOf(kRimArgb, 2));
  _hits.push_back({Hit::Kind::panel, _panel});
  paintText(canvas, "Chronicle", Vector2(_panel.left + 16, _panel.top + 10), 18, true, kGoldArgb);
  paintText(canvas, "The descent so far", Vector2(_panel.left + 16, _panel.top + 34), 11, false, kSoftArgb);
  const Rect close = Rect::fromLTWH(_panel.right - 36, _panel.top + 10, 26, 26);
  canvas.drawRect(close, strokeOf(kRimArgb, 1.5));
  canvas.drawLine(Vector2(close.left + 7, close.top + 7), Vector2(close.right - 7, close.bottom - 7),
                  strokeOf(kTextArgb, 2));
  canvas.drawLine(Vector2(close.right - 7, close.top + 7), Vector2(close.left + 7, close.bottom - 7),
                  strokeOf(kTextArgb, 2));
  _hits.push_back({Hit::Kind::close, close});

  // Kept in a local for the rest of the frame: `shown` refers into it, and the map and the
  // timeline both compare addresses against it.
  const sim::ChronicleModel m = model();
  const sim::ChronicleArc& shown = chronicleShownArc(m, _state.arc());
  const Rect mapArea = Rect::fromLTWH(_panel.left + 16, _panel.top + 56, _panel.width() - 32, kMapHeight);
  paintMap(canvas, m, shown, mapArea);
  canvas.drawRect(Rect::fromLTWH(_panel.left + 16, mapArea.bottom + 8, _panel.width() - 32, 1), fillOf(kRoadArgb));

  const Rect lines = Rect::fromLTRB(_panel.left + 16, mapArea.bottom + 16, _panel.right - 16, _panel.bottom - 12);
  const std::vector<ChronicleLine> timeline = chronicleTimeline(m, shown);
  // The clip keeps scrolled lines off the map and the frame; it must be lifted again by the
  // restore after the loop.
  canvas.save();
  canvas.clipRect(lines);
  // Starts above the visible area by the scroll offset. Each kind of line below adds its own
  // height to y, and the final y measures the whole timeline.
  double y = lines.top - _scroll;
  using K = ChronicleLine::Kind;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    const ChronicleLine& line = timeline[i];
    const double x = lines.left;
    switch (line.kind) {
      case K::title:
        paintText(canvas, line.text, Vector2(x, y), 15, true, kGoldArgb, false);
        y += 22;
        break;
      case K::subtitle:
      case K::note:
        paintText(canvas, line.text, Vector2(x, y), 11, false, kSoftArgb, false, lines.width());
        y += 18;
        break;
      case K::heading:
        y += 6;
        paintText(canvas, line.text, Vector2(x, y), 12, true, kGoldArgb, false);
        y += 20;
        break;
      case K::chapter: {
        const bool done = line.chapterStatus == sim::ChronicleStatus::done;
        const bool locked = line.chapterStatus == sim::ChronicleStatus::locked;
        const Vector2 dot(x + 7, y + 8);
        // Only a chapter followed by another chapter gets a joining line, so the line never runs
        // into a heading.
        const bool last = i + 1 >= timeline.size() || timeline[i + 1].kind != K::chapter;
        // Begins 7 below the dot's centre, just clear of its radius of 6, and reaches to 38, where
        // the next dot sits 40 lower. The 38 goes with the row height added at the end of this
        // case.
        if (!last) canvas.drawLine(dot + Vector2(0, 7), dot + Vector2(0, 38), strokeOf(done ? kLitArgb : kRoadArgb, 2));
        canvas.drawCircle(dot, 6, done ? fillOf(kLitArgb) : strokeOf(kLitArgb, 1.5, locked ? 0.5 : 1));
        paintText(canvas, line.text, Vector2(x + 20, y), 12, true, locked ? kDimArgb : kTextArgb, false,
                  lines.width() * 0.6);
        // The title may take 60 % of the width and the status starts at 62 %, so the two cannot
        // meet. The 18 pixels kept free at the right hold the book.
        const double statusX = x + 20 + lines.width() * 0.62;
        paintText(canvas, line.status, Vector2(statusX, y + 1), 11, false, done ? kLitArgb : kSoftArgb, false,
                  lines.right - statusX - 18);
        // A chapter told in words rather than by the blade carries a book.
        if (line.showsBook) {
          paintChronicleMark(canvas, ChronicleMark::book, Rect::fromLTWH(lines.right - 16, y + 1, 14, 14), kSoftArgb);
        }
        // A told chapter and one not yet reached read as narration, in italics.
        paintText(canvas, line.detail, Vector2(x + 20, y + 17), 10, false, locked ? kDimArgb : kSoftArgb, false,
                  lines.width() - 20, done || locked);
        y += 40;
        break;
      }
      case K::lore:
      case K::chart: {
        const Rect chip = Rect::fromLTWH(x, y, std::min(lines.width(), 360.0), 22);
        canvas.drawRect(chip, fillOf(kChipArgb));
        canvas.drawRect(chip, strokeOf(line.forgeHint ? kLitArgb : kRimArgb, 1));
        const ChronicleMark mark = line.kind == K::chart ? ChronicleMark::chart
                                   : line.forgeHint      ? ChronicleMark::flame
                                                         : ChronicleMark::book;
        paintChronicleMark(canvas, mark, Rect::fromLTWH(chip.left + 6, chip.top + 4, 14, 14),
                           line.forgeHint ? kLitArgb : kSoftArgb);
        paintText(canvas, line.text, Vector2(chip.left + 26, chip.top + 4), 11, false, kTextArgb, false,
                  chip.width() - 34);
        // The canvas clip does not apply to hit boxes, so they are cut by hand. With the area
        // starting at 300, a chip from 290 to 312 can be tapped from 300 to 312, and a chip
        // scrolled out of sight gets no box. Otherwise a hidden chip would take taps meant for the
        // map's labels, because it was added later.
        if (chip.overlaps(lines)) {
          _hits.push_back({line.kind == K::chart ? Hit::Kind::chart : Hit::Kind::lore,
                           Rect::fromLTRB(chip.left, std::max(chip.top, lines.top), chip.right,
                                          std::min(chip.bottom, lines.bottom)),
                           line.loreId, line.chartItemId});
        }
        y += 28;
        break;
      }
    }
  }
  canvas.restore();
  // y still carries the scroll offset, so adding it back gives the unscrolled end. With the area's
  // bottom at 600, an end at 650 and a scroll of 50, the limit is 100.
  _maxScroll = std::max(0.0, y + _scroll - lines.bottom);
  // Needed when a shorter timeline has lowered the limit; the corrected offset is used from the
  // next frame on.
  _scroll = std::clamp(_scroll, 0.0, _maxScroll);
}

// Claims every point while open, not only the panel, so that taps beside it arrive here and find
// the backdrop.
bool ChronicleView::containsLocalPoint(Vector2) const {
  return _state.isOpen();
}

// The pointer leads into _hits and is good only until the next render clears that list; callers
// that need the hit for longer copy it.
const ChronicleView::Hit* ChronicleView::hitAt(Vector2 point) const {
  for (auto it = _hits.rbegin(); it != _hits.rend(); ++it) {
    if (it->box.contains(point)) return &*it;
  }
  return nullptr;
}

void ChronicleView::onTapDown(engine::TapDownEvent& event) {
  const Hit* hit = hitAt(event.localPosition());
  // Stored as a copy, since frames may be drawn between press and release.
  _pressed = hit != nullptr ? std::optional<Hit>(*hit) : std::nullopt;
}

void ChronicleView::onTapUp(engine::TapUpEvent& event) {
  const Hit* hit = hitAt(event.localPosition());
  // A tap counts on the thing it began on.
  if (hit == nullptr || !_pressed || hit->kind != _pressed->kind || hit->id != _pressed->id) {
    _pressed.reset();
    return;
  }
  _pressed.reset();
  tapAt(event.localPosition());
}

void ChronicleView::tapAt(Vector2 point) {
  const Hit* hit = hitAt(point);
  if (hit == nullptr) return;
  // Copied so that it stays valid whatever the ports called below set off.
  const Hit h = *hit;
  switch (h.kind) {
    // A tap on the bare panel is swallowed here: it neither closes the screen nor clicks.
    case Hit::Kind::panel:
      return;
    case Hit::Kind::backdrop:
    case Hit::Kind::close:
      (void)_state.close();
      return;
    case Hit::Kind::arc:
      if (_ports.click) _ports.click();
      // Tapping the label of the arc already shown keeps the reading position.
      if (_state.select(h.id)) _scroll = 0;
      return;
    case Hit::Kind::lore: {
      if (_ports.click) _ports.click();
      // An id that is not found still closes the chronicle, but opens no page.
      const std::optional<sim::ChronicleLore> entry = sim::ChronicleLore::byId(h.id);
      (void)_state.close();
      if (entry && _ports.openLore) _ports.openLore(*entry);
      return;
    }
    case Hit::Kind::chart:
      if (_ports.click) _ports.click();
      (void)_state.close();
      if (_ports.openChart) _ports.openChart(h.chart);
      return;
  }
}

void ChronicleView::scrollLines(int lines) {
  // Negative numbers scroll up. The limit comes from the last timeline drawn; before the first one
  // it is 0 and nothing moves.
  _scroll = std::clamp(_scroll + lines * kLineStep, 0.0, _maxScroll);
}

}  // namespace quill::client
