#pragma once
// The night reign's window, opened from its HUD chip: what the event is, the
// time to its start or the state of the run, a row per level tier with the
// fee and the count enlisted, and the player's one action per row (enlist in
// the bracket of the hero's level, or cancel for a refund until enlistment
// locks). It holds no game state: it reads the client night reign state and
// sends the night reign intents. Qt-free: drawn in the NPC panel's frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/game/panels/panel_screen.h"
#include "components/game/party/night_reign_state.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {

class GlobalEventMutes;

class NightReignScreenState final : public PanelScreen {
 public:
  struct Ports {
    // The hero's gold and level; none before the world exists (0 and 1).
    std::function<std::optional<std::pair<std::int64_t, std::int64_t>>()> goldAndLevel;
    std::function<std::string()> actorId;
    // Sends an intent to the world; none: nothing can be sent.
    std::function<void(const sim::SimIntent&)> submit;
    std::function<GlobalEventMutes*()> mutes;
    // UTC milliseconds, for the occurrence a mute names.
    std::function<std::int64_t()> nowUtcMs;
    std::function<void(std::string_view key)> playSound;
  };

  struct TierRow {
    std::int64_t index = 0;
    std::int64_t enlistedCount = 0;
    bool inBracket = false;
    bool notEnoughGold = false;
    NightReignRowAction action = NightReignRowAction::enlistDisabled;
  };

  NightReignScreenState(NightReignState& state, Ports ports) : _state(&state), _ports(std::move(ports)) {}

  // The chip asked for the window: it asks the world for a fresh status.
  void open();
  void close() override;
  [[nodiscard]] bool isOpen() const override { return _state->popupOpen(); }
  [[nodiscard]] PanelScreenModel model() const override;
  bool choose(std::size_t index) override;

  [[nodiscard]] std::string statusLine() const;
  [[nodiscard]] std::vector<TierRow> rows() const;
  [[nodiscard]] bool muted() const;

  // The actions; each answers whether it did anything.
  bool enlist(std::int64_t tierIndex);
  bool cancel();
  void toggleMute();

 private:
  enum class Option { tier, mute, close };
  [[nodiscard]] std::vector<std::pair<Option, std::int64_t>> optionList() const;
  [[nodiscard]] std::string actor() const;
  [[nodiscard]] bool send(const sim::SimIntent& intent) const;
  void click() const;

  NightReignState* _state;
  Ports _ports;
};

}  // namespace quill::client
