#include "components/game/panels/npc_panel_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/game/hud/creature_portrait.h"
#include "components/game/hud/top_bar_geometry.h"
#include "components/game/panels/npc_proxies.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

constexpr std::uint32_t kPanelArgb = 0xFF141A24;
constexpr std::uint32_t kRimArgb = 0xFFB89A5A;
constexpr std::uint32_t kTitleArgb = 0xFFFFE8A3;
constexpr std::uint32_t kTextArgb = 0xFFF4F1E8;
constexpr std::uint32_t kOptionArgb = 0xFFCFE3FF;
constexpr std::uint32_t kFooterArgb = 0xFF9AA3B0;
constexpr double kPad = 12;
// A hunt's creature beside its row, at the contract portrait's scale, shrunk to fit.
constexpr double kPortraitBox = 30;
constexpr double kPortraitScale = 2.75;

engine::Paint fill(std::uint32_t argb, double alpha) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(argb).withAlpha(alpha);
  return p;
}

}  // namespace

engine::Rect placeNpcPanel(const engine::Rect& view, double height) {
  constexpr double kMargin = 8;
  // Room at the foot of the view for the floor's name and messages.
  constexpr double kFoot = 96;
  const double viewWidth = view.right - view.left;
  double width = std::min(NpcPanelView::kWidth, viewWidth - 24);
  double left = view.left + (viewWidth - width) / 2;
  double top = view.bottom - height - kFoot;
  const double barBottom = view.top + TopBarCorner::barBottom();
  const double cornerBottom = view.top + TopBarCorner::bottom();
  // Too low a window: the panel gives up the foot's room, as far as to stand
  // just below the corner, or under the top bar beside the corner's
  // buttons, or higher when that is what it takes to stay inside the view;
  // never past the view's top edge.
  if (top < cornerBottom + kMargin) top = std::min(cornerBottom + kMargin, view.bottom - kMargin - height);
  top = std::max(top, std::min(barBottom + kMargin, view.bottom - kMargin - height));
  top = std::max(top, view.top + kMargin);
  // Beside the buttons under the bar when it has to stand as high as they do.
  const double cornerRight = view.left + TopBarCorner::kRight;
  if (top < cornerBottom && left < cornerRight + kMargin) {
    left = cornerRight + kMargin;
    width = std::min(width, view.right - kMargin - left);
  }
  return engine::Rect::fromLTWH(left, top, width, height);
}

NpcPanelView::NpcPanelView(NpcInteraction& npcs, std::function<engine::Rect()> viewRect)
    : _npcs(npcs), _viewRect(std::move(viewRect)) {}

bool NpcPanelView::containsLocalPoint(engine::Vector2 point) const {
  // The box of the last frame, rim included, while a panel is still open.
  if (!_npcs.panelOpen() || _box.isEmpty()) return false;
  return engine::Rect::fromLTRB(_box.left - 2, _box.top - 2, _box.right + 2, _box.bottom + 2).contains(point);
}

std::optional<std::size_t> NpcPanelView::optionAt(engine::Vector2 point) const {
  for (std::size_t i = 0; i < _optionBoxes.size(); ++i) {
    if (_optionBoxes[i].contains(point)) return i;
  }
  return std::nullopt;
}

void NpcPanelView::onTapDown(engine::TapDownEvent& event) {
  _pressed = optionAt(event.localPosition());
}

void NpcPanelView::onTapUp(engine::TapUpEvent& event) {
  const std::optional<std::size_t> pressed = std::exchange(_pressed, std::nullopt);
  // An answer is picked only when pressed and released on the same row.
  if (pressed && optionAt(event.localPosition()) == pressed) (void)_npcs.chooseOnPage(*pressed);
}

void NpcPanelView::update(double dt) {
  // The portraits' clock, kept small: only its place within a loop matters.
  if (dt > 0) _seconds = std::fmod(_seconds + dt, 3600.0);
}

void NpcPanelView::render(engine::Canvas& canvas) {
  _box = engine::Rect{};
  _optionBoxes.clear();
  if (_covered && _covered()) return;
  // The shop screen over the world draws the counter; its keys stay the world's.
  if (_npcs.shop().isOpen() && _npcs.shop().shownOnScreen() && !_npcs.dialogue().isOpen()) return;
  const std::optional<NpcInteraction::PanelModel> model = _npcs.panel();
  if (!model || !_viewRect) return;
  const engine::Rect view = _viewRect();
  if (view.right - view.left <= 0 || view.bottom - view.top <= 0) return;
  _title.set(model->title, kTitleArgb);
  _text.set(model->text, kTextArgb);
  _footer.set(model->footer, kFooterArgb);
  if (_options.size() < model->options.size()) {
    _options.resize(model->options.size(), HudText(13, false, true, HudTextFace::panel));
  }
  const auto portraitOf = [&model](std::size_t i) -> const std::string* {
    if (i >= model->optionPortraits.size() || model->optionPortraits[i].empty()) return nullptr;
    return &model->optionPortraits[i];
  };
  const auto rowHeight = [&](std::size_t i) {
    const double text = _options[i].height() + 3;
    return portraitOf(i) != nullptr ? std::max(text, kPortraitBox + 4) : text;
  };
  double height = kPad + _title.height() + 6 + _text.height() + 10;
  for (std::size_t i = 0; i < model->options.size(); ++i) {
    _options[i].set(model->options[i], kOptionArgb);
    height += rowHeight(i);
  }
  height += 8 + _footer.height() + kPad;
  const engine::Rect box = placeNpcPanel(view, height);
  const double left = box.left;
  const double top = box.top;
  const double width = box.right - box.left;
  _box = box;
  canvas.drawRect(engine::Rect::fromLTWH(left - 2, top - 2, width + 4, height + 4), fill(kRimArgb, 0.9));
  canvas.drawRect(_box, fill(kPanelArgb, 0.92));
  double y = top + kPad;
  _title.paint(canvas, engine::Vector2(left + kPad, y));
  y += _title.height() + 6;
  _text.paint(canvas, engine::Vector2(left + kPad, y));
  y += _text.height() + 10;
  for (std::size_t i = 0; i < model->options.size(); ++i) {
    const double rowH = rowHeight(i);
    _optionBoxes.push_back(engine::Rect::fromLTWH(left + kPad, y - 1, width - 2 * kPad, rowH));
    double textLeft = left + kPad + 8;
    if (const std::string* className = portraitOf(i)) {
      const engine::Rect frame = engine::Rect::fromLTWH(left + kPad + 4, y, kPortraitBox, kPortraitBox);
      canvas.drawRect(frame, fill(kRimArgb, 0.35));
      CreaturePortraitAnimation preview = CreaturePortraitAnimation::ofClassName(*className, kPortraitScale);
      preview.advance(_seconds);
      (void)preview.paint(canvas, frame);
      textLeft += kPortraitBox + 6;
    }
    _options[i].paint(canvas, engine::Vector2(textLeft, y));
    y += rowH;
  }
  y += 8;
  _footer.paint(canvas, engine::Vector2(left + kPad, y));
}

}  // namespace quill::client
