#pragma once
// The quest board drawn as its own panel over the world: the giver's name
// and title, the pane chips (Tasks, Quests, Activities and the way to the
// chronicle), where the story goes on, and a card per contract or activity
// with the one button its state allows. The digits and Tab of the NPC
// wiring still work over it; a click does the same through the cards.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/hud_views.h"
#include "components/game/panels/quest_board.h"
#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"

namespace quill::client {

// Where the board stands: 720 by 520 centred in the view, or 94 % by 88 % of
// a view narrower than 720 (compact).
[[nodiscard]] engine::Rect placeQuestBoard(const engine::Rect& view);
[[nodiscard]] bool questBoardCompact(const engine::Rect& view);

class QuestBoardView final : public engine::Component, public engine::TapCallbacks {
 public:
  static constexpr double kWidth = 720;
  static constexpr double kHeight = 520;
  struct Ports {
    std::function<engine::Rect()> viewRect;
    // True while the board is the NPC panel on show.
    std::function<bool()> shown;
    // Closes the board and opens the chronicle on the giver's story.
    std::function<void()> openChronicle;
    // Closes the board (the close control and a tap outside it).
    std::function<void()> close;
  };
  QuestBoardView(QuestBoardState& board, Ports ports);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;

  // What a tap can hit, drawn at the last frame.
  struct Target {
    enum class Kind { pane, chronicle, action, activity, scrollUp, scrollDown, close, scrim };
    Kind kind = Kind::pane;
    engine::Rect box;
    BoardPane pane = BoardPane::tasks;
    std::string id;
    bool enabled = true;
  };
  [[nodiscard]] const std::vector<Target>& targets() const { return _targets; }
  [[nodiscard]] const engine::Rect& drawnBox() const { return _box; }
  // Taps the target as a press and release on it would.
  bool activate(const Target& target);
  // The mouse wheel over the board runs its list a card at a time (down for
  // a positive step), as its arrows do. False when the point is not on the
  // board as last drawn, so the wheel goes on to whatever lies beneath.
  bool scrollAt(engine::Vector2 point, int step);

  // Tests look inside through these.
  // The cards drawn at the last frame, by quest or activity class id.
  [[nodiscard]] const std::vector<std::pair<std::string, engine::Rect>>& drawnCards() const { return _cards; }

 private:
  HudText& text(double size, bool bold);
  void paintText(engine::Canvas& canvas, const std::string& shown, double size, bool bold, std::uint32_t argb,
                 engine::Vector2 at, std::optional<double> maxWidth = std::nullopt);
  double paintWrapped(engine::Canvas& canvas, const std::string& shown, double size, std::uint32_t argb,
                      engine::Vector2 at, double width, std::size_t maxLines);
  double contractCardHeight(const ContractCard& card, double width, bool compact) const;
  void paintContractCard(engine::Canvas& canvas, const ContractCard& card, const engine::Rect& box, bool compact);
  void paintActivityCard(engine::Canvas& canvas, const ActivityCard& card, const engine::Rect& box, bool compact);
  [[nodiscard]] const Target* targetAt(engine::Vector2 point) const;
  bool run(const Target& target);

  QuestBoardState& _board;
  Ports _ports;
  // A deque, so a text taken earlier in a frame stays put while more are taken.
  std::deque<HudText> _texts;
  std::deque<HudText> _boldTexts;
  std::size_t _nextText = 0;
  std::size_t _nextBold = 0;
  std::vector<Target> _targets;
  std::vector<std::pair<std::string, engine::Rect>> _cards;
  engine::Rect _box;
  std::optional<std::size_t> _pressed;
  std::size_t _firstCard = 0;
  BoardPane _scrolledPane = BoardPane::tasks;
  std::string _scrolledGiver;
  bool _shownLastFrame = false;
  double _seconds = 0;
};

}  // namespace quill::client
