#pragma once
// The gamble table of a quest master: pay for a roll, win a prize of one of
// five tiers. Pity counters guarantee a materials prize and a unique prize
// after runs without one, and each character has ten rolls a day.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/backpack_upgrade.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

// A quest master's gamble row.
struct GambleSpec {
  std::int64_t goldPerRoll = 0;
  std::int64_t itemGroup = 0;
  std::int64_t minimumLevel = 0;
  std::vector<std::int64_t> consolationItemIds;
};

enum class GambleTier { consolation, materials, passiveScroll, soulShards, unique };

struct GamblePrize {
  GambleTier tier = GambleTier::consolation;
  std::int64_t itemClassId = 0;
  std::int64_t itemCount = 0;
};

struct GambleState {
  static constexpr const char* kPityMaterialsFlag = "gamble.pity.materials";
  static constexpr const char* kPityUniqueFlag = "gamble.pity.unique";
  static constexpr const char* kDayFlag = "gamble.day";
  static constexpr const char* kRollsFlag = "gamble.rolls";

  [[nodiscard]] static std::int64_t pityMaterials(const StoryFlags& flags);
  [[nodiscard]] static std::int64_t pityUnique(const StoryFlags& flags);
  // Rolls made on the given UTC day; a stored count of another day is 0.
  [[nodiscard]] static std::int64_t rollsOn(const StoryFlags& flags, std::int64_t day);
  // A counter of 0 removes its flag.
  static void write(StoryFlags& flags, std::int64_t pityMaterials, std::int64_t pityUnique);
  static void writeRolls(StoryFlags& flags, std::int64_t day, std::int64_t rolls);
};

struct GambleAuthority {
  static constexpr std::int64_t kRollsPerDay = 10;
  // The fifth roll without a materials prize or better wins one; the
  // thirtieth without a unique or passive scroll wins a unique.
  static constexpr std::int64_t kMaterialsPityRolls = 5;
  static constexpr std::int64_t kUniquePityRolls = 30;
  static constexpr std::int64_t kSoulShard = 8536;

  [[nodiscard]] static const char* tierName(GambleTier tier) noexcept;
  [[nodiscard]] static const char* tierLabel(GambleTier tier) noexcept;
  // The prize of one roll, pity applied.
  [[nodiscard]] static GamblePrize rollPrize(HeadlessDungeonState& world, const GambleSpec& spec,
                                             std::int64_t pityMaterials, std::int64_t pityUnique);
  [[nodiscard]] static std::vector<SimEvent> roll(HeadlessDungeonState& world, const std::string& actorId,
                                                  const std::string& npcId, const GambleSpec& spec);
  [[nodiscard]] static std::string rejectMessage(const std::string& reason, const GambleSpec& spec);
};

}  // namespace quill::sim
