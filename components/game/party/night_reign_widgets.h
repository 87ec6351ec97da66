#pragma once
// The small views that keep the night reign and the arena in sight during
// play, each a thin widget over its client state: the night reign's chip in
// the HUD's left column (the time to the start, or the run's wave and time;
// a tap opens the night reign window), the big final countdown an enlisted
// player sees in the last 30 seconds (it never takes a click), and the
// arena match's clock under the top bar.
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string_view>

#include "client/core/notifier.h"
#include "components/game/hud/kept_picture.h"

class QTimer;

namespace quill::client {

class NightReignState;
class ArenaTimerState;
class GlobalEventMutes;

// The chip's label in the interface language: the whole label where the
// table knows its form, else its leading word ("Night Reign", "Loot") by the
// table's own entry with the countdown or time after it as it is; none when
// the chip shows nothing.
[[nodiscard]] std::optional<QString> nightReignHudLabelShown(const NightReignState& state);

class NightReignHudButton final : public QPushButton {
 public:
  NightReignHudButton(NightReignState& state, std::function<GlobalEventMutes*()> mutes,
                      std::function<void(std::string_view)> playSound, QWidget* parent);
  // Shows the label of now, or hides; the 1 s timer calls it while there is
  // a time to move.
  void refresh();

  [[nodiscard]] QSize sizeHint() const override;
  // The chip's border: red once enlistment is locked, else violet.
  [[nodiscard]] QColor border() const { return _border; }
  // Tests look inside through it.
  [[nodiscard]] const KeptPicture& keptLook() const { return _look; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NightReignState* _state;
  std::function<GlobalEventMutes*()> _mutes;
  std::function<void(std::string_view)> _playSound;
  QColor _border;
  KeptPicture _look;
  Subscription _listening;
  Subscription _mutesListening;
  QTimer* _refreshTimer = nullptr;
};

// The number, large and glowing, keyed "night-reign-countdown-mark", and
// the words under it.
class NightReignCountdownOverlay final : public QWidget {
 public:
  NightReignCountdownOverlay(NightReignState& state, std::function<GlobalEventMutes*()> mutes, QWidget* parent);
  // Reads the mark; the view changes only when the number does.
  void sync();

  // Tests look inside through these.
  [[nodiscard]] std::optional<int> shownMark() const { return _shownMark; }

 private:
  NightReignState* _state;
  QLabel* _mark;
  QLabel* _caption;
  std::function<GlobalEventMutes*()> _mutes;
  std::optional<int> _shownMark;
  Subscription _listening;
  Subscription _mutesListening;
  // Only while the event is open.
  QTimer* _syncTimer = nullptr;
};

class ArenaTimerHud final : public QLabel {
 public:
  ArenaTimerHud(ArenaTimerState& state, QWidget* parent);
  void refresh();

 private:
  ArenaTimerState* _state;
  Subscription _listening;
};

}  // namespace quill::client
