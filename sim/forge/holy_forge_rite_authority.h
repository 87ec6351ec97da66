#pragma once
// Applying a crucible match to the actor's bag: the rites on one piece of
// gear (tempering, soul tempering, reforge, soul reforge, soul socket,
// elemental attunement) and the fusion of two unused life rings. Neither
// matches again: the match was made from the same bag in the same step. Every
// refusal is silent and changes nothing; the materials and rings are spent on
// a failed roll as well.
#include <string>
#include <vector>

#include "sim/forge/holy_forge_crucible.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

class HolyForgeRiteAuthority {
 public:
  [[nodiscard]] static bool handles(HolyForgeRecipeId recipe) noexcept;
  [[nodiscard]] static std::vector<SimEvent> apply(const std::string& actorId, HeadlessActor& actor,
                                                   HeadlessDungeonState& world, const HolyForgeRecipeMatch& match);
};

class HolyForgeRecipeAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyLifeRings(const HolyForgeLifeRingIntent& intent,
                                                            HeadlessDungeonState& world);
};

}  // namespace quill::sim
