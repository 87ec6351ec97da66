/*
 * Measures one-line texts and paints them on a canvas. A paint turns a string into a layout
 * through its engine, or takes the layout from its cache, and wraps it in an element that carries
 * its own line metrics. The element is then moved by changing those metrics and drawn at their
 * top-left corner. The factory at the end maps a type to a maker, so callers can ask for a
 * renderer without naming the concrete class.
 */
#include "engine/text/text_paint.h"

#include <sstream>
#include <stdexcept>

#include "engine/game/quarry.h"

namespace quill::engine {

namespace {

class BasicTextLayout final : public TextLayout {
 public:
  BasicTextLayout(std::string text, double width, double height, double baseline)
      : _text(std::move(text)), _width(width), _height(height), _baseline(baseline) {}
  [[nodiscard]] const std::string& text() const override { return _text; }
  [[nodiscard]] double width() const override { return _width; }
  [[nodiscard]] double height() const override { return _height; }
  [[nodiscard]] double alphabeticBaseline() const override { return _baseline; }

 private:
  std::string _text;
  double _width;
  double _height;
  double _baseline;
};

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 marks a continuation byte.
// The two bytes C3 A9 therefore count as one letter.
std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

std::shared_ptr<TextLayout> BasicTextLayoutEngine::layout(const std::string& text, const TextStyle& style,
                                                          TextDirection) {
  const double em = style.fontSize;
  const auto letters = static_cast<double>(codePoints(text));
  // At font size 24 with no spacing, three letters give a width of 12 * 3 = 36, a height of 28.8
  // and a baseline of 19.2. An empty text is 0 wide but keeps the full line height.
  return std::make_shared<BasicTextLayout>(text, (0.5 * em + style.letterSpacing) * letters, 1.2 * em, 0.8 * em);
}

// Left and baseline stay 0, so a new line has its top at minus the ascent: ascent 19.2 and height
// 28.8 give descent 9.6 and top -19.2.
LineMetrics::LineMetrics(double ascentValue, double height, double widthValue)
    : width(widthValue), ascent(ascentValue), descent(height - ascentValue), size(widthValue, height) {}

std::string LineMetrics::toString() const {
  std::ostringstream out;
  out << "LineMetrics(left: " << left << ", baseline: " << baseline << ", width: " << width << ", ascent: " << ascent
      << ", descent: " << descent << ")";
  return out.str();
}

// The metrics read from _painter, not from the moved-from parameter, which works because _painter
// is declared before _metrics. The layout must not be null.
TextPainterTextElement::TextPainterTextElement(std::shared_ptr<TextLayout> painter)
    : _painter(std::move(painter)), _metrics(_painter->alphabeticBaseline(), _painter->height(), _painter->width()) {}

void TextPainterTextElement::draw(Canvas& canvas) const {
  canvas.drawText(*_painter, {_metrics.left, _metrics.top()});
}

void TextPainterTextElement::render(Canvas& canvas, Vector2 position) {
  // For a new element with height 28.8 and top -19.2, centring on y = 100 moves the baseline to
  // 100 - 14.4 + 19.2 = 104.8, so the top lands at 85.6.
  translate(position.x - _metrics.width / 2, position.y - _metrics.height() / 2 - _metrics.top());
  draw(canvas);
}

std::string TextPainterTextElement::toString() const {
  return "TextPainterTextElement(text: " + _painter->text() + ")";
}

TextPaint::TextPaint(TextStyle style, TextDirection direction, std::shared_ptr<TextLayoutEngine> engine)
    : _style(std::move(style)), _direction(direction), _engine(std::move(engine)) {}

std::shared_ptr<TextLayout> TextPaint::toTextPainter(const std::string& text) {
  // The text alone can serve as the key because style and direction are fixed at construction. A
  // setter for either would have to empty the cache.
  if (auto* cached = _cache.getValue(text)) return *cached;
  TextLayoutEngine& engine = _engine ? *_engine : Quarry::textLayout();
  auto painter = engine.layout(text, _style, _direction);
  _cache.setValue(text, painter);
  return painter;
}

TextPainterTextElement TextPaint::format(const std::string& text) {
  return TextPainterTextElement(toTextPainter(text));
}

std::unordered_map<std::type_index, TextRendererFactory::Maker>& TextRendererFactory::defaultRegistry() {
  // Built on the first call and handed out by mutable reference, so makers added by callers are
  // found by createDefault.
  static std::unordered_map<std::type_index, Maker> registry{
      {std::type_index(typeid(TextRenderer)), [] { return std::make_shared<TextPaint>(); }},
      {std::type_index(typeid(TextPaint)), [] { return std::make_shared<TextPaint>(); }},
  };
  return registry;
}

std::shared_ptr<TextRenderer> TextRendererFactory::createDefault(std::type_index type) {
  const auto& registry = defaultRegistry();
  const auto it = registry.find(type);
  // The lookup is by exact type: a class derived from a registered one needs its own entry.
  if (it == registry.end()) {
    throw std::invalid_argument(std::string("Unknown implementation of TextRenderer: ") + type.name() +
                                ". Please register it under [TextRendererFactory.defaultRegistry].");
  }
  return it->second();
}

}  // namespace quill::engine
