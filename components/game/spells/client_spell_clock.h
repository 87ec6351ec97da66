#pragma once
// The hero's spell cooldowns as the client counts them between the world's
// reports: each spell's wait, and the short lockout every offensive spell
// puts on the others. The world is the authority: an accepted cast says
// what it started and the clock adopts it, a reset empties it. The hotbar's
// sweeps, the spellbook and the held keys read it without asking the world.
// One clock per character: another character entered starts from nothing,
// so no wait or lockout of the last one follows the player.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quill::sim {
class HeadlessActor;
struct SpellDef;
}  // namespace quill::sim

namespace quill::client {

class ClientSpellClock {
 public:
  // A wait at least this long chimes when it ends.
  static constexpr double kReadyChimeSeconds = 10;
  // The hotbar is asked to redraw at most this often while waits run.
  static constexpr double kRefreshSeconds = 0.1;
  static constexpr const char* kReadySound = "ui/hotbar_ready";
  // No report makes a wait longer than this (a day): a bad number from a
  // peer or a save never locks a spell for good.
  static constexpr double kMaxSeconds = 86400;

  struct Ports {
    // The hotbar's repaint.
    std::function<void()> notify;
    // An interface sound by its key.
    std::function<void(const std::string& key)> playUi;
    // Whether a lasting spell whose state the world's copy of the hero does
    // not carry (Extraction, a laid Final Trap) is engaged on this client.
    std::function<bool(std::int64_t spellId)> engaged;
  };

  explicit ClientSpellClock(Ports ports = {}) : _ports(std::move(ports)) {}

  // The character whose spells are counted; a different one empties the clock.
  void enterCharacter(const std::string& characterKey);
  [[nodiscard]] const std::string& characterKey() const { return _characterKey; }

  // Seconds before the spell may be cast: its own wait, or the offensive
  // lockout when that blocks it and lasts longer.
  [[nodiscard]] double cooldownRemaining(std::int64_t spellId) const;
  [[nodiscard]] bool isOnCooldown(std::int64_t spellId) const { return cooldownRemaining(spellId) > 0; }
  // What a slot's sweep divides by: the lockout's full length while it is
  // what the spell waits for, else the spell's own full cooldown for the
  // actor; 0 for an id the catalog lacks.
  [[nodiscard]] double cooldownTotal(std::int64_t spellId, const sim::HeadlessActor& actor) const;
  // The client's own word on an engaged lasting spell; false without one.
  [[nodiscard]] bool engaged(std::int64_t spellId) const { return _ports.engaged && _ports.engaged(spellId); }

  // What the world reported for an accepted cast. A value of 0 or less
  // leaves that part alone; a reported wait replaces the counted one.
  void applyAuthoritativeCooldown(std::int64_t spellId, double seconds, double offensiveGroupSeconds = 0);
  // Every catalog spell waits at least this long (a travel's lock).
  void applyAuthoritativeAllSpellCooldown(double seconds);
  // The world reset the hero's cooldowns.
  void reset();

  // One frame.
  void tick(double dt);

  // The full cooldown of a spell for an actor: its catalog length times the
  // actor's multiplier (skills and gear), then the skill tree's cut.
  [[nodiscard]] static double effectiveCooldownSeconds(const sim::HeadlessActor& actor, const sim::SpellDef& def);
  // The offensive lockout's length for an actor.
  [[nodiscard]] static double effectiveOffensiveGroupCooldown(const sim::HeadlessActor& actor);

  // Tests look inside through these.
  // The group lockout, its spell and the ready chimes, as tests read them.
  [[nodiscard]] double offensiveGroupLeft() const { return _offensiveGroupLeft; }
  [[nodiscard]] std::optional<std::int64_t> offensiveGroupSpellId() const { return _offensiveGroupSpellId; }
  [[nodiscard]] bool chimesWhenReady(std::int64_t spellId) const { return _readyPing.contains(spellId); }

 private:
  [[nodiscard]] bool groupBlocks(std::int64_t spellId) const;
  void markReadyPing(std::int64_t spellId, double seconds);
  void notify();

  Ports _ports;
  std::string _characterKey;
  std::map<std::int64_t, double> _cooldownLeft;
  double _offensiveGroupLeft = 0;
  std::optional<std::int64_t> _offensiveGroupSpellId;
  std::set<std::int64_t> _readyPing;
  std::vector<std::int64_t> _expired;
  double _sinceRefresh = 0;
};

}  // namespace quill::client
