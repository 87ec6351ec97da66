#pragma once
// The social panel's Events tab: the world-wide events with their status, a
// switch that keeps future ones off the screen, and the night reign's row,
// which can show or mute its coming occurrence. The night reign is found
// here even while it is muted.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "sim/party/night_reign_authority.h"

class QCheckBox;
class QFrame;
class QTimer;

namespace quill::client {

class GlobalEventMutes;
class UiButton;
class UiText;

// The night reign row's status line. `runLabel`: the HUD's line of a run in
// progress, none when no run is active. `schedule`: the coming start.
[[nodiscard]] std::string nightReignEventsStatus(const std::optional<std::string>& runLabel,
                                                 const sim::NightReignScheduleState& schedule);

struct GlobalEventsPorts {
  GlobalEventMutes* mutes = nullptr;
  // UTC milliseconds; the system clock when empty.
  std::function<std::int64_t()> nowMs;
  // The HUD line of a night reign run in progress; none while no run is active.
  std::function<std::optional<std::string>()> activeRun;
  // The world's last word on the coming night reign (its phase and the
  // seconds to its start); none, or an idle one: the regular schedule.
  std::function<std::optional<sim::NightReignScheduleState>()> schedule;
  // Tells of every change of the world's night reign word.
  Notifier* nightReign = nullptr;
  // "Open": the night reign's own panel in place of this one.
  std::function<void()> openNightReign;
};

class GlobalEventsView final : public QWidget {
 public:
  explicit GlobalEventsView(GlobalEventsPorts ports, bool compact = false, QWidget* parent = nullptr);

  // Redraws the statuses; the view's own timer calls it every second while shown.
  void refresh();
  [[nodiscard]] bool nightReignHidden() const;

 private:
  [[nodiscard]] std::int64_t now() const;

  GlobalEventsPorts _ports;
  Subscription _subscription;
  Subscription _nightReignSubscription;
  QTimer* _timer = nullptr;
  QCheckBox* _muteFuture = nullptr;
  QFrame* _row = nullptr;
  UiText* _icon = nullptr;
  UiText* _status = nullptr;
  UiText* _mutedNote = nullptr;
  UiButton* _toggle = nullptr;
  UiButton* _open = nullptr;
};

}  // namespace quill::client
