/*
 * Holds the fixed table of story dungeons and the queries over it: by class, by the creature that
 * triggers one, and by the NPC who gives it. Level counts and minimum levels are not in the table;
 * they are looked up in DungeonClasses by class id on each call. The activity list is built in two
 * steps, sorted by byDifficulty() and then filtered by unlock flags. Cooldowns are kept per giver,
 * not per dungeon, so a class is first mapped to its giver and the remaining time is worked out
 * from that giver's last start.
 */
#include "sim/map/story_dungeons.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "dungeon/dungeon_class.h"

namespace quill::sim {
namespace {

// Row order is visible to callers: givers() lists NPCs by first appearance, byDifficulty() keeps
// it between equal minimum levels, and the lookups return the first match. The array's size is
// part of its type: a row beyond 25 does not compile, while a removed row leaves an empty entry at
// the end unless the count is lowered too. Trigger names are compared exactly, so the mix of
// spellings such as "Winter Beast" and "kemet_nun" has to match the creature class names as they
// are.
constexpr std::array<StoryDungeon, 25> kStoryDungeons{{
    {"plague_bat_cave", "dezodu", 9655, "plague_bat", "plague_bat_cave", "Plague Bat Cave descend",
     "A new mission awaits at Dezodu. A Plague Bat cave has been found.",
     "A swarm of Plague Bats nests in a deep cave. Dezodu can send you down for an eight-minute hunt.", "Descend"},
    {"revenge_of_the_mouse_king", "dezodu", std::nullopt, "mouse_king", "mouse_king_revenge",
     "Revenge of the Mouse King", "The Mouse King plans revenge. Dezodu knows more about it.",
     "The Mouse King plans revenge. Dezodu can send you into its lair.", "Enter the lair"},
    {"snowbound_pass", "dezodu", std::nullopt, "Winter Beast", "snowbound_pass", "Snowbound Pass",
     "A new mission awaits at Dezodu. The Snowbound Pass has been found.",
     "The Snowbound Pass lies beyond the winter wastes. Dezodu can send you there.", "Enter the pass"},
    {"goblin_apostate", "dezodu", std::nullopt, "Spiteful Goblin Rider", "goblin_apostate", "Goblin Apostate",
     "A new mission awaits at Dezodu. The Goblin Apostate has been sighted.",
     "The Goblin Apostate hides in a shallow den. Dezodu can send you after it.", "Enter the den"},
    {"baby_emerald_dragon", "dezodu", std::nullopt, "baby_emerald_dragon", "baby_emerald_dragon",
     "Hatchling Emerald Dragon", "A new mission awaits at Dezodu. The Hatchling Emerald Dragon has been sighted.",
     "The Hatchling Emerald Dragon guards a verdant cavern. Dezodu can send you after it.", "Enter the cavern"},
    {"baby_deathbringer_dragon", "dezodu", std::nullopt, "baby_deathbringer_dragon", "baby_deathbringer_dragon",
     "Hatchling Deathbringer Dragon",
     "A new mission awaits at Dezodu. The Hatchling Deathbringer Dragon has been sighted.",
     "The Hatchling Deathbringer Dragon roosts in a scorched den. Dezodu can send you after it.", "Enter the roost"},
    {"hairy_fairy_lair", "dezodu", std::nullopt, "Hairy Fairy", "hairy_fairy_lair", "Hairy Fairy Lair",
     "A new mission awaits at Dezodu. The Hairy Fairy's lair has been found.",
     "The Hairy Fairy retreated deep into an enchanted grove. Dezodu can send you into its lair.", "Enter the lair"},
    {"kemet_scarab_hive", "neferkhet", std::nullopt, "kemet_scarab_matriarch", "kemet_scarab_hive", "Scarab Hive",
     "A new mission awaits at Neferkhet. The Scarab Matriarch's hive lies beneath the dunes.",
     "Beneath the dunes the Matriarch's brood still hatches. Neferkhet can send you into the hive.", "Enter the hive"},
    {"kemet_jackal_warrens", "neferkhet", std::nullopt, "kemet_wepwawet", "kemet_jackal_warrens", "Jackal Warrens",
     "A new mission awaits at Neferkhet. Wepwawet's pack dens have been found.",
     "Wepwawet's kin howl in warrens under the oasis. Neferkhet can send you after the pack.", "Enter the warrens"},
    {"kemet_sunken_shrine", "neferkhet", std::nullopt, "kemet_sobeks_chosen", "kemet_sunken_shrine",
     "Sunken Shrine of Sobek", "A new mission awaits at Neferkhet. The Sunken Shrine of Sobek has surfaced.",
     "The crocodile cult guards a drowned shrine in the marsh. Neferkhet can send you into its halls.",
     "Enter the shrine"},
    {"kemet_tomb_of_khaemwaset", "neferkhet", std::nullopt, "kemet_vizier_khaemwaset", "kemet_tomb_of_khaemwaset",
     "Tomb of Khaemwaset", "A new mission awaits at Neferkhet. The Vizier's sealed tomb has been opened.",
     "The Vizier's true tomb is a labyrinth of the embalmed. Neferkhet can send you through its seals.",
     "Break the seals"},
    {"kemet_sanctum_of_set", "neferkhet", std::nullopt, "kemet_high_priest_of_set", "kemet_sanctum_of_set",
     "Sanctum of Set", "A new mission awaits at Neferkhet. The inner Sanctum of Set burns once more.",
     "Below the temple, Set's zealots guard his burning sanctum. Neferkhet can send you down.", "Descend"},
    {"kemet_hall_of_two_truths", "neferkhet", std::nullopt, "kemet_ammit", "kemet_hall_of_two_truths",
     "Hall of Two Truths", "A new mission awaits at Neferkhet. The Hall of Two Truths awaits the worthy.",
     "Where hearts are weighed, Ammit's devourers feast. Neferkhet can send you to be judged.", "Face judgement"},
    {"kemet_twelfth_hour", "neferkhet", std::nullopt, "kemet_apep", "kemet_twelfth_hour", "The Twelfth Hour",
     "A new mission awaits at Neferkhet. The Twelfth Hour of the Duat has begun.",
     "At the last hour of night Apep rises again from the Duat. Neferkhet can send you to end the chaos for good.",
     "Enter the Duat"},
    {"kemet_halls_of_judgment", "neferkhet", std::nullopt, "kemet_osiris_betrayed", "kemet_halls_of_judgment",
     "Halls of Judgment", "A new mission awaits at Neferkhet. The Halls of Judgment stand unguarded.",
     "Osiris' Deathguard still keeps the halls where the dead are judged. Neferkhet can send you past the sealed gate.",
     "Enter the Halls"},
    {"kemet_waters_of_nun", "neferkhet", std::nullopt, "kemet_nun", "kemet_waters_of_nun", "Waters of Nun",
     "A new mission awaits at Neferkhet. The Waters of Nun churn once more.",
     "Isfet still boils out of the primordial abyss. Neferkhet can send you down to hold back the chaos before "
     "creation.",
     "Descend into Nun"},
    {"nifl_tusk_hollow", "sigrid", std::nullopt, "nifl_grimbristle", "nifl_tusk_hollow", "Tusk Hollow",
     "A new mission awaits at Sigrid. Grimbristle's sounder still roots in a hollow under Hrimwood.",
     "Grimbristle's young still root in a hollow under the oldest pines. Sigrid can send you down.",
     "Enter the hollow"},
    {"nifl_wolf_den", "sigrid", std::nullopt, "nifl_fenrisulf", "nifl_wolf_den", "The Wolf Den",
     "A new mission awaits at Sigrid. Fenrisulf's den runs deep under Wolfmark.",
     "Fenrisulf's den runs deep under the Wolfmark gullies. Sigrid knows the way in.", "Enter the den"},
    {"nifl_serpent_grotto", "sigrid", std::nullopt, "nifl_hafgufa", "nifl_serpent_grotto", "Serpent Grotto",
     "A new mission awaits at Sigrid. Hafgufa's brood nests in a grotto under the fjord.",
     "Under the fjord ice Hafgufa's brood still hatches. Sigrid can open the grotto.", "Enter the grotto"},
    {"nifl_hrolfs_barrow", "sigrid", std::nullopt, "nifl_hrolf", "nifl_hrolfs_barrow", "Hrolf's Barrow",
     "A new mission awaits at Sigrid. Hrolf's own barrow lies sealed below the downs.",
     "Hrolf's own barrow lies sealed below the downs, full of his oath-sworn dead.", "Enter the barrow"},
    {"nifl_troll_warren", "sigrid", std::nullopt, "nifl_gryla", "nifl_troll_warren", "Troll Warren",
     "A new mission awaits at Sigrid. Gryla's warren honeycombs the glacier.",
     "Gryla's children still crowd the warren deep in the glacier.", "Enter the warren"},
    {"nifl_utgard_vaults", "sigrid", std::nullopt, "nifl_utgarda_loki", "nifl_utgard_vaults", "Vaults of Utgard",
     "A new mission awaits at Sigrid. The vaults under Utgard hold the giant king's hoard.",
     "The vaults under Utgard hold the giant king's hoard and its guards.", "Enter the vaults"},
    {"nifl_valhalla_trial", "sigrid", std::nullopt, "nifl_brynhild", "nifl_valhalla_trial", "Trial of the Einherjar",
     "A new mission awaits at Sigrid. The Einherjar invite you to their endless battle.",
     "The Einherjar fight forever in the Hall of the Slain. Join their endless battle.", "Take the trial"},
    {"nifl_eljudnir", "sigrid", std::nullopt, "nifl_hel", "nifl_eljudnir", "Eljudnir",
     "A new mission awaits at Sigrid. Hel's hall Eljudnir lies open.",
     "Eljudnir, Hel's hall, still feasts the dead. Sigrid can send you through its gate.", "Enter Eljudnir"},
    {"nifl_hvergelmir", "sigrid", std::nullopt, "nifl_nidhoggr", "nifl_hvergelmir", "Hvergelmir",
     "A new mission awaits at Sigrid. The spring of Hvergelmir boils with Nidhoggr's brood.",
     "Nidhoggr's brood still swarms the roaring spring of Hvergelmir.", "Descend to Hvergelmir"},
}};

}  // namespace

// The pointer refers to the static table, so it stays valid and must not be freed. Null means the
// class is not a story dungeon, which callers such as giverFor() turn into their own default.
const StoryDungeon* StoryDungeons::byClassId(std::string_view classId) {
  for (const StoryDungeon& d : kStoryDungeons) {
    if (d.classId == classId) return &d;
  }
  return nullptr;
}

const StoryDungeon* StoryDungeons::byTrigger(std::string_view creatureClassName) {
  // Without this, a creature with no class name would match a row whose trigger is empty.
  if (creatureClassName.empty()) return nullptr;
  for (const StoryDungeon& d : kStoryDungeons) {
    // When two rows share a trigger, the later one is never found by this lookup, so a new row
    // needs a trigger of its own.
    if (d.triggerClassName == creatureClassName) return &d;
  }
  return nullptr;
}

// Takes any dungeon class id, not just those in the table. An unknown class and one without levels
// both count as a single floor, so callers never get zero.
std::int64_t StoryDungeons::floorCount(std::string_view classId) {
  const auto c = DungeonClasses::byId(classId);
  return c == nullptr || c->levels.empty() ? 1 : static_cast<std::int64_t>(c->levels.size());
}

// Gives each giver once, in table order: dezodu, neferkhet, sigrid. The views point at the table's
// own text, so they outlive the returned vector.
std::vector<std::string_view> StoryDungeons::givers() {
  std::vector<std::string_view> out;
  for (const StoryDungeon& d : kStoryDungeons) {
    // The linear search keeps first-appearance order, which a set would not, and costs little with
    // so few givers.
    if (std::find(out.begin(), out.end(), d.giverNpcId) == out.end()) out.push_back(d.giverNpcId);
  }
  return out;
}

// A class outside the table is credited to dezodu instead of giving an empty name.
// remainingSecondsForClass() relies on this, so such a class shares his cooldown.
std::string_view StoryDungeons::giverFor(std::string_view classId) {
  const StoryDungeon* d = byClassId(classId);
  return d == nullptr ? std::string_view("dezodu") : d->giverNpcId;
}

// Goes through floorCount(), so a dungeon whose class is not registered still reports one floor.
std::int64_t StoryDungeon::levelCount() const {
  return StoryDungeons::floorCount(classId);
}

// A class that is not registered counts as level 1, which places it among the first in
// byDifficulty().
std::int64_t StoryDungeon::minimumLevel() const {
  const auto c = DungeonClasses::byId(classId);
  return c == nullptr ? 1 : c->minimumLevel;
}

// Collects pointers into the table, so sorting moves no rows. An NPC who gives no story dungeon
// gets an empty list.
std::vector<const StoryDungeon*> StoryDungeons::byDifficulty(std::string_view giverNpcId) {
  std::vector<const StoryDungeon*> out;
  for (const StoryDungeon& d : kStoryDungeons) {
    if (d.giverNpcId == giverNpcId) out.push_back(&d);
  }
  // The sort has to be stable for equal minimum levels to stay in table order. With rows A, B and
  // C at levels 20, 10 and 20, the result is B, A, C. The comparison looks both classes up again
  // each time, which is affordable for a list this short.
  std::stable_sort(out.begin(), out.end(),
                   [](const StoryDungeon* a, const StoryDungeon* b) { return a->minimumLevel() < b->minimumLevel(); });
  return out;
}

// Takes the sorted list and drops what the player has not unlocked; the removal keeps the
// remaining order, so no second sort is needed.
std::vector<const StoryDungeon*> StoryDungeons::unlockedActivityTabEntries(
    const std::function<bool(std::string_view flag)>& flagSet, std::string_view giverNpcId) {
  std::vector<const StoryDungeon*> out = byDifficulty(giverNpcId);
  // With no flag test, every entry is removed: a missing test means nothing is unlocked, not
  // everything.
  std::erase_if(out, [&](const StoryDungeon* d) { return !flagSet || !flagSet(d->unlockFlag); });
  return out;
}

// The answer is the same for every dungeon of one giver. After starting kemet_scarab_hive,
// kemet_jackal_warrens waits as well, while nifl_wolf_den, given by sigrid, does not.
double StoryDungeons::remainingSecondsForClass(std::string_view classId, Timestamp now,
                                               const OrderedMap<std::string, Timestamp>& startedByGiver) {
  return remainingSecondsForGiver(giverFor(classId), now, startedByGiver);
}

// Expects startedByGiver to be keyed by giver NPC id, the same ids the table uses; a map keyed by
// class id would find nothing and report no wait.
double StoryDungeons::remainingSecondsForGiver(std::string_view giverNpcId, Timestamp now,
                                               const OrderedMap<std::string, Timestamp>& startedByGiver) {
  // The map's keys are std::string, so the view is copied into one for the lookup.
  const Timestamp* started = startedByGiver.get(std::string(giverNpcId));
  // A giver with no recorded start has no wait.
  if (started == nullptr) return 0;
  // Counting in floating-point seconds keeps the fraction, so half a second left is reported as
  // 0.5 and not cut to 0.
  const double elapsed = std::chrono::duration<double>(now - *started).count();
  const double left = static_cast<double>(kActivityCooldownSeconds) - elapsed;
  // Once the cooldown has run out the difference turns negative; it is held at 0, so a caller can
  // treat 0 as ready. After 90 seconds the result is kActivityCooldownSeconds less 90, or 0 if
  // that is negative.
  return left > 0 ? left : 0;
}

}  // namespace quill::sim
