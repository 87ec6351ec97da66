#pragma once
// The character window's look, shared by the files its pages are drawn in:
// its colours and sizes, the paints and frames it draws with, and the texts
// it lays out once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "client/l10n/l10n.h"
#include "client/ui/interface_family.h"
#include "components/game/hud/hud_views.h"
#include "components/game/character_panel/character_panel_view.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "engine/text/text_paint.h"

namespace quill::client {
namespace character_panel_paint {

using engine::Canvas;
using engine::Rect;
using engine::Vector2;

// The window, its tutorial card among its pages, is set in the interface face.
constexpr const char* kCharacterPanelFamily = theme::kCanvasInterfaceFamily;
constexpr std::uint32_t kCharacterPanelScrim = 0xCC0C0908;
constexpr std::uint32_t kCharacterPanelFrameFill = 0xFF1E1713;
constexpr std::uint32_t kCharacterPanelFrameRim = 0xFF6B5340;
constexpr std::uint32_t kCharacterPanelText = 0xFFEDE3D0;
constexpr std::uint32_t kCharacterPanelSoft = 0xFFC4B49A;
constexpr std::uint32_t kCharacterPanelCardFill = 0xFF181310;
constexpr double kCharacterPanelHeader = 44;
constexpr double kCharacterPanelTabHeight = 38;
constexpr double kCharacterPanelPad = 12;

inline engine::Paint characterPanelFill(std::uint32_t argb, double alpha = 1) {
  engine::Paint p;
  const engine::Color c = engine::Color::fromArgb32(argb);
  p.color = c.withAlpha(std::clamp(static_cast<double>(c.a) * alpha, 0.0, 1.0));
  return p;
}

inline engine::Paint characterPanelStroke(std::uint32_t argb, double width, double alpha = 1) {
  engine::Paint p = characterPanelFill(argb, alpha);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

// The outline of a rectangle whose corners are rounded to `radius`, as one
// closed polygon, clockwise from the top edge's right end.
inline std::vector<Vector2> characterPanelRoundedOutline(const Rect& r, double radius) {
  const double round = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  constexpr int kStepsPerCorner = 6;
  constexpr double kQuarter = std::numbers::pi / 2;
  const Vector2 centres[] = {Vector2(r.right - round, r.top + round), Vector2(r.right - round, r.bottom - round),
                             Vector2(r.left + round, r.bottom - round), Vector2(r.left + round, r.top + round)};
  std::vector<Vector2> out;
  out.reserve(4 * (kStepsPerCorner + 1));
  for (int corner = 0; corner < 4; ++corner) {
    const double from = -kQuarter + corner * kQuarter;
    for (int i = 0; i <= kStepsPerCorner; ++i) {
      const double a = from + kQuarter * i / kStepsPerCorner;
      out.emplace_back(centres[corner].x + round * std::cos(a), centres[corner].y + round * std::sin(a));
    }
  }
  return out;
}

inline void characterPanelFrame(Canvas& canvas, const Rect& r, std::uint32_t argb, double width = 1, double alpha = 1) {
  canvas.drawRect(Rect::fromLTWH(r.left, r.top, r.width(), width), characterPanelFill(argb, alpha));
  canvas.drawRect(Rect::fromLTWH(r.left, r.bottom - width, r.width(), width), characterPanelFill(argb, alpha));
  canvas.drawRect(Rect::fromLTWH(r.left, r.top, width, r.height()), characterPanelFill(argb, alpha));
  canvas.drawRect(Rect::fromLTWH(r.right - width, r.top, width, r.height()), characterPanelFill(argb, alpha));
}

}  // namespace character_panel_paint

// A text laid out once until its string, colour or the language changes.
class CharacterPanelView::Text {
 public:
  Text(double size, bool bold) : _size(size), _bold(bold) {}
  // A slot is laid out again for a new size or weight too: a tab or chip
  // chosen and then left must not keep the bold it was chosen in.
  void set(const std::string& value, std::uint32_t argb, bool translate, double size, bool bold,
           bool italic = false) {
    const int revision = L10n::revision();
    if (_layout != nullptr && value == _value && argb == _argb && revision == _revision && size == _size &&
        bold == _bold && italic == _italic) {
      return;
    }
    _size = size;
    _bold = bold;
    _italic = italic;
    const std::string shown =
        GameUiTheme::sanitizeDisplayText(translate ? L10n::render(QString::fromStdString(value)).toStdString() : value);
    engine::TextStyle style;
    style.fontFamily = character_panel_paint::kCharacterPanelFamily;
    style.fontSize = _size;
    style.fontWeight = _bold ? 700 : 500;
    style.italic = _italic;
    style.color = engine::Color::fromArgb32(argb);
    _layout = engine::Quarry::textLayout().layout(shown, style, engine::TextDirection::ltr);
    _value = value;
    _argb = argb;
    _revision = revision;
  }
  [[nodiscard]] double width() const { return _layout != nullptr ? _layout->width() : 0; }
  [[nodiscard]] double height() const { return _layout != nullptr ? _layout->height() : 0; }
  void paint(engine::Canvas& canvas, engine::Vector2 topLeft) const {
    if (_layout != nullptr) canvas.drawText(*_layout, topLeft);
  }

 private:
  double _size;
  bool _bold;
  bool _italic = false;
  std::string _value;
  std::uint32_t _argb = 0;
  int _revision = -1;
  std::shared_ptr<engine::TextLayout> _layout;
};

}  // namespace quill::client
