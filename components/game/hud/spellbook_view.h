#pragma once
// The spellbook drawn over the game view: the list of the class's spells on
// the left (locked ones greyed, with the level that opens them), the
// selected spell's details, the ten hotbar slots to bind it to and the
// Cast, Bind and Clear buttons on the right, and the last status line. A
// tap on the dimmed backdrop or the close box closes it. What it shows and
// does is the spellbook state's; the view only lays it out and routes taps.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/game/hud/hud_views.h"
#include "components/game/spells/spellbook_state.h"
#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"

namespace quill::client {

class SpellbookView final : public engine::Component, public engine::TapCallbacks, public engine::DragCallbacks {
 public:
  static constexpr double kWideWidth = 900;
  static constexpr double kWideHeight = 560;
  static constexpr double kNarrowWidth = 420;
  static constexpr double kListWidth = 300;
  static constexpr double kTileHeight = 48;
  static constexpr double kTileGap = 8;
  // The description's lines in the detail pane at most: as many as leave
  // room for a row of chips over the slot grid.
  static constexpr int kDescriptionMaxLines = 5;

  // Where the pieces of the book stand in a view.
  struct Layout {
    engine::Rect panel;
    engine::Rect close;
    engine::Rect list;
    engine::Rect detail;
    engine::Rect grid;
    std::array<engine::Rect, SpellbookState::kSlots> cells{};
    std::array<engine::Rect, 3> buttons{};  // Cast, Bind, Clear
    bool narrow = false;
  };
  [[nodiscard]] static Layout layoutFor(const engine::Rect& view, bool touch = false);

  SpellbookView(SpellbookState& state, std::function<engine::Rect()> viewRect, std::int64_t priority = 40);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;
  void onTapCancel(engine::TapCancelEvent& event) override;
  // A long press on a slot of the grid clears it.
  void onLongTapDown(engine::TapDownEvent& event) override;
  // A filled slot of the grid dragged onto another swaps with it.
  void onDragStart(engine::DragStartEvent& event) override;
  void onDragUpdate(engine::DragUpdateEvent& event) override;
  void onDragEnd(engine::DragEndEvent& event) override;

  // The tile rectangles of the last frame, in list order, with their spell.
  [[nodiscard]] const std::vector<std::pair<std::int64_t, engine::Rect>>& tiles() const { return _tileRects; }
  // Every text the last frame drew, in drawing order (English source texts).
  [[nodiscard]] const std::vector<std::string>& shownTexts() const { return _shown; }

 private:
  // A spell's name is story text, the same in every language: it is drawn
  // as given (`translate` false), where the book's own words are translated.
  HudText& text(std::size_t index, double size, bool bold, bool translate = true);
  void paintText(engine::Canvas& canvas, std::size_t& index, const std::string& s, engine::Vector2 at, double size,
                 bool bold, std::uint32_t argb, std::optional<double> maxWidth = std::nullopt, bool translate = true);
  // The description translated and laid in lines of the pane's width, kept
  // until the text, width or language changes.
  struct DescriptionFit {
    double size;
    double lineHeight;
    int lines;
  };
  struct DescriptionLines {
    std::vector<std::string> lines;
    double size = 12;
    double lineHeight = 16;
  };
  [[nodiscard]] const DescriptionLines& descriptionLines(const std::string& english, double width);
  // The status line in the current language, its spell's name as it stands.
  [[nodiscard]] const std::string& shownStatus();
  [[nodiscard]] std::optional<std::int64_t> tileAt(engine::Vector2 point) const;
  [[nodiscard]] std::optional<int> cellAt(engine::Vector2 point) const;

  SpellbookState& _state;
  std::function<engine::Rect()> _viewRect;
  std::vector<std::pair<std::int64_t, engine::Rect>> _tileRects;
  std::vector<std::unique_ptr<HudText>> _texts;
  std::vector<std::string> _shown;
  std::vector<std::unique_ptr<HudText>> _descriptionTexts;
  DescriptionLines _description;
  std::string _descriptionSource;
  double _descriptionWidth = -1;
  int _descriptionRevision = -1;
  std::string _statusSource;
  std::string _statusShown;
  int _statusRevision = -1;
  double _scroll = 0;
  std::optional<std::int64_t> _pressedTile;
  std::optional<int> _pressedCell;
  std::optional<int> _pressedButton;
  bool _pressedClose = false;
  bool _pressedBackdrop = false;
  // Where the dragged slot's icon is drawn.
  std::optional<engine::Vector2> _dragAt;
};

}  // namespace quill::client
