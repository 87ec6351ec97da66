#pragma once
// Small worlds for the monster rules: drawn floors, a creature catalog of a
// few kinds, and helpers to place monsters and read events.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/creature_balance.h"
#include "imports/monster_spells.h"
#include "sim/protocol/messages_combat.h"
#include "sim/monsters/monster_combat_ports.h"
#include "sim/protocol/messages_session.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {

// The plain rules of the ports (no mitigation, hit points lowered directly,
// no stealth or thorns), for monster rules tried without combat's own.
inline MonsterCombatPorts& plainMonsterPorts() {
  static MonsterCombatPorts ports;
  return ports;
}

// 10 rat (melee), 11 archer (kite, arrows), 12 summoner (casts spell 500,
// which calls 10s), 13 dummy (idle), 14 goblin (summonable), 15 fast rat,
// 16 shy crab (notices a player only within 4 tiles).
inline void loadTestCreatures() {
  CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
    {"id": 10, "class_name": "rat", "display_name": "Rat", "hp": 50, "damage": 9, "speed": 40},
    {"id": 11, "class_name": "archer", "display_name": "Archer", "hp": 40, "damage": 6, "speed": 40, "ai": "kite",
     "ranged_attack": {"kind": "arrow", "interval_min": 2, "interval_max": 2}},
    {"id": 12, "class_name": "caller", "display_name": "Caller", "hp": 80, "damage": 5, "speed": 40,
     "special_spells": [500]},
    {"id": 13, "class_name": "doll", "display_name": "Doll", "hp": 500, "ai": "dummy"},
    {"id": 14, "class_name": "goblin", "display_name": "Goblin", "hp": 120, "damage": 20, "speed": 40},
    {"id": 15, "class_name": "quickrat", "display_name": "Quick Rat", "hp": 50, "damage": 9, "speed": 160},
    {"id": 16, "class_name": "shycrab", "display_name": "Shy Crab", "hp": 50, "damage": 9, "speed": 40,
     "aggro_radius": 4}
  ]})"));
  MonsterSpellCatalog::loadFromDecoded(nlohmann::ordered_json::parse(R"({"monster_spells": [
    {"id": 500, "name": "call kin", "cooldown_min": 0.5, "cooldown_max": 0.5, "initial_delay": 0, "range": 8,
     "summon": {"creature_id": 12, "count": 2, "max_active": 2}},
    {"id": 501, "name": "spit", "shape": "instant", "cooldown_min": 1, "cooldown_max": 1, "initial_delay": 0,
     "range": 6, "impact_damage_min": 4, "impact_damage_max": 4, "chance": 0}
  ]})"));
}

inline HeadlessMonsterSnapshot& placeMonster(HeadlessDungeonState& w, std::int64_t creatureId, std::int64_t floorId,
                                             std::int64_t tx, std::int64_t ty) {
  return w.spawnMonster(HeadlessDungeonState::monsterFromBalance(creatureId, floorId, tx, ty));
}

template <class T>
std::vector<T> eventsOf(const std::vector<SimEvent>& events) {
  std::vector<T> out;
  for (const SimEvent& e : events) {
    if (const T* t = e.as<T>()) out.push_back(*t);
  }
  return out;
}

inline std::vector<std::string> open(std::int64_t w, std::int64_t h) {
  std::vector<std::string> rows(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
  for (auto& r : rows) r.front() = r.back() = '#';
  rows.front() = rows.back() = std::string(static_cast<std::size_t>(w), '#');
  return rows;
}

}  // namespace quill::sim::testing
