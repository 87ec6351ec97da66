#pragma once
// The talk with an NPC and the lore pages, drawn as their own panel over a
// dimmed world: the speaker (or the page's title, marked "Lore"), the words
// wrapped to the panel and scrolled when they are long, and one button per
// answer, those that change the world or open the NPC's service lit in gold.
// The digits of the NPC wiring still pick answers; a tap does the same.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"
#include "engine/text/text_paint.h"

namespace quill::client {

class NpcDialogueState;

struct DialoguePanelLayout {
  engine::Rect panel;
  // The width the words and buttons are laid out in.
  double contentWidth = 0;
  bool compact = false;
};
// 92 % of a view narrower than 720, with its content 64 narrower than the
// view; else 520 wide with its content at most 460.
[[nodiscard]] DialoguePanelLayout placeDialoguePanel(const engine::Rect& view, double height);
// The body's words as lines no wider than `width` in `style`, broken at
// spaces and kept line breaks; a word wider than a line is cut between
// characters.
[[nodiscard]] std::vector<std::string> wrapToWidth(const std::string& text, const engine::TextStyle& style,
                                                   double width);

class DialoguePanelView final : public engine::Component, public engine::TapCallbacks {
 public:
  struct Ports {
    std::function<engine::Rect()> viewRect;
    // Ends the talk (the close control and a tap beside the panel).
    std::function<void()> close;
  };
  DialoguePanelView(NpcDialogueState& dialogue, Ports ports);
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;

  struct Target {
    enum class Kind { answer, close, scrim, scrollUp, scrollDown };
    Kind kind = Kind::answer;
    engine::Rect box;
    std::size_t answer = 0;
    bool highlighted = false;
  };
  // What a tap can hit, drawn at the last frame.
  [[nodiscard]] const std::vector<Target>& targets() const { return _targets; }
  bool activate(const Target& target);

  // Tests look inside through these.
  [[nodiscard]] const engine::Rect& drawnBox() const { return _box; }
  // The body's lines shown at the last frame, and whether they are italic.
  [[nodiscard]] const std::vector<std::string>& shownLines() const { return _shownLines; }
  [[nodiscard]] bool bodyItalic() const { return _italic; }

 private:
  struct Text {
    std::string text;
    engine::TextStyle style;
    std::shared_ptr<engine::TextLayout> layout;
  };
  const engine::TextLayout& layout(std::size_t slot, const std::string& text, const engine::TextStyle& style);
  void relayout(double contentWidth);
  [[nodiscard]] const Target* targetAt(engine::Vector2 point) const;

  NpcDialogueState& _dialogue;
  Ports _ports;
  std::vector<Text> _texts;
  std::size_t _nextText = 0;
  // What the lines were laid out from.
  std::uint64_t _laidRevision = 0;
  int _laidL10n = -1;
  double _laidWidth = -1;
  std::vector<std::string> _bodyLines;
  std::vector<std::vector<std::string>> _answerLines;
  std::vector<std::string> _shownLines;
  bool _italic = false;
  std::size_t _firstLine = 0;
  std::vector<Target> _targets;
  engine::Rect _box;
  std::optional<std::size_t> _pressed;
};

}  // namespace quill::client
