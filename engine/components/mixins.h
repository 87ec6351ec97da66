#pragma once
// Small mixins over components: a visibility switch for drawing and a typed,
// cached reference to the game.
#include <memory>
#include <stdexcept>

#include "engine/components/core/component.h"
#include "engine/game/quarry_game.h"

namespace quill::engine {

// An invisible component draws neither itself nor its children; its updates,
// input and lifecycle go on.
template <class Base>
class HasVisibility : public Base {
 public:
  using Base::Base;
  [[nodiscard]] bool isVisible() const { return _isVisible; }
  void setVisible(bool visible) { _isVisible = visible; }
  void renderTree(Canvas& canvas) override {
    if (_isVisible) Base::renderTree(canvas);
  }

 private:
  bool _isVisible = true;
};

// The game found on first access stays cached for the component's lifetime,
// also after it is removed or moved; it is held weakly, so a game that is
// gone reads as none.
template <class Base, class G = QuarryGame>
class HasGameReference : public Base {
 public:
  using Base::Base;

  [[nodiscard]] G& game() {
    if (auto cached = _game.lock()) return *cached;
    return _findGameAndCheck();
  }
  [[nodiscard]] QuarryGame* findGame() override {
    if (auto cached = _game.lock()) return cached.get();
    return Base::findGame();
  }

 private:
  G& _findGameAndCheck() {
    auto* found = dynamic_cast<G*>(Base::findGame());
    if (found == nullptr) throw std::logic_error("HasGameReference: no game of the requested type above the component");
    _game = std::static_pointer_cast<G>(found->shared_from_this());
    return *found;
  }

  std::weak_ptr<G> _game;
};

}  // namespace quill::engine
