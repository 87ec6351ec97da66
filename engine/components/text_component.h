#pragma once
// A positioned component that shows one laid-out text; its size follows the
// text, and it lays out again only when the text changes.
#include <memory>
#include <optional>
#include <string>

#include "engine/components/position_component.h"
#include "engine/text/text_paint.h"

namespace quill::engine {

class TextComponent : public PositionComponent {
 public:
  explicit TextComponent(const PositionArgs& args = {}, std::shared_ptr<TextRenderer> renderer = nullptr);

  [[nodiscard]] const std::string& text() const { return _text; }
  void setText(const std::string& text);
  [[nodiscard]] const TextPainterTextElement& element() const { return *_element; }
  void updateBounds();
  void render(Canvas& canvas) override;

 private:
  std::string _text;
  std::shared_ptr<TextRenderer> _renderer;
  std::optional<TextPainterTextElement> _element;
};

}  // namespace quill::engine
