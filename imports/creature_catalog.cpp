/*
 * Loads the client's creature catalog from the asset bundle and, in the same run, fills the
 * balance catalog and the monster spells. Each record becomes a CreatureData, with stats scaled
 * for monsters that are not idle. Two built-in player sprites are then added, and an index by
 * class name is built last, over the complete set. Lookups read the shared state without starting
 * a load, so load has to run before them.
 */
#include "imports/creature_catalog.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "imports/content_json.h"
#include "imports/creature_balance.h"
#include "imports/memoised_load.h"
#include "imports/monster_spells.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/text.h"

namespace quill::sim {
namespace {

struct CreatureState {
  CatalogMap<std::int64_t, CreatureData> creatures;
  std::unordered_map<std::string, std::int64_t> byClassName;
  MemoisedLoad load{LoadFlavour::strict};
};

CreatureState& creatureState() {
  static CreatureState s;
  return s;
}

}  // namespace

// Counts the 16-pixel rows beyond the first: height 16 gives 0, 32 gives 1, and 40 is 2.5 rows,
// which rounds to 3 and gives 2. The clamp turns the -1 of a zero height into 0 and caps tall
// sprites at 8.
std::int64_t AnimationMetadata::extraRowsAbove() const noexcept {
  return std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(height) / 16.0) - 1, 0, 8);
}

AnimationMetadata AnimationMetadata::fromJson(const Json& o) {
  AnimationMetadata m;
  m.width = readNumberAsInt(o, "width").value_or(16);
  m.height = readNumberAsInt(o, "height").value_or(16);
  m.sheet = readString(o, "sheet");
  m.bodyRow = readNumberAsInt(o, "body_row");
  m.startCol = readNumberAsInt(o, "start_col");
  m.frames = readNumberAsInt(o, "frames");
  m.asset = readString(o, "asset");
  m.footCol = readNumberAsInt(o, "foot_col");
  m.footRow = readNumberAsInt(o, "foot_row");
  m.footRowStride = readNumberAsInt(o, "frame_foot_row_stride").value_or(0);
  m.footColStride = readNumberAsInt(o, "frame_foot_col_stride").value_or(0);
  m.tileCols = readNumberAsInt(o, "tile_cols");
  m.tileRows = readNumberAsInt(o, "tile_rows");
  m.footAnchor = readString(o, "foot_anchor");
  return m;
}

LootEntry LootEntry::fromJson(const Json& row) {
  LootEntry e;
  // The chance is required here, while the balance reader defaults it to 0. An absent key is
  // reported as if it were JSON null.
  const Json* chance = member(row, "chance");
  if (chance == nullptr || !chance->is_number()) {
    throwWrongType("chance", "a number", chance == nullptr ? Json() : *chance);
  }
  e.chance = chance->get<double>();
  e.uniqueGroup = readNumberAsInt(row, "uniqueGroup").value_or(0);
  e.itemGroup = readNumberAsInt(row, "itemGroup").value_or(0);
  const std::int64_t item = readNumberAsInt(row, "itemId").value_or(0);
  e.itemId = e.uniqueGroup <= 0 && e.itemGroup <= 0 ? item : 0;
  if (e.uniqueGroup >= 1) e.itemGroup = 0;
  // Counts must be JSON integers in this catalog: 2.0 throws here, though the balance reader
  // accepts it as 2.
  e.minCount = readWholeInt(row, "minCount").value_or(1);
  e.maxCount = std::max(e.minCount, readWholeInt(row, "maxCount").value_or(e.minCount));
  return e;
}

// Without a display name, the class name is split at underscores and each piece gets a capital:
// "frost_giant" becomes "Frost Giant". Empty pieces still add their space, so "a__b" gives two
// spaces between the letters.
std::string CreatureData::name() const {
  if (displayName) return *displayName;
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = className.find('_', start);
    std::string piece = className.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    if (!piece.empty()) piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
    if (start != 0) out.push_back(' ');
    out += piece;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<AnimationSource> CreatureData::animationSource() const {
  if (!animationMetadata) return std::nullopt;
  const AnimationMetadata& m = *animationMetadata;
  // Tested before the strip, so metadata that satisfies both forms is drawn as an anchored
  // tileset. Only the presence of a sheet name counts; the image path is fixed.
  if (m.sheet && m.footCol && m.footRow && m.tileCols && m.tileRows && m.frames) {
    return AnimationSource{AnimationSource::Kind::anchoredTileset, "tileset/dungeon_tileset.png"};
  }
  if (m.sheet && m.bodyRow && m.startCol && m.frames) {
    return AnimationSource{AnimationSource::Kind::tilesetStrip, "tileset/dungeon_tileset.png"};
  }
  // Incomplete tileset metadata ends up here too. Without an asset, the class name "rat" leads to
  // "animations/rat_animation.png".
  return AnimationSource{AnimationSource::Kind::imageStrip,
                         m.asset ? *m.asset : "animations/" + className + "_animation.png"};
}

// Copies the options as given. Defaults, scaling and clamping for file records happen in
// fromCreatureJson before this call, so a caller that passes its own numbers gets them back
// unscaled.
CreatureData CreatureData::load(std::int64_t id, std::string className, std::optional<AnimationMetadata> metadata,
                                bool isMonster, CreatureDataOptions o) {
  CreatureData d;
  d.id = id;
  d.className = std::move(className);
  d.displayName = std::move(o.displayName);
  d.animationMetadata = std::move(metadata);
  d.loot = std::move(o.loot);
  d.hp = o.hp;
  d.damage = o.damage;
  d.armor = o.armor;
  d.speed = o.speed;
  d.experience = o.experience;
  d.isMonster = isMonster;
  d.spriteScale = o.spriteScale;
  d.rangedAttacks = std::move(o.rangedAttacks);
  d.aiType = o.aiType;
  d.attackRangeTiles = o.attackRangeTiles;
  d.kiteDistanceTiles = o.kiteDistanceTiles;
  d.resistances = o.resistances;
  return d;
}

CreatureData CreatureData::fromCreatureJson(const Json& c) {
  if (!c.is_object()) throw ContentError("a creature must be an object");
  const std::int64_t id = requireWholeInt(c, "id");
  std::optional<AnimationMetadata> metadata;
  // Metadata that is not an object counts as absent, but a wrong type inside the object throws.
  if (const Json* m = member(c, "animation_metadata"); m != nullptr && m->is_object()) {
    metadata = AnimationMetadata::fromJson(*m);
  }
  CreatureDataOptions o;
  const Json* loot = present(c, "loot");
  if (loot != nullptr) {
    for (const Json& row : MonsterLootRows::rewrite(*loot, readNumberAsInt(c, "group"))) {
      o.loot.push_back(LootEntry::fromJson(row));
    }
  }
  std::string className(trimAscii(requireString(c, "class_name")));
  // The comparison is exact and follows the trim, so " character " is not a monster while
  // "Character" is.
  const bool isMonster = className != "character";
  o.displayName = readString(c, "display_name");
  const std::int64_t hp = readWholeInt(c, "hp").value_or(50);
  const std::int64_t damage = readWholeInt(c, "damage").value_or(10);
  const std::int64_t armor = readWholeInt(c, "armor").value_or(0);
  const double speed = readDouble(c, "speed").value_or(40);
  std::int64_t experience = 0;
  // A given experience is kept even when it is 0. Otherwise a monster's is derived from the
  // unscaled hit points, 50 giving 20, and may still be scaled below; other creatures get 0.
  if (const auto given = readWholeInt(c, "experience")) {
    experience = *given;
  } else if (isMonster) {
    experience = std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(hp) * 0.4), 1, 5000);
  }
  o.rangedAttacks = MonsterRangedAttack::listFromCreatureJson(c);
  o.aiType = MonsterAi::parse(readString(c, "ai"), !o.rangedAttacks.empty());
  // The behaviour has to be known by now, because idle monsters keep the file's numbers. A scaled
  // monster with speed 40 moves at 50.
  const bool scaled = isMonster && o.aiType != MonsterAiType::idle;
  o.hp = scaled ? MonsterScaling::scaleStat(hp) : hp;
  o.damage = scaled ? MonsterScaling::scaleStat(damage) : damage;
  o.armor = scaled ? MonsterScaling::scaleArmor(armor) : armor;
  o.speed = scaled ? speed * 1.25 : speed;
  o.experience = scaled ? MonsterScaling::scaleExp(experience) : experience;
  o.spriteScale = std::clamp(readDouble(c, "scale").value_or(1.0), 0.25, 4.0);
  o.attackRangeTiles = MonsterAi::attackRangeTilesForAi(o.aiType, o.rangedAttacks);
  o.kiteDistanceTiles = MonsterAi::kiteDistanceTilesFromCreatureJson(c);
  o.resistances = CreatureResistanceSheet::fromJson(c);
  CreatureData d = load(id, std::move(className), std::move(metadata), isMonster, std::move(o));
  // Tells an explicit empty list from absent loot, which both leave the loot rows empty. The
  // pointer refers to the source record, so moving the options away does not affect it.
  d.lootListed = loot != nullptr && loot->is_array();
  return d;
}

// Replaces any file record stored under id 45 or 46. Both sprites have the tileset strip fields
// but no foot position, so animationSource picks the strip. The class name index is not updated
// here; load builds it afterwards.
void CreatureImport::registerPlayerSprites() {
  for (const auto& [id, bodyRow] : {std::pair<std::int64_t, std::int64_t>{45, 3}, {46, 1}}) {
    AnimationMetadata m;
    m.width = 16;
    m.height = 32;
    m.sheet = "dungeon_tileset";
    m.startCol = 8;
    m.frames = 9;
    m.bodyRow = bodyRow;
    creatureState().creatures.insert_or_assign(id, CreatureData::load(id, "player", m, false));
  }
}

void CreatureImport::load() {
  CreatureState& s = creatureState();
  s.load.run([&] {
    // Both maps are emptied first, so records from an earlier run cannot mix with the new ones,
    // even when this run fails.
    s.creatures.clear();
    s.byClassName.clear();
    const Json doc = parseContentJson(applicationAssetBundle().readText(path), path);
    if (!doc.is_object()) return false;
    try {
      CreatureBalanceData::loadFromDecoded(doc);
    } catch (const ContentError& e) {
      const std::string what = e.what();
      // Record errors from the balance reader already name their file. A duplicate class name or a
      // "creatures" value that is no list does not, and gets the path added here so that it
      // appears once.
      if (what.rfind(path, 0) == 0) throw;
      throw ContentError(std::string(path) + ": " + what);
    }
    MonsterSpellCatalog::loadFromBundle();
    // Every creature is read before the first failure is raised, so one bad
    // record does not hide the state of the others.
    std::exception_ptr firstError;
    if (const Json* list = readList(doc, "creatures")) {
      std::size_t index = 0;
      for (const Json& c : *list) {
        const std::size_t at = index++;
        try {
          // The inner try adds the file and record to the message; the outer one catches that
          // labelled error and lets the loop go on. Good records are stored even when others fail.
          try {
            CreatureData d = CreatureData::fromCreatureJson(c);
            const std::int64_t id = d.id;
            s.creatures.insert_or_assign(id, std::move(d));
          } catch (...) {
            rethrowInRecord(path, recordLabel(c, "creature", at));
          }
        } catch (...) {
          if (!firstError) firstError = std::current_exception();
        }
      }
    }
    // A failure stops here, before the player sprites and the index, so class name lookups find
    // nothing after a failed load.
    if (firstError) std::rethrow_exception(firstError);
    registerPlayerSprites();
    std::vector<const CreatureData*> byId;
    for (const auto& [id, c] : s.creatures) byId.push_back(&c);
    // Sorting by id makes the lowest id win a shared class name, whatever the file order. The
    // pointers stay usable because nothing is inserted into the catalog after they are collected.
    std::sort(byId.begin(), byId.end(), [](const CreatureData* a, const CreatureData* b) { return a->id < b->id; });
    for (const CreatureData* c : byId) {
      const auto it = s.byClassName.find(c->className);
      if (it == s.byClassName.end()) {
        s.byClassName.emplace(c->className, c->id);
        continue;
      }
      const CreatureData* earlier = s.creatures.get(it->second);
      // Sharing a name is allowed only between creatures that are not monsters. The sprites 45 and
      // 46 are both "player", and the index keeps 45; a monster with that name throws, whether its
      // id is lower or higher. The balance check cannot see this clash, as the sprites are not in
      // the file.
      if (it->second != c->id && (c->isMonster || (earlier != nullptr && earlier->isMonster))) {
        throw ContentError(std::string(path) + ": " + duplicateClassNameMessage(c->className, it->second, c->id));
      }
    }
    return true;
  });
}

bool CreatureImport::isLoaded() {
  return creatureState().load.loaded();
}
const std::string& CreatureImport::lastError() {
  return creatureState().load.lastError();
}
const CatalogMap<std::int64_t, CreatureData>& CreatureImport::creatures() {
  return creatureState().creatures;
}
const CreatureData* CreatureImport::byId(std::int64_t id) {
  return creatureState().creatures.get(id);
}

// The match is exact, against names stored without surrounding white space.
const CreatureData* CreatureImport::creatureForClassName(const std::string& className) {
  const auto it = creatureState().byClassName.find(className);
  return it == creatureState().byClassName.end() ? nullptr : creatureState().creatures.get(it->second);
}

// Clears the balance and spell catalogs as well, because load fills them together with this one
// and they should not outlive it.
void CreatureImport::reset() {
  creatureState().creatures.clear();
  creatureState().byClassName.clear();
  creatureState().load.reset();
  CreatureBalanceData::clear();
  MonsterSpellCatalog::clear();
}

}  // namespace quill::sim
