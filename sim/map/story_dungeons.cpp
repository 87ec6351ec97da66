#include "sim/map/story_dungeons.h"

#include <array>
#include <chrono>

#include "dungeon/dungeon_class.h"

namespace quill::sim {
namespace {

constexpr std::array<StoryDungeon, 25> kStoryDungeons{{
    {"plague_bat_cave", "dezodu", 9655},
    {"revenge_of_the_mouse_king", "dezodu", std::nullopt},
    {"snowbound_pass", "dezodu", std::nullopt},
    {"goblin_apostate", "dezodu", std::nullopt},
    {"baby_emerald_dragon", "dezodu", std::nullopt},
    {"baby_deathbringer_dragon", "dezodu", std::nullopt},
    {"hairy_fairy_lair", "dezodu", std::nullopt},
    {"kemet_scarab_hive", "neferkhet", std::nullopt},
    {"kemet_jackal_warrens", "neferkhet", std::nullopt},
    {"kemet_sunken_shrine", "neferkhet", std::nullopt},
    {"kemet_tomb_of_khaemwaset", "neferkhet", std::nullopt},
    {"kemet_sanctum_of_set", "neferkhet", std::nullopt},
    {"kemet_hall_of_two_truths", "neferkhet", std::nullopt},
    {"kemet_twelfth_hour", "neferkhet", std::nullopt},
    {"kemet_halls_of_judgment", "neferkhet", std::nullopt},
    {"kemet_waters_of_nun", "neferkhet", std::nullopt},
    {"nifl_tusk_hollow", "sigrid", std::nullopt},
    {"nifl_wolf_den", "sigrid", std::nullopt},
    {"nifl_serpent_grotto", "sigrid", std::nullopt},
    {"nifl_hrolfs_barrow", "sigrid", std::nullopt},
    {"nifl_troll_warren", "sigrid", std::nullopt},
    {"nifl_utgard_vaults", "sigrid", std::nullopt},
    {"nifl_valhalla_trial", "sigrid", std::nullopt},
    {"nifl_eljudnir", "sigrid", std::nullopt},
    {"nifl_hvergelmir", "sigrid", std::nullopt},
}};

}  // namespace

const StoryDungeon* StoryDungeons::byClassId(std::string_view classId) {
  for (const StoryDungeon& d : kStoryDungeons) {
    if (d.classId == classId) return &d;
  }
  return nullptr;
}

std::int64_t StoryDungeons::floorCount(std::string_view classId) {
  const auto c = DungeonClasses::byId(classId);
  return c == nullptr || c->levels.empty() ? 1 : static_cast<std::int64_t>(c->levels.size());
}

std::string_view StoryDungeons::giverFor(std::string_view classId) {
  const StoryDungeon* d = byClassId(classId);
  return d == nullptr ? std::string_view("dezodu") : d->giverNpcId;
}

double StoryDungeons::remainingSecondsForClass(std::string_view classId, Timestamp now,
                                               const OrderedMap<std::string, Timestamp>& startedByGiver) {
  const Timestamp* started = startedByGiver.get(std::string(giverFor(classId)));
  if (started == nullptr) return 0;
  const double elapsed = std::chrono::duration<double>(now - *started).count();
  const double left = static_cast<double>(kActivityCooldownSeconds) - elapsed;
  return left > 0 ? left : 0;
}

}  // namespace quill::sim
