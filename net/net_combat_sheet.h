#pragma once
// One player's combat statistics as clients exchange them and as the
// interface shows them when the server computes them; the notifier through
// which the character panel and the HUD read the server's sheet; and the one
// entry through which the local player's spell effects reach the others.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/core/notifier.h"
#include "sim/core/ordered_map.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {
struct CombatStateEvent;
}

namespace quill::client {

class SimSession;

// A sheet whose JSON has a value of the wrong kind.
class NetCombatSheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NetCombatSheet {
  std::string peerId;
  std::int64_t level = 1;
  std::int64_t totalDamage = 1;
  std::int64_t physicalDamageRating = 0;
  std::int64_t rankDamageBoostPercent = 0;
  sim::OrderedMap<std::string, std::int64_t> elementProficiency;
  sim::OrderedMap<std::string, double> proficiencyProgress;
  std::int64_t armorPenetration = 0;
  std::int64_t armor = 0;
  double physicalResistancePercent = 0;
  std::int64_t expMultiplier = 1;
  double walkSpeedPxPerSec = 0;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  bool magicShieldActive = false;
  double damageToManaPercent = 0;
  bool pvpEnabled = true;
  double lifeStealPercent = 0;
  double manaLeechPercent = 0;
  double healingReceivedPercent = 0;
  double stunResistancePercent = 0;

  // The regeneration values of the event are not part of a sheet.
  [[nodiscard]] static NetCombatSheet fromCombatState(const sim::CombatStateEvent& event);
  // Throws NetCombatSheetError for a value of the wrong kind.
  [[nodiscard]] static NetCombatSheet fromJson(const sim::wire::Json& json);
  [[nodiscard]] sim::wire::Json toJson() const;
  bool operator==(const NetCombatSheet&) const = default;
};

// The sheet the server computed for the local player, as the character
// panel and the dock show it. A fresh one is asked of the world through the
// panel's own port (the world is this client's or the server's), and the
// local player's effects go out through the world mirror's link.
class AuthoritativeCombatDisplayState final : public Notifier {
 public:
  // The sheet the server last reported for the local player.
  std::optional<NetCombatSheet> sheet;
  // Set by the game: whether its world is the server's, reached through a
  // link that is up. Without it the display is never networked.
  std::function<bool()> networked;

  void applyCombatState(const sim::CombatStateEvent& event);
  void applySheet(NetCombatSheet value);
  void clear();
  [[nodiscard]] bool isNetworkedAuthoritative() const;
};

// The name to show for a remote player when a pose or roster entry arrives:
// the placeholder never replaces a real name, and a missing one keeps it.
[[nodiscard]] std::string retainRemotePlayerName(std::string_view incoming, bool nameMissing,
                                                 const std::optional<std::string>& current = std::nullopt);

}  // namespace quill::client
