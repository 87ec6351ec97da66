#pragma once
// The styles a view asks its texts to be laid out in: a text layout engine
// that lays every text out through the toolkit's own and keeps the text and
// its style, installed over the toolkit's for as long as it lives.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/game/quarry.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/text/text_paint.h"

namespace quill::testing {

class LaidTextStyles final : public engine::TextLayoutEngine {
 public:
  struct Laid {
    std::string text;
    engine::TextStyle style;
  };

  [[nodiscard]] std::shared_ptr<engine::TextLayout> layout(const std::string& text, const engine::TextStyle& style,
                                                           engine::TextDirection direction) override {
    laid.push_back({text, style});
    return _toolkit.layout(text, style, direction);
  }

  std::vector<Laid> laid;

 private:
  engine::QtTextLayoutEngine _toolkit;
};

// Puts a recorder in the toolkit engine's place, and the toolkit's back at its end.
class LaidTextStylesScope {
 public:
  LaidTextStylesScope() : _recorder(std::make_shared<LaidTextStyles>()) {
    engine::Quarry::install({.textLayout = _recorder, .devicePixelRatio = engine::Quarry::devicePixelRatio()});
  }
  ~LaidTextStylesScope() {
    engine::Quarry::install({.textLayout = std::make_shared<engine::QtTextLayoutEngine>(),
                             .devicePixelRatio = engine::Quarry::devicePixelRatio()});
  }
  LaidTextStylesScope(const LaidTextStylesScope&) = delete;
  LaidTextStylesScope& operator=(const LaidTextStylesScope&) = delete;

  [[nodiscard]] const std::vector<LaidTextStyles::Laid>& laid() const { return _recorder->laid; }
  void clear() { _recorder->laid.clear(); }

 private:
  std::shared_ptr<LaidTextStyles> _recorder;
};

}  // namespace quill::testing
