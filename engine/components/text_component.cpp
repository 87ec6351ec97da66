/*
 * Formats the text into an element and sizes the component from its metrics, so drawing needs no
 * layout of its own.
 */
#include "engine/components/text_component.h"

namespace quill::engine {

TextComponent::TextComponent(const PositionArgs& args, std::shared_ptr<TextRenderer> renderer)
    : PositionComponent(args),
      _renderer(renderer ? std::move(renderer) : TextRendererFactory::createDefault<TextPaint>()) {
  // Even an empty text is formatted here, because render() and element() dereference _element
  // without a check.
  updateBounds();
}

void TextComponent::setText(const std::string& text) {
  if (text == _text) return;
  _text = text;
  updateBounds();
}

void TextComponent::updateBounds() {
  _element = _renderer->format(_text);
  const LineMetrics& m = _element->metrics();
  // Its top at 0: the component's local origin is the text's top-left corner.
  _element->translate(0, m.ascent);
  // An ascent of 12 and a descent of 4 give a height of 16, with the baseline at y = 12.
  setSize({m.width, m.ascent + m.descent});
}

void TextComponent::render(Canvas& canvas) {
  _element->draw(canvas);
}

}  // namespace quill::engine
