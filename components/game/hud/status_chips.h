#pragma once
// What the hero's rites and unique passives are doing, as the world last told
// this client: the stacks a rite has built (counters towards the next proc,
// marks, tempering, a ward's charge, regeneration cuts) and the passives that
// wait to fire again. Each status counts its own time down between events and
// leaves when it is spent, so a chip never outlives what it shows.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/combat/passive_cooldowns.h"
#include "sim/combat/unique_procs.h"
#include "sim/protocol/messages_status.h"

namespace quill::client {

struct RiteStackStatus {
  sim::RiteStack rite = sim::RiteStack::tempering;
  std::int64_t stacks = 0;
  std::int64_t maxStacks = 0;
  double value = 0;
  double remainingSeconds = 0;

  // A ward is shown while its time lasts even when it holds nothing.
  [[nodiscard]] bool live() const noexcept;
  // The few characters on the chip.
  [[nodiscard]] std::string chip() const;
  // The English sentence under the pointer; the HUD translates what it shows.
  [[nodiscard]] std::string tooltip() const;
};

class RiteStackTracker {
 public:
  // Unknown rites are ignored; a status that is no longer live removes its chip.
  void apply(const sim::RiteStackStatusEvent& event);
  void tick(double dt);
  // The live statuses in the rites' own order, not the order they arrived in.
  [[nodiscard]] std::vector<RiteStackStatus> active() const;
  [[nodiscard]] double valueOf(sim::RiteStack rite) const;
  void clear() { _byRite.clear(); }

 private:
  std::map<sim::RiteStack, RiteStackStatus> _byRite;
};

struct PassiveCooldownStatus {
  sim::UniquePassiveCooldown passive = sim::UniquePassiveCooldown::rebirth;
  double remainingSeconds = 0;
  double totalSeconds = 0;

  // Seconds rounded up: "59s" below a minute, else minutes and padded seconds ("4:05").
  [[nodiscard]] std::string clock() const;
  [[nodiscard]] std::string label() const;
  // "<label> on cooldown: <what it does> again in <clock>", in English.
  [[nodiscard]] std::string tooltip() const;
  // How much of the wait has passed, 0 to 1.
  [[nodiscard]] double progress() const noexcept;
};

class PassiveCooldownTracker {
 public:
  void apply(const sim::UniquePassiveCooldownEvent& event);
  void tick(double dt);
  [[nodiscard]] std::vector<PassiveCooldownStatus> active() const;
  void clear() { _byPassive.clear(); }

 private:
  std::map<sim::UniquePassiveCooldown, PassiveCooldownStatus> _byPassive;
};

// Number forms of the chips: whole values without decimals, else one decimal;
// thousands as "1.2k".
[[nodiscard]] std::string chipNumber(double x);
[[nodiscard]] std::string chipCompact(double x);

}  // namespace quill::client
