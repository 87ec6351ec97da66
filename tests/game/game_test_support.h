#pragma once
// What the game's tests share: keys as the game widget hands them over and a
// picture of a world root drawn through the real painter.
#include <QImage>
#include <cstdint>

#include "components/game/world/world_root.h"
#include "engine/events/keyboard.h"
#include "tests/engine/qt/painted_frame.h"

namespace quill::client::testsupport {

inline engine::KeyEvent press(engine::LogicalKey key) {
  return engine::KeyEvent{engine::KeyEventType::down, key, {}};
}

// The digit key 1 to 9 of the number row (the menus' choices by number).
inline engine::LogicalKey digit(int n) {
  return static_cast<engine::LogicalKey>(static_cast<std::uint32_t>(engine::LogicalKey::digit1) + (n - 1));
}

// One frame of the root at 320 x 180 over black, laid out and mounted on the
// first call so that later frames see the state the earlier ones left.
inline QImage renderRoot(GameWorldRoot& root) {
  if (!root.hasLayout()) {
    root.onGameResize(engine::Vector2(320, 180));
    (void)root.load();
    root.mount();
  }
  return engine::testing::paintedFrame(root, QSize(320, 180), Qt::black);
}

}  // namespace quill::client::testsupport
