/*
 * Draws the open dialogue as a centred panel over a scrim and turns taps on it into answers,
 * scrolling or closing. Each render wraps the words if something changed, sizes the panel from the
 * line counts, draws it and records a target for each live control in drawing order. Taps are
 * matched against the targets of the last render, so what can be pressed is what was last drawn.
 * The dialogue's revision tells when the wrapped lines are stale, and the scroll position is kept
 * here, not in the dialogue.
 */
#include "components/game/panels/dialogue_panel_view.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/interface_family.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/npc_dialogue.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"

namespace quill::client {
namespace {

constexpr std::uint32_t kScrim = 0xFF0C0908;
constexpr std::uint32_t kDialogueSurface = 0xFF1F1814;
constexpr std::uint32_t kDialogueHeaderStrip = 0xFF16110E;
constexpr std::uint32_t kBorder = 0xFF6B5340;
constexpr std::uint32_t kDialogueGold = 0xFFD4A84B;
constexpr std::uint32_t kGoldText = 0xFFFFD27A;
constexpr std::uint32_t kDialogueText = 0xFFEDE3D0;
constexpr std::uint32_t kDialogueLight = 0xFFC4B49A;
constexpr std::uint32_t kButtonFill = 0xFF2A211B;
constexpr std::uint32_t kButtonBorder = 0xFF6B5340;
constexpr const char* kFamily = theme::kCanvasInterfaceFamily;
constexpr double kWide = 720;
constexpr double kPanelWidth = 520;
constexpr double kContentWidth = 460;
constexpr double kTitleSize = 17;
constexpr double kBodySize = 14;
constexpr double kButtonSize = 13;
// Line heights are fixed by the font size, 19.6 for the body and 17.55 for the buttons, so the
// panel's height follows from line counts alone.
constexpr double kBodyLine = kBodySize * 1.4;
constexpr double kButtonLine = kButtonSize * 1.35;
constexpr double kButtonPad = 9;
constexpr double kButtonGap = 7;
constexpr double kHeader = 50;
constexpr double kArrow = 20;
// The body never takes more than this share of the view's height.
constexpr double kBodyShare = 0.42;

engine::TextStyle styleOf(double size, std::uint32_t argb, int weight, bool italic = false) {
  engine::TextStyle s;
  s.fontFamily = kFamily;
  s.fontSize = size;
  s.fontWeight = weight;
  s.italic = italic;
  s.color = engine::Color::fromArgb32(argb);
  return s;
}

// Translation comes first, as the cleaning has to see the text that is drawn. Wrapping must
// measure this result too, not the raw text, or the lines would break in the wrong places.
std::string shown(const std::string& text) {
  return GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromStdString(text)).toStdString());
}

// Moves a cut back to the start of the character it falls in. Continuation bytes look like
// 10xxxxxx: in a two-byte letter, position 1 is such a byte and steps back to 0. The text's end is
// returned as it is.
std::size_t utf8Boundary(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

double widthOf(const std::string& text, const engine::TextStyle& style) {
  if (text.empty()) return 0;
  return engine::Quarry::textLayout().layout(text, style, engine::TextDirection::ltr)->width();
}

// A rectangle with its corners cut round in a few steps.
std::vector<engine::Vector2> roundedBox(const engine::Rect& r, double radius) {
  // The radius never exceeds half a side, or the corners of a small box would cross.
  const double rad = std::min({radius, (r.right - r.left) / 2, (r.bottom - r.top) / 2});
  std::vector<engine::Vector2> points;
  const struct {
    double cx, cy, from;
  } corners[] = {{r.right - rad, r.top + rad, -std::numbers::pi / 2},
                 {r.right - rad, r.bottom - rad, 0},
                 {r.left + rad, r.bottom - rad, std::numbers::pi / 2},
                 {r.left + rad, r.top + rad, std::numbers::pi}};
  // The corners run clockwise from the top right, each a quarter turn in four steps of 22.5
  // degrees. That makes 20 points in outline order, which the polygon and its border both rely on.
  for (const auto& c : corners) {
    for (int i = 0; i <= 4; ++i) {
      const double a = c.from + (std::numbers::pi / 2) * i / 4;
      points.emplace_back(c.cx + rad * std::cos(a), c.cy + rad * std::sin(a));
    }
  }
  return points;
}

void drawRounded(engine::Canvas& canvas, const engine::Rect& r, std::uint32_t fill, double fillAlpha,
                 std::uint32_t border, double width) {
  const std::vector<engine::Vector2> shape = roundedBox(r, 6);
  canvas.drawPolygon(shape, engine::fillOf(fill, fillAlpha));
  // The border is a list of separate segments, two ends each, so every inner point goes in twice.
  // The modulo joins the last point to the first and closes the outline.
  std::vector<engine::Vector2> ends;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    ends.push_back(shape[i]);
    ends.push_back(shape[(i + 1) % shape.size()]);
  }
  canvas.drawLines(ends, engine::strokeOf(border, width));
}

}  // namespace

// The widths depend on the view alone, never on `height`; render() relies on that to get the
// content width before it knows the height. A view 1280 wide gives a panel of 520 with 460 of
// content; one 400 wide is compact and gives 368 with 336.
DialoguePanelLayout placeDialoguePanel(const engine::Rect& view, double height) {
  const double vw = view.right - view.left;
  const double vh = view.bottom - view.top;
  DialoguePanelLayout out;
  out.compact = vw < kWide;
  const double width = out.compact ? vw * 0.92 : kPanelWidth;
  out.contentWidth = out.compact ? std::max(40.0, vw - 64) : std::min(kContentWidth, width - 24);
  // Needed for very narrow views, where the floor of 40 could pass the panel's edge: a view of 60
  // has a panel of 55.2, so the content shrinks to 39.2.
  out.contentWidth = std::min(out.contentWidth, width - 16);
  const double h = std::min(height, vh - 16);
  // A panel as tall as the view allows keeps 8 pixels above and below.
  out.panel = engine::Rect::fromLTWH(view.left + (vw - width) / 2, view.top + std::max(8.0, (vh - h) / 2), width, h);
  return out;
}

// Fills each line with as many words as fit, paragraph by paragraph. Runs of spaces shrink to one,
// an empty paragraph inside the text stays as a blank line, and blank lines at the end are
// dropped, so an empty text gives no lines at all.
std::vector<std::string> wrapToWidth(const std::string& text, const engine::TextStyle& style, double width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t at = 0;
    while (at <= paragraph.size()) {
      std::size_t space = paragraph.find(' ', at);
      if (space == std::string::npos) space = paragraph.size();
      std::string word = paragraph.substr(at, space - at);
      at = space + 1;
      if (word.empty()) {
        // An empty word is either a doubled space, which is skipped, or the paragraph's end, which
        // stops the loop.
        if (space >= paragraph.size()) break;
        continue;
      }
      const std::string joined = line.empty() ? word : line + " " + word;
      if (widthOf(joined, style) <= width) {
        line = joined;
        continue;
      }
      if (!line.empty()) lines.push_back(std::exchange(line, std::string()));
      // A word wider than the line (a script written without spaces) runs
      // on over as many lines as it takes.
      while (widthOf(word, style) > width) {
        std::size_t cut = word.size();
        while (cut > 1 && widthOf(word.substr(0, cut), style) > width) cut = utf8Boundary(word, cut - 1);
        cut = std::max<std::size_t>(1, cut);
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
      }
      // What is left of a cut word opens the next line, so the words after it can still join it
      // there.
      line = word;
    }
    lines.push_back(line);
    if (end >= text.size()) break;
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

DialoguePanelView::DialoguePanelView(NpcDialogueState& dialogue, Ports ports)
    : _dialogue(dialogue), _ports(std::move(ports)) {}

bool DialoguePanelView::containsLocalPoint(engine::Vector2 point) const {
  (void)point;
  // The scrim covers the view: a tap beside the panel never walks the hero.
  return _dialogue.isOpen() && !_box.isEmpty();
}

// Keeps one laid-out text per slot from frame to frame. render() hands out slots in drawing order,
// so an unchanged panel lays out nothing again, while a change in text or style redoes just the
// slots it touches.
const engine::TextLayout& DialoguePanelView::layout(std::size_t slot, const std::string& text,
                                                    const engine::TextStyle& style) {
  if (slot >= _texts.size()) _texts.resize(slot + 1);
  Text& t = _texts[slot];
  if (t.layout == nullptr || t.text != text || !(t.style == style)) {
    t.text = text;
    t.style = style;
    t.layout = engine::Quarry::textLayout().layout(text, style, engine::TextDirection::ltr);
  }
  return *t.layout;
}

void DialoguePanelView::relayout(double contentWidth) {
  const bool same =
      _laidRevision == _dialogue.revision() && _laidL10n == L10n::revision() && _laidWidth == contentWidth;
  if (same) return;
  // Must run before the new revision is stored. Only new dialogue content goes back to the top; a
  // changed language or width keeps the scroll position, which render() then limits to the new
  // line count.
  if (_laidRevision != _dialogue.revision()) _firstLine = 0;
  _laidRevision = _dialogue.revision();
  _laidL10n = L10n::revision();
  _laidWidth = contentWidth;
  _italic = _dialogue.lorePage().has_value();
  _bodyLines = wrapToWidth(shown(_dialogue.text()), styleOf(kBodySize, kDialogueText, 500, _italic), contentWidth);
  _answerLines.clear();
  for (const NpcDialogueOption& o : _dialogue.options()) {
    // The 24 leaves 12 pixels on each side of a label. Size and weight must match those render()
    // draws with, or lines that fit here could run over the button; the colour may differ.
    _answerLines.push_back(wrapToWidth(shown(o.label), styleOf(kButtonSize, kDialogueText, 600), contentWidth - 24));
  }
}

void DialoguePanelView::render(engine::Canvas& canvas) {
  // Cleared before the early returns, so a closed dialogue or an empty view leaves no box and no
  // targets to catch a tap.
  _box = engine::Rect{};
  _targets.clear();
  _shownLines.clear();
  _nextText = 0;
  if (!_dialogue.isOpen() || !_ports.viewRect) return;
  const engine::Rect view = _ports.viewRect();
  const double vw = view.right - view.left;
  const double vh = view.bottom - view.top;
  if (vw <= 0 || vh <= 0) return;
  // Wrapping needs the width and the height needs the wrapped lines, so the panel is placed twice.
  // This first time only the content width is used, and the height passed in does not matter.
  const DialoguePanelLayout first = placeDialoguePanel(view, vh);
  relayout(first.contentWidth);
  const bool lore = _dialogue.lorePage().has_value();

  std::vector<double> buttonHeights;
  double buttons = 0;
  for (const auto& lines : _answerLines) {
    // A label without lines still gets a button one line high: 17.55 plus 18 of padding makes
    // 35.55, and two lines make 53.1.
    const double h = std::max<std::size_t>(1, lines.size()) * kButtonLine + 2 * kButtonPad;
    buttonHeights.push_back(h);
    buttons += h + kButtonGap;
  }
  // The body scrolls inside its share of the view; the buttons stay in view.
  const double fixed = kHeader + 14 + 14 + buttons + 10;
  // The body gets the smaller of its share and what the fixed parts leave, but at least one line.
  // In a view 600 high with three one-line answers the fixed parts take 215.65, leaving 368.35;
  // the share of 252 is smaller, so 12 lines fit and a longer text scrolls.
  const double bodyRoom = std::max(kBodyLine, std::min(vh * kBodyShare, vh - 16 - fixed));
  const auto fitting = static_cast<std::size_t>(std::max(1.0, std::floor(bodyRoom / kBodyLine)));
  const bool scrolls = _bodyLines.size() > fitting;
  const std::size_t rows = scrolls ? fitting : _bodyLines.size();
  // Scrolling down adds to _firstLine without a limit, and the room may have grown since. Here it
  // is held so the last page stays full: 30 lines with 12 shown stop at 18.
  if (scrolls) _firstLine = std::min(_firstLine, _bodyLines.size() - rows);
  const double bodyHeight = static_cast<double>(rows) * kBodyLine;
  const DialoguePanelLayout place = placeDialoguePanel(view, fixed + bodyHeight);
  const engine::Rect box = place.panel;
  _box = box;

  // The scrim has to go in first, as targetAt() searches from the back and it covers everything.
  _targets.push_back(Target{Target::Kind::scrim, view});
  canvas.drawRect(view, engine::fillOf(kScrim, 0.55));
  canvas.drawRect(box, engine::fillOf(kDialogueSurface, 0.97));
  canvas.drawRect(box, engine::strokeOf(kBorder, 1.5));
  const double inset = (box.right - box.left - place.contentWidth) / 2;
  const double left = box.left + inset;

  // Header: the speaker or the page's title, "Lore" under a page's, and the close control.
  const engine::Rect header = engine::Rect::fromLTWH(box.left, box.top, box.right - box.left, kHeader);
  canvas.drawRect(header, engine::fillOf(kDialogueHeaderStrip));
  {
    canvas.save();
    // A long title is cut off 8 pixels before the close control. The restore below ends the clip,
    // or the rest of the panel would be cut too.
    canvas.clipRect(engine::Rect::fromLTRB(left, header.top, box.right - 48, header.bottom));
    const engine::TextLayout& title = layout(_nextText++, shown(_dialogue.speaker()), styleOf(kTitleSize, kGoldText, 700));
    canvas.drawText(title, engine::Vector2(left, box.top + (lore ? 6 : (kHeader - title.height()) / 2)));
    if (lore) {
      const engine::TextLayout& sub = layout(_nextText++, shown("Lore"), styleOf(11, kDialogueLight, 500));
      canvas.drawText(sub, engine::Vector2(left, box.top + 29));
    }
    canvas.restore();
  }
  const engine::Rect closeBox = engine::Rect::fromLTWH(box.right - 40, box.top + 10, 30, 30);
  drawRounded(canvas, closeBox, kButtonFill, 1, kButtonBorder, 1);
  {
    const engine::TextLayout& x = layout(_nextText++, "×", styleOf(15, kDialogueText, 700));
    canvas.drawText(x, engine::Vector2(closeBox.left + (30 - x.width()) / 2, closeBox.top + (30 - x.height()) / 2));
  }
  _targets.push_back(Target{Target::Kind::close, closeBox});

  // The words, wrapped to the content's width.
  double y = header.bottom + 14;
  const engine::TextStyle body = styleOf(kBodySize, kDialogueText, 500, _italic);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string& line = _bodyLines[(scrolls ? _firstLine : 0) + i];
    _shownLines.push_back(line);
    // A blank line takes its height but no text slot.
    if (!line.empty()) canvas.drawText(layout(_nextText++, line, body), engine::Vector2(left, y));
    y += kBodyLine;
  }
  if (scrolls) {
    // Arrows beside the words' last lines say there is more, and move it.
    const double arrowLeft = box.right - inset + 2;
    const engine::Rect up = engine::Rect::fromLTWH(arrowLeft, header.bottom + 14, kArrow - 4, kArrow);
    const engine::Rect down = engine::Rect::fromLTWH(arrowLeft, y - kArrow, kArrow - 4, kArrow);
    const bool canUp = _firstLine > 0;
    const bool canDown = _firstLine + rows < _bodyLines.size();
    for (const auto& [r, on, glyph, kind] :
         {std::tuple{up, canUp, "▲", Target::Kind::scrollUp}, std::tuple{down, canDown, "▼", Target::Kind::scrollDown}}) {
      const engine::TextLayout& g = layout(_nextText++, glyph, styleOf(11, on ? kGoldText : kBorder, 500));
      canvas.drawText(g, engine::Vector2(r.left + (r.right - r.left - g.width()) / 2, r.top + 3));
      // The dimmed arrow is drawn without a target, so a tap on it lands on the bare panel and
      // does nothing.
      if (on) _targets.push_back(Target{kind, r});
    }
  }
  y += 14;

  // One button per answer.
  const std::vector<NpcDialogueOption>& options = _dialogue.options();
  // The second bound also covers buttonHeights, which has one entry for each wrapped answer.
  for (std::size_t i = 0; i < options.size() && i < _answerLines.size(); ++i) {
    const engine::Rect r = engine::Rect::fromLTWH(left, y, place.contentWidth, buttonHeights[i]);
    const bool lit = options[i].highlighted;
    drawRounded(canvas, r, lit ? kDialogueGold : kButtonFill, lit ? 0.14 : 1, lit ? kDialogueGold : kButtonBorder, lit ? 1.5 : 1);
    double ty = r.top + kButtonPad;
    const engine::TextStyle label = styleOf(kButtonSize, lit ? kGoldText : kDialogueText, 600);
    for (const std::string& line : _answerLines[i]) {
      const engine::TextLayout& t = layout(_nextText++, line, label);
      canvas.drawText(t, engine::Vector2(r.left + (r.right - r.left - t.width()) / 2, ty));
      ty += kButtonLine;
    }
    // The target carries the option's index, which activate() hands to choose(), so options and
    // wrapped answers must be in the same order.
    _targets.push_back(Target{Target::Kind::answer, r, i, lit});
    y += buttonHeights[i] + kButtonGap;
  }
}

// The pointer leads into _targets and holds only until the next render clears that list.
const DialoguePanelView::Target* DialoguePanelView::targetAt(engine::Vector2 point) const {
  // Later targets lie over earlier ones (the scrim is first).
  for (auto it = _targets.rbegin(); it != _targets.rend(); ++it) {
    if (it->box.contains(point)) {
      // Inside the panel but on no control: nothing, not the scrim.
      if (it->kind == Target::Kind::scrim && _box.contains(point)) return nullptr;
      return &*it;
    }
  }
  return nullptr;
}

void DialoguePanelView::onTapDown(engine::TapDownEvent& event) {
  const Target* t = targetAt(event.localPosition());
  // The position in the list is kept rather than the pointer, as frames drawn while the finger is
  // down rebuild the targets.
  _pressed = t == nullptr ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(t - _targets.data()));
}

void DialoguePanelView::onTapUp(engine::TapUpEvent& event) {
  const std::optional<std::size_t> pressed = std::exchange(_pressed, std::nullopt);
  const Target* t = targetAt(event.localPosition());
  // A tap counts only when it ends on the target it began on, so sliding off a button before
  // letting go cancels it.
  if (!pressed || t == nullptr || static_cast<std::size_t>(t - _targets.data()) != *pressed) return;
  // Copied because the action may change or close the dialogue, and the target must outlast a
  // rebuild of the list.
  const Target copy = *t;
  (void)activate(copy);
}

bool DialoguePanelView::activate(const Target& target) {
  switch (target.kind) {
    case Target::Kind::scrollUp:
      if (_firstLine > 0) --_firstLine;
      return true;
    case Target::Kind::scrollDown:
      // No upper limit is checked here; the next render brings the value back into range.
      ++_firstLine;
      return true;
    case Target::Kind::scrim:
    case Target::Kind::close: {
      GameSfx::withClick([this] {
        // A close port takes the place of the dialogue's own close, so whoever sets it has to see
        // to the closing.
        if (_ports.close) {
          _ports.close();
        } else {
          _dialogue.close();
        }
      })();
      return true;
    }
    case Target::Kind::answer: {
      bool done = false;
      const std::size_t answer = target.answer;
      GameSfx::withClick([&] { done = _dialogue.choose(answer); })();
      // An answer reports what choose() said, whereas scrolling and closing count as done.
      return done;
    }
  }
  return false;
}

}  // namespace quill::client
