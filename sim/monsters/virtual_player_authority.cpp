/*
 * Turns a typed chat line into a bot command, and carries out bot spawns and despawns on the
 * dungeon state. A line is split into words, its class and (for a necromancer) its creature are
 * looked up, and the result is a command, a usage text or nothing. A spawn passes its checks,
 * finds a tile, adds the actor, registers it and then equips it, answering with a single event. A
 * despawn picks its bots first and removes them afterwards. The world's bot id and owner
 * collections are shared by the caps, the opponent pairing and the despawn.
 */
#include "sim/monsters/virtual_player_authority.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "imports/creature_balance.h"
#include "sim/core/text.h"
#include "sim/monsters/summon_authority.h"
#include "sim/monsters/virtual_player_roster.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr const char* kGearGroupUsage =
    "Gear group must be 1–9. Usage: /spawn <class> <level> <proficiency> <gearGroup>  e.g. /spawn tank 70 100 4   |   "
    "/spawn necro 70 100 4 goblin";
constexpr const char* kNecroUsage =
    "Usage: /spawn necromancer <level> <proficiency> <gearGroup> <summon>  e.g. /spawn necro 70 100 4 goblin";

// Folds the spellings of one name together: "Goblin Fighter", "goblin_fighter" and
// "goblin-fighter" all become "goblinfighter". The casts to unsigned char are needed because the
// cctype functions are undefined for negative char values.
std::string normalised(std::string_view text) {
  std::string key;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '_' || c == '-') continue;
    key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return key;
}

// Accepts the text only if all of it is one number: "70x", an empty text and a value too big for
// 64 bits give none. from_chars takes a minus but no plus, so a leading plus is dropped first.
std::optional<std::int64_t> parseInt(std::string_view text) {
  std::int64_t v = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

VirtualPlayerChatCommand usage(std::string message) {
  VirtualPlayerChatCommand c;
  c.kind = VirtualPlayerChatKind::usage;
  c.message = std::move(message);
  return c;
}

// Walks square rings outward from the spawner, up to 20 tiles away, and takes the first walkable
// tile. From (10, 10) it tries (9, 9), (9, 10), (9, 11), then (10, 9). The spawner's own tile is
// not tried, as the rings start at 1. Strict also passes over non-PvP and sanctuary tiles.
std::optional<TileXY> scanSpawnRing(const HeadlessDungeonState& world, const HeadlessActor& spawner, bool strict) {
  const std::int64_t x = spawner.tileX(), y = spawner.tileY();
  for (std::int64_t r = 1; r <= 20; ++r) {
    for (std::int64_t dx = -r; dx <= r; ++dx) {
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        // Keeps only the ring's edge, where at least one offset equals r; the tiles inside were
        // tried with a smaller r.
        if (std::llabs(dx) != r && std::llabs(dy) != r) continue;
        const std::int64_t cx = x + dx, cy = y + dy;
        if (!world.canWalkTile(spawner.floorId, cx, cy, WalkQuery{.exceptActorId = spawner.id})) continue;
        if (strict &&
            (world.authority.isNonPvpTile(spawner.floorId, cx, cy) || world._inSanctuary(spawner.floorId, cx, cy))) {
          continue;
        }
        return TileXY{cx, cy};
      }
    }
  }
  return std::nullopt;
}

// Distance with a diagonal step counted as one: offsets of 3 and 5 tiles are 5 apart. It matches
// the square rings of the spawn scan.
std::int64_t chebTiles(const HeadlessActor& a, const HeadlessActor& b) {
  return std::max(std::llabs(a.tileX() - b.tileX()), std::llabs(a.tileY() - b.tileY()));
}

// The bots a player's cap counts: every bot entered under it, those of an
// arena match it started too.
std::int64_t ownedCount(const HeadlessDungeonState& world, const std::string& ownerId) {
  std::int64_t n = 0;
  world.virtualPlayerOwners.forEach([&](const std::string&, const std::string& owner) {
    if (owner == ownerId) ++n;
  });
  return n;
}

}  // namespace

// A class that sets neither ranged nor minRangeTiles keeps the struct's defaults, not ranged and a
// minimum range of 1. The five mage classes share one setup and differ only in their offensive and
// dot spells.
VirtualPlayerClassProfile VirtualPlayerClassProfile::forClass(HunterClass c) {
  VirtualPlayerClassProfile p;
  p.classId = c == HunterClass::none ? "none" : std::string(hunterClassId(c));
  const auto mage = [&](std::vector<std::int64_t> offensive, std::vector<std::int64_t> dots) {
    p.ranged = true;
    p.minRangeTiles = 4;
    p.buffSpellIds = {9031};
    p.offensiveSpellIds = std::move(offensive);
    p.dotSpellIds = std::move(dots);
  };
  switch (c) {
    case HunterClass::fireMage:
      mage({9030, 9069, 9003, 9014}, {9055});
      break;
    case HunterClass::iceMage:
      mage({9028, 9012, 9020, 9015}, {9061});
      break;
    case HunterClass::deathMage:
      mage({9026, 9004, 9018}, {});
      break;
    case HunterClass::natureMage:
      mage({9013, 9011, 9022, 9016}, {});
      break;
    case HunterClass::energyMage:
      mage({9009, 9029, 9008, 9021, 9002}, {});
      break;
    case HunterClass::swordsman:
    case HunterClass::axeman:
      p.offensiveSpellIds = {9050, 9049, 9051};
      break;
    case HunterClass::brawler:
      p.buffSpellIds = {9039, 9040};
      p.offensiveSpellIds = {9050, 9051};
      break;
    case HunterClass::archer:
      p.ranged = true;
      p.minRangeTiles = 4;
      p.offensiveSpellIds = {9048, 9058, 9052};
      break;
    case HunterClass::stalker:
      p.buffSpellIds = {9032, 9033, 9054};
      p.offensiveSpellIds = {9046};
      break;
    case HunterClass::necromancer:
      p.ranged = true;
      p.minRangeTiles = 3;
      p.buffSpellIds = {9038};
      p.offensiveSpellIds = {9004, 9024, 9018};
      p.summoner = true;
      p.dotSpellIds = {9056};
      break;
    case HunterClass::vampire:
      p.buffSpellIds = {9042};
      p.offensiveSpellIds = {9043, 9010, 9023, 9044};
      p.dotSpellIds = {9045};
      break;
    case HunterClass::none:
      break;
  }
  return p;
}

// Tries the most exact reading first: a creature number, the goblin short names, a summon id, then
// the catalogue's names.
std::optional<std::int64_t> resolveSummonCreatureId(std::string_view text) {
  const std::string_view trimmed = trimAscii(text);
  if (trimmed.empty()) return std::nullopt;
  // A number without a balance entry is not refused here; it falls through and is tried as a name.
  if (const auto id = parseInt(trimmed); id && CreatureBalanceData::entryFor(*id) != nullptr) return id;
  const std::string key = normalised(trimmed);
  if (key == "goblin" || key == "goblinfighter") return 1148;
  if (key == "occultist" || key == "goblinoccultist") return 1149;
  std::string underscored = toLowerAscii(trimmed);
  std::replace(underscored.begin(), underscored.end(), ' ', '_');
  // The text is tried as typed and then in lower case with underscores, so "Creature 1148" is also
  // looked up as "creature_1148".
  for (const std::string& id : {std::string(trimmed), underscored}) {
    if (const auto def = SummonDefinitions::byId(id); def && CreatureBalanceData::entryFor(def->creatureId)) {
      return def->creatureId;
    }
  }
  std::optional<std::int64_t> partial;
  for (const auto& [id, entry] : CreatureBalanceData::byId()) {
    const std::string name = normalised(entry.displayName), cls = normalised(entry.className);
    // A full match wins at once, even after an earlier entry has matched in part, so the loop must
    // not stop at the first partial match.
    if (name == key || cls == key) return id;
    // The first partial match in catalogue order is kept. Keys under three characters need a full
    // match, since they would be found inside too many names.
    if (!partial && key.size() >= 3 && (name.find(key) != std::string::npos || cls.find(key) != std::string::npos)) {
      partial = id;
    }
  }
  return partial;
}

// None lets the caller treat the line as something other than a bot command, while a bad bot
// command comes back as kind usage with the text to show. Arguments go by position and those left
// off the end stay unset: "/spawn tank 70" gives a level but no proficiency or gear group.
std::optional<VirtualPlayerChatCommand> parseVirtualPlayerChatCommand(std::string_view line) {
  const std::string_view trimmed = trimAscii(line);
  if (trimmed.empty() || trimmed.front() != '/') return std::nullopt;
  const std::vector<std::string> t = tokens(trimAscii(trimmed.substr(1)));
  if (t.empty() || t.front().empty()) return std::nullopt;
  const std::string word = toLowerAscii(t.front());
  if (word == "despawn" || word == "despawnbot") {
    VirtualPlayerChatCommand c;
    c.kind = VirtualPlayerChatKind::despawn;
    return c;
  }
  if (word != "spawn" && word != "spawnbot") return std::nullopt;
  if (t.size() < 2) return usage(kVirtualPlayerUsage);
  const auto cls = VirtualPlayerProfile::resolveRosterClass(t[1]);
  if (!cls) {
    return usage("Unknown bot class \"" + t[1] +
                 "\". Try tank, fire, ice, death, nature, energy, sword, axe, archer, stalker, necro, vamp.");
  }
  VirtualPlayerChatCommand c;
  c.kind = VirtualPlayerChatKind::spawn;
  c.classId = std::string(hunterClassId(*cls));
  if (t.size() >= 3) {
    const auto level = parseInt(t[2]);
    if (!level || *level < 1) return usage(kVirtualPlayerUsage);
    c.level = level;
  }
  if (t.size() >= 4) {
    const auto prof = parseInt(t[3]);
    if (!prof || *prof < 0) return usage(kVirtualPlayerUsage);
    c.weaponProficiency = prof;
  }
  if (t.size() >= 5) {
    const auto group = parseInt(t[4]);
    if (!group || *group < 1 || *group > 9) return usage(kGearGroupUsage);
    c.equipmentGroup = group;
  }
  if (*cls == HunterClass::necromancer) {
    std::string summon;
    // All words from the sixth on are joined again, so "/spawn necro 70 100 4 infected mouse"
    // looks up "infected mouse". A necromancer's level, proficiency and gear group therefore can't
    // be left out.
    for (std::size_t i = 5; i < t.size(); ++i) summon += (summon.empty() ? "" : " ") + t[i];
    if (summon.empty()) return usage(kNecroUsage);
    const auto creature = resolveSummonCreatureId(summon);
    if (!creature) {
      return usage("Unknown summon \"" + summon + "\". Use a creature id or name (e.g. goblin, 1148, infected mouse).");
    }
    c.summonCreatureId = creature;
  }
  return c;
}

// Each bound is the last level of its band: 29 gives group 1, 30 gives 3, 1000 gives 9. Groups 2,
// 4 and 7 are never picked from a level and need an explicit gear group.
std::int64_t VirtualPlayerLoadout::gearGroupForLevel(std::int64_t level) noexcept {
  if (level <= 29) return 1;
  if (level <= 74) return 3;
  if (level <= 149) return 5;
  if (level <= 399) return 6;
  if (level <= 999) return 8;
  return 9;
}

// An explicit gear group wins over the one from the level: level 70 alone gives group 3, and with
// group 4 asked for it gives 4.
BalanceStage VirtualPlayerLoadout::stageForLevel(std::int64_t level, std::optional<std::int64_t> equipmentGroup) {
  const std::int64_t group = equipmentGroup.value_or(gearGroupForLevel(level));
  BalanceStage stage{group, "virtual-player", level, level, 10, group, {}};
  // A placeholder build: the stage of a bot only names its gear group.
  stage.benchmark.level = level;
  return stage;
}

std::int64_t VirtualPlayerLoadout::skillLevelForProficiencyRating(std::int64_t rating) noexcept {
  if (rating <= 0) return 0;
  // Divides by five rounding up, then caps at 10000: a rating of 100 gives 20, 101 gives 21, and
  // 49996 is the first to reach the cap.
  return std::min<std::int64_t>((rating + 4) / 5, 10000);
}

// One piece name serves for body, face and hair. Classes without a case of their own, such as
// swordsman and archer, keep "warrior".
CharacterPieceAppearance VirtualPlayerLoadout::appearanceFor(HunterClass c) {
  std::string piece = "warrior";
  switch (c) {
    case HunterClass::necromancer:
      piece = "necromancer";
      break;
    case HunterClass::vampire:
      piece = "vampire";
      break;
    case HunterClass::stalker:
      piece = "stalker";
      break;
    case HunterClass::brawler:
      piece = "barbarian";
      break;
    case HunterClass::fireMage:
    case HunterClass::iceMage:
    case HunterClass::deathMage:
    case HunterClass::natureMage:
    case HunterClass::energyMage:
      piece = "mage";
      break;
    default:
      break;
  }
  CharacterPieceAppearance a;
  a.bodyId = piece;
  a.faceId = piece;
  a.hairId = piece;
  return a;
}

std::optional<TileXY> VirtualPlayerAuthority::_findSpawnTile(const HeadlessDungeonState& world,
                                                             const HeadlessActor& spawner) {
  // The strict scan covers all 20 rings before the rule is relaxed, so a PvP tile 15 steps away is
  // preferred to a sanctuary tile next to the spawner.
  if (auto t = scanSpawnRing(world, spawner, true)) return t;
  return scanSpawnRing(world, spawner, false);
}

std::optional<std::string> VirtualPlayerAuthority::_nearestOwnedBot(const HeadlessDungeonState& world,
                                                                    const std::string& ownerId) {
  const HeadlessActor* owner = world.actorState(ownerId);
  if (owner == nullptr) return std::nullopt;
  std::optional<std::string> best;
  std::int64_t bestD = 0;
  for (const std::string& bot : world.virtualPlayerIds.keys()) {
    const std::string* o = world.virtualPlayerOwners.get(bot);
    const HeadlessActor* a = world.actorState(bot);
    if (o == nullptr || *o != ownerId || a == nullptr || a->hp < 1) continue;
    const std::int64_t d = chebTiles(*owner, *a);
    // Strictly nearer is required, so among bots at equal distance the first in key order stays.
    if (!best || d < bestD) {
      best = bot;
      bestD = d;
    }
  }
  return best;
}

std::vector<SimEvent> VirtualPlayerAuthority::applySpawn(const SpawnVirtualPlayerIntent& intent,
                                                         HeadlessDungeonState& world) {
  const VirtualPlayerPolicy& policy = world.virtualPlayerPolicy;
  HeadlessActor* spawner = intent.actorId.empty() ? nullptr : world.actorState(intent.actorId);
  // In solo play an empty or unknown actor id falls back to the actor "local".
  if (spawner == nullptr && policy.soloPlay) spawner = world.actorState("local");
  if (spawner == nullptr) {
    return {SimEvent(ChatRejectedEvent{intent.actorId, VirtualPlayerReasons::kNoSpawner})};
  }
  // The id is copied because the steps after addActor work from it and no longer touch the spawner
  // pointer.
  const std::string spawnerId = spawner->id;
  const auto refuse = [&](const char* reason) { return std::vector<SimEvent>{ChatRejectedEvent{spawnerId, reason}}; };
  if (policy.dedicatedServer && !policy.playersMaySpawnBots && !spawner->isAdmin) {
    return refuse(VirtualPlayerReasons::kNotAllowed);
  }
  const auto cls = VirtualPlayerProfile::resolveRosterClass(intent.classId);
  if (!cls) return refuse(VirtualPlayerReasons::kUnknownClass);
  // The chat parser already insists on a summon; this keeps the same rule for the intent itself.
  if (*cls == HunterClass::necromancer && !intent.summonCreatureId)
    return refuse(VirtualPlayerReasons::kSummonRequired);
  // With a cap of 3 the third bot is let in and the fourth refused.
  if (ownedCount(world, spawnerId) >= policy.perOwnerCap) return refuse(VirtualPlayerReasons::kTooMany);
  // Match bots don't count against the world cap, though they do count against their owner's: 12
  // bots with 4 in matches make 8. The subtraction relies on every match id also being in
  // virtualPlayerIds.
  const std::int64_t worldBots =
      static_cast<std::int64_t>(world.virtualPlayerIds.size() - world.matchVirtualPlayerIds.size());
  if (worldBots >= policy.worldCap) return refuse(VirtualPlayerReasons::kTooMany);
  const auto tile = _findSpawnTile(world, *spawner);
  if (!tile) return refuse(VirtualPlayerReasons::kNoTile);

  // Every refusal returns before this point, so a refused spawn uses up no bot id and adds no
  // actor.
  const std::string botId = world.allocateVirtualPlayerId();
  HeadlessActorArgs args;
  args.name = "[Bot] " + std::string(hunterClassDisplayName(*cls));
  args.pvpEnabled = true;
  const std::int64_t floorId = spawner->floorId;
  HeadlessActor& bot = world.addActor(HeadlessActor(botId, floorId, static_cast<double>(tile->x) * 16.0,
                                                    static_cast<double>(tile->y) * 16.0, std::move(args)));
  // Must come before the registration, or the new bot could be found as its own nearest bot.
  const auto nearest = _nearestOwnedBot(world, spawnerId);
  world.registerVirtualPlayer(botId, nearest.value_or(spawnerId), spawnerId);
  // Points the older bot at the newcomer, replacing any opponent it had. The owner's first bot
  // finds no other and is registered with the spawner instead.
  if (nearest) world.virtualPlayerOpponents.insert_or_assign(*nearest, botId);
  VirtualPlayerLoadout::equip(bot, world, *cls, intent.equipmentGroup, intent.level.value_or(20),
                              intent.summonCreatureId, intent.weaponProficiency);
  // Built after equip, so the event carries the appearance the bot has once dressed.
  return {SimEvent(ActorJoinedEvent{botId, bot.name, floorId, bot.tileX(), bot.tileY(), bot.appearance})};
}

// An empty botActorId means every bot the requester owns. When nothing matches, the result is an
// empty list and not a rejection.
std::vector<SimEvent> VirtualPlayerAuthority::applyDespawn(const DespawnVirtualPlayerIntent& intent,
                                                           HeadlessDungeonState& world) {
  std::vector<SimEvent> events;
  // A client's request always names its sender (the receiving side binds
  // it); only the world's own host asks without a requester, for every bot.
  const std::string& requester = intent.actorId;
  std::vector<std::string> removed;
  for (const std::string& bot : world.virtualPlayerIds.keys()) {
    if (!intent.botActorId.empty() && bot != intent.botActorId) continue;
    // An arena match's bots leave with their match, never at a despawn
    // that would hand the match to its players.
    if (world.matchVirtualPlayerIds.contains(bot)) continue;
    const std::string* owner = world.virtualPlayerOwners.get(bot);
    // A bot without an owner entry can be removed only by a request that has no requester.
    if (!requester.empty() && (owner == nullptr || *owner != requester)) continue;
    removed.push_back(bot);
  }
  // Removal is a second pass because it changes the id collection that the first loop walks.
  for (const std::string& bot : removed) {
    // The summon is revoked while its owner is still registered and in the world, and its events
    // go out ahead of the owner's leave event.
    for (SimEvent& e : SummonAuthority::revokeSummon(world, bot)) events.push_back(std::move(e));
    world.unregisterVirtualPlayer(bot);
    world.removeActor(bot);
    // A bot in an instance held one of its places.
    (void)world._refreshInstanceCapacity();
    events.emplace_back(ActorLeftEvent{bot});
  }
  return events;
}

}  // namespace quill::sim
