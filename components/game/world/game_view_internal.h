// What the game view's own source files share, and nothing outside them includes.
#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cstdint>

#include "components/game/world/top_overlay_view.h"

namespace quill::client {

class ActionBarState;

// The line under a new spell on its card: the hotkey of the slot the bar
// holds it in, or where to go to bind it.
[[nodiscard]] QString spellNoticeHint(const ActionBarState& bar, std::int64_t spellId);
// The notice card's look: dark brown with a thin bronze edge for a class
// gained and a stone found, a night-blue gradient in a gold frame for a new
// spell; both with corners of 12.
[[nodiscard]] QString noticeCardStyle(bool spell);

namespace {

// Below this height the top bar and the buttons under it take their compact forms.
constexpr int kShortViewHeight = 480;

// A field the player types into (chat, a price, a name) has the keys of
// the window `view` stands in.
inline bool textEntryHasFocus(const QWidget* view) {
  const QWidget* w = keyboardHolder(view);
  if (w == nullptr) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

}  // namespace
}  // namespace quill::client
