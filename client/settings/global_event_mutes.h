#pragma once
// Whether the world-wide notices (the night reign's call, banner and button,
// boss summons) stay off the player's screen: one flag for every future
// occurrence, and for one kind a short-lived choice about its next
// occurrence that wins over the flag until a minute after that occurrence
// starts. Both are kept in the preferences.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "client/core/notifier.h"
#include "client/core/preferences.h"

namespace quill::client {

class GlobalEventMutes final : public Notifier {
 public:
  static constexpr const char* kMuteFutureKey = "global_events_mute_future_v1";
  static constexpr const char* kOverridesKey = "global_events_occurrence_overrides_v1";
  static constexpr std::int64_t kOverrideAfterStartMs = 60'000;

  struct Override {
    bool hidden = false;
    std::int64_t untilMs = 0;
  };
  using NowMs = std::function<std::int64_t()>;

  // Reads the stored choice at once; an unreadable entry is skipped, and text
  // that is no JSON object loses the overrides for this run only.
  explicit GlobalEventMutes(Preferences& preferences, NowMs nowMs = {});

  [[nodiscard]] bool isHidden(const std::string& kind) const;
  [[nodiscard]] bool muteFuture() const { return _muteFuture; }
  // The occurrence starting at `startMs` (UTC milliseconds) is hidden or shown.
  void muteOccurrence(std::int64_t startMs) { setOverride(startMs, true); }
  void showOccurrence(std::int64_t startMs) { setOverride(startMs, false); }
  void setMuteFutureEvents(bool value);
  [[nodiscard]] const std::map<std::string, Override>& overrides() const { return _overrides; }

 private:
  void setOverride(std::int64_t startMs, bool hidden);
  void load();
  void save();

  Preferences* _preferences;
  NowMs _nowMs;
  bool _muteFuture = false;
  std::map<std::string, Override> _overrides;
};

}  // namespace quill::client
