/*
 * Turns game ids, names and tile numbers into sound keys such as "spell/fire_cast" or
 * "step/grass". Spell and wand lookups share one table built from small helpers, so a wand shot
 * takes its sound from a spell's row. Monster names go through ordered fragment lists in which the
 * first hit wins, which makes row order part of the behaviour. Footsteps try the tile first
 * through FootstepSurface and fall back to the floor's land when no surface is known. An empty
 * optional means there is no key, while the step, family and hit lookups end in a default word.
 */
#include "audio/sfx_sounds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "dungeon/biome_tiles.h"
#include "dungeon/editor_autotile.h"
#include "dungeon/outdoor_tiles.h"
#include "sim/map/floor_ids.h"

namespace quill::audio {
namespace {

SpellSound element(std::string_view e) {
  return SpellSound{"spell/" + std::string(e) + "_cast", "spell/" + std::string(e) + "_impact"};
}

// Swaps the cast for the shared cone wave but keeps the element's own impact, so a cone of ice
// still lands as "spell/ice_impact".
SpellSound cone(const SpellSound& s) {
  return SpellSound{"spell/cone_wave", s.impact};
}

SpellSound castOnly(std::string_view cast) {
  return SpellSound{std::string(cast), std::nullopt};
}

SpellSound both(std::string_view cast, std::string_view impact) {
  return SpellSound{std::string(cast), std::string(impact)};
}

// Ids that share a sound share a row. An id with no row is unknown to spell(), whereas 9037 has a
// row with both sounds empty: it is found, but silent.
std::unordered_map<std::int64_t, SpellSound> buildSpells() {
  const SpellSound fire = element("fire"), ice = element("ice"), lightning = element("lightning"),
                   earth = element("earth"), death = element("death"), blood = element("blood");
  std::unordered_map<std::int64_t, SpellSound> m;
  // Assigns rather than inserts, so if an id were listed twice the later row would win.
  const auto set = [&](std::initializer_list<std::int64_t> ids, const SpellSound& s) {
    for (std::int64_t id : ids) m[id] = s;
  };
  set({9001, 9035}, castOnly("spell/heal"));
  set({9002}, SpellSound{std::nullopt, "spell/physical_impact"});
  set({9003, 9014}, fire);
  set({9004, 9018, 9024, 9060}, death);
  set({9005, 9006}, castOnly("spell/haste"));
  set({9007, 9047}, castOnly("spell/light"));
  set({9008}, both("spell/lightning_cast", "spell/chain_jump"));
  set({9009, 9021}, lightning);
  set({9010, 9056}, both("spell/life_drain", "spell/death_impact"));
  set({9011, 9016, 9019, 9022, 9025}, earth);
  set({9012}, both("spell/hailstorm", "spell/ice_impact"));
  set({9013}, both("combat/throw", "spell/earth_impact"));
  set({9015, 9020}, ice);
  set({9017, 9023, 9043, 9044}, blood);
  set({9026, 9067}, cone(death));
  set({9028, 9063}, cone(ice));
  set({9029, 9065}, cone(lightning));
  set({9064}, cone(earth));
  set({9066}, cone(blood));
  set({9068}, both("spell/cone_wave", "spell/physical_impact"));
  set({9030}, both("spell/inferno", "spell/fire_impact"));
  set({9031}, castOnly("spell/magic_shield_up"));
  set({9032}, castOnly("spell/night_dash"));
  set({9033}, castOnly("spell/stealth_enter"));
  set({9034}, castOnly("spell/heal_friend"));
  set({9036}, castOnly("spell/wild_growth"));
  set({9037}, SpellSound{});
  set({9038, 9040, 9042}, castOnly("spell/buff_generic"));
  set({9039}, castOnly("spell/challenge"));
  set({9041}, castOnly("spell/stone_skin"));
  set({9045}, castOnly("spell/blood_cast"));
  set({9046}, both("combat/throw", "combat/hit_blade_flesh"));
  set({9048}, both("spell/ice_arrow", "spell/ice_impact"));
  set({9049}, castOnly("spell/leap"));
  set({9050}, both("spell/ground_slam", "combat/hit_blunt_flesh"));
  set({9051}, castOnly("spell/pull"));
  set({9052}, castOnly("spell/push"));
  set({9053, 9070, 9071}, castOnly("spell/conjure"));
  set({9054}, both("combat/swing_sword", "combat/critical_hit"));
  set({9055}, both("spell/scorching_earth", "status/burn_tick"));
  set({9057}, both("spell/dragon_breath", "spell/fire_impact"));
  set({9058}, both("spell/rain_of_arrows", "combat/arrow_hit_flesh"));
  set({9059}, castOnly("spell/summon"));
  set({9061}, both("spell/frozen_ground", "status/freeze_slow"));
  set({9062}, castOnly("spell/magic_wall"));
  set({9069}, both("spell/fire_pillar", "spell/fire_impact"));
  set({9072}, both("spell/conjure", "combat/arrow_hit_flesh"));
  return m;
}

// Each wand element borrows the sounds of the spell with this id. Every id here needs a row in
// buildSpells, or that wand loses its sound without an error.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 6> kWandShots = {
    {{"fire", 9014}, {"ice", 9015}, {"lightning", 9009}, {"earth", 9016}, {"death", 9018}, {"blood", 9017}}};

// Fragments must be lower case, because firstRow lowers the name before it searches. The views own
// nothing and here point at string literals.
struct NameRow {
  std::vector<std::string_view> fragments;
  std::string_view word;
};

// Narrow rows must stay above broad ones. "Bone Golem" has to meet "bone golem" before the plain
// "golem" of the elemental row, and "set beast" has to come before "beast". The trailing space in
// "rat " keeps words such as "pirate" from matching.
const std::vector<NameRow>& familyRows() {
  static const std::vector<NameRow> rows = {
      {{"pumpkin"}, "pumpkin"},
      {{"scarecrow"}, "scarecrow"},
      {{"crow swarm"}, "crow"},
      {{"bog hag", "bog crone"}, "hag"},
      {{"banshee"}, "banshee"},
      {{"gargoyle"}, "gargoyle"},
      {{"tolling spectre"}, "bell_spectre"},
      {{"bone golem", "ossuary colossus"}, "bone_giant"},
      {{"abomination"}, "abomination"},
      {{"hollow rider", "wild hunt huntsman"}, "hollow_rider"},
      {{"mouse"}, "mouse"},
      {{"rat ", "gnawer"}, "rodent"},
      {{"bug", "cockroach", "engorged tick", "scarab", "maggot", "scuttler", "beetle"}, "insect"},
      {{"slime", "ooze", "flood"}, "slime"},
      {{"spider", "broodmother", "skittering"}, "spider"},
      {{"bat"}, "bat"},
      {{"goblin", "red cap", "grimlock"}, "goblin"},
      {{"wolf", "jackal", "hound", "garm", "fenris", "fox", "wepwawet"}, "wolf"},
      {{"dragon", "wyrm", "drake", "whelp", "wyvern", "hydra"}, "dragon"},
      {{"skeleton", "mummy", "draugr", "wight", "cadaver", "revenant", "dead", "ghoul", "embalm", "deathguard",
        "tomb archer", "crypt archer", "deathknight", "deckhand"},
       "undead"},
      {{"wisp", "mist", "soul", "eye of", "watcher", "spirit", "wraith", "name-eater"}, "ghost"},
      {{"elemental", "golem", "cinderborn", "quillheart"}, "elemental"},
      {{"ogre", "troll", "cyclops", "giant", "colossus", "jotun"}, "ogre_giant"},
      {{"crab", "merrow", "merfolk", "hafgufa", "hadal", "turtle"}, "sea"},
      {{"balor", "ashen imp", "fiend", "set beast", "slaad", "djinn"}, "demon"},
      {{"chicken", "goose", "ptarmigan"}, "bird"},
      {{"pixie", "fairy"}, "fey"},
      {{"toad", "serpent", "sobek", "apep"}, "reptile"},
      {{"boar", "sheep", "hog", "porcupine", "mole", "hornback", "beast"}, "beast"},
  };
  return rows;
}

// This order is independent of familyRows. "deathguard" sits in the bone row above "guard", so it
// sounds of bone and not armor, and "Skittering Hand" is bone here though its family is spider.
const std::vector<NameRow>& hitRows() {
  static const std::vector<NameRow> rows = {
      {{"skeleton", "mummy", "draugr", "wight", "cadaver", "revenant", "skittering hand", "nastrond", "einherjar",
        "deathguard", "embalm", "tomb archer", "bone"},
       "combat/hit_bone"},
      {{"golem", "colossus", "earth elemental", "gargoyle", "statue"}, "combat/hit_stone"},
      {{"bug", "cockroach", "engorged tick", "scarab", "maggot", "scuttler", "spider", "crab", "turtle", "iceshell",
        "broodmother", "beetle"},
       "combat/hit_shell"},
      {{"slime", "ooze", "flood", "jelly"}, "combat/hit_slime"},
      {{"shieldbearer", "valkyrie", "gladiator", "knight", "guard", "iron"}, "combat/hit_armor"},
  };
  return rows;
}

std::string lower(const std::optional<std::string>& name) {
  std::string out = name.value_or("");
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 would give where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Matches fragments anywhere in the name, not whole words, and the earliest row wins even if a
// later one fits better. A missing name becomes empty text and matches nothing. The returned view
// stays valid because the rows are static.
std::optional<std::string_view> firstRow(const std::vector<NameRow>& rows, const std::optional<std::string>& name) {
  const std::string text = lower(name);
  for (const NameRow& row : rows) {
    for (std::string_view fragment : row.fragments) {
      if (text.find(fragment) != std::string::npos) return row.word;
    }
  }
  return std::nullopt;
}

// Both ends are included.
bool in(std::int32_t g, std::int32_t lo, std::int32_t hi) {
  return g >= lo && g <= hi;
}

// Maps floor gids to theme ids, with the alternative floor only where a theme has one. If two
// themes share a gid, the later theme takes it.
const std::map<std::int32_t, std::string>& biomeGrounds() {
  static const std::map<std::int32_t, std::string> grounds = [] {
    std::map<std::int32_t, std::string> m;
    for (const sim::BiomeTileTheme& theme : sim::BiomeTiles::themes()) {
      m[theme.floorGid] = theme.id;
      if (theme.altFloorGid) m[*theme.altFloorGid] = theme.id;
    }
    return m;
  }();
  return grounds;
}

// Keeps the order of buildAll, since forGround uses the position in this list to tell which block
// of gids belongs to which category.
const std::vector<std::string>& editorCategoryIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const auto& category : sim::EditorAutotileCategories::buildAll()) out.push_back(category.id);
    return out;
  }();
  return ids;
}

}  // namespace

const std::unordered_map<std::int64_t, SpellSound>& SfxSounds::spells() {
  static const auto table = buildSpells();
  return table;
}

// The pointer leads into the static table, which is never changed after it is built, so callers
// may keep it. Null means the id has no row.
const SpellSound* SfxSounds::spell(std::int64_t spellId) {
  const auto& table = spells();
  const auto it = table.find(spellId);
  return it == table.end() ? nullptr : &it->second;
}

std::optional<std::string> SfxSounds::shotFor(std::string_view kind) {
  if (kind == "arrow" || kind == "achilles_heel") return "combat/bow_shot";
  // Drops the five letters of "wand_": "wand_ice" becomes "ice", which leads to spell 9015 and
  // "spell/ice_cast". An unknown element yields nothing.
  if (kind.starts_with("wand_")) return wandShot(kind.substr(5));
  return std::nullopt;
}

std::optional<std::string> SfxSounds::wandShot(std::string_view e) {
  for (const auto& [name, id] : kWandShots) {
    if (name == e) {
      const SpellSound* s = spell(id);
      return s ? s->cast : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> SfxSounds::wandImpact(std::string_view e) {
  // Blood must be turned away before the loop, because its spell 9017 does have an impact that
  // would otherwise be returned. elementImpact still gives that key for blood.
  if (e == "blood") return std::nullopt;
  for (const auto& [name, id] : kWandShots) {
    if (name == e) {
      const SpellSound* s = spell(id);
      return s ? s->impact : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> SfxSounds::elementImpact(std::string_view e) {
  static constexpr std::array<std::string_view, 6> kElements = {"fire", "ice", "lightning", "earth", "death", "blood"};
  // Without this check any word would be built into a key, so "physical" would yield
  // "spell/physical_impact" instead of nothing.
  if (std::find(kElements.begin(), kElements.end(), e) == kElements.end()) return std::nullopt;
  return "spell/" + std::string(e) + "_impact";
}

// Wands get no swing; their sound comes from shotFor. Distance weapons use the same key as an
// arrow shot.
std::optional<std::string> SfxSounds::attackFor(sim::WeaponFamily family) {
  using F = sim::WeaponFamily;
  switch (family) {
    case F::sword:
      return "combat/swing_sword";
    case F::sword2h:
      return "combat/swing_heavy";
    case F::axe:
    case F::axe2h:
      return "combat/swing_axe";
    case F::club:
    case F::staff:
      return "combat/swing_blunt";
    case F::dagger:
    case F::bareHanded:
      return "combat/swing_dagger";
    case F::distance:
      return "combat/bow_shot";
    case F::wand:
      return std::nullopt;
  }
  // Reached only by a value outside the named families; without it such a value would run off the
  // end of the function.
  return std::nullopt;
}

std::string SfxSounds::stepFor(std::int64_t floorId, std::int32_t groundGid, std::int32_t itemsGid) {
  if (const auto surface = FootstepSurface::of(groundGid, itemsGid)) return "step/" + std::string(*surface);
  return stepForFloor(floorId);
}

std::string SfxSounds::stepForFloor(std::int64_t floorId) {
  const auto located = sim::Lands::locate(floorId);
  // Has to come first, as the lines below read through both located and its land.
  if (!located || !located->land || located->offset < 0) return "step/stone";
  // In this land only offset 0 is sand; every deeper offset is stone.
  if (located->land->id == "kemet") return located->offset == 0 ? "step/sand" : "step/stone";
  if (located->land->id == "niflheim") return "step/snow";
  return "step/grass";
}

std::string SfxSounds::huntStartFor(const std::vector<std::optional<std::string>>& names) {
  // The empty check is needed because all_of is true for an empty list, which would make a hunt
  // without monsters squeak. One name outside the insect family, or a missing one, is enough for
  // the generic sound.
  if (!names.empty() &&
      std::all_of(names.begin(), names.end(), [](const auto& n) { return familyFor(n) == "insect"; })) {
    return "monster/insect_squeak";
  }
  return "monster/generic_aggro";
}

std::string SfxSounds::familyFor(const std::optional<std::string>& name) {
  return std::string(firstRow(familyRows(), name).value_or("humanoid"));
}

std::string SfxSounds::hitMaterialFor(const std::optional<std::string>& name) {
  return std::string(firstRow(hitRows(), name).value_or("combat/hit_flesh"));
}

std::optional<std::string_view> FootstepSurface::of(std::int32_t groundGid, std::int32_t itemsGid) {
  // Looked at before the ground, so these items sound of wood whatever lies beneath them. A ground
  // of zero or less gives no surface, and stepFor then asks the floor.
  if (in(itemsGid, 6920, 6922)) return "wood";
  if (groundGid > 0) return forGround(groundGid);
  return std::nullopt;
}

// Checks run from fixed gids to tile sets to themes, and the first match returns. Moving a wide
// check up can change the sound of tiles that a narrower one now claims.
std::optional<std::string_view> FootstepSurface::forGround(std::int32_t g) {
  if (in(g, 1, 1099)) return "stone";
  if (g == 3900 || g == 3902 || g == 3907 || in(g, 6160, 6219)) return "crunchy";
  if (g == 3901 || g == 3904 || in(g, 5980, 6039) || in(g, 6400, 6459)) return "forest";
  if (g == 3903 || in(g, 3910, 3969) || in(g, 6280, 6339)) return "grass";
  if (g == 3905 || g == 6110) return "stone";
  if (in(g, 6920, 6922) || in(g, 6950, 6959)) return "wood";
  if (sim::OutdoorTiles::isShipGid(g)) return "wood";
  if (g == 7120 || in(g, 7126, 7128) || g == 7435 || g == 7439) return "stone";
  if (in(g, 7122, 7125) || in(g, 7129, 7189)) return "sand";
  if (in(g, 7310, 7369) || in(g, 7630, 7689)) return "grass";
  if (in(g, 7430, 7433) || g == 7437 || in(g, 7450, 7509)) return "snow";
  if (g == 7434) return "wood";
  if (g == 7436 || g == 7438 || in(g, 7690, 7749)) return "ice";
  if (const auto word = sim::VozavuzovoTiles::footstep(g)) return word;
  if (g == 3200) return "sand";
  if (const auto it = biomeGrounds().find(g); it != biomeGrounds().end()) {
    // This biome is wet only when found by its floor gid; forTheme answers "forest" for the same
    // name.
    if (it->second == "scalefen_bog") return "water";
    return forTheme(it->second);
  }
  // From 9600 on, each editor category owns 128 gids in list order: 9730 gives 130 / 128 = 1, the
  // second category. The lower bound also keeps the index from going negative before the cast, and
  // a gid past the last category has no surface.
  if (g >= 9600) {
    const auto index = static_cast<std::size_t>((g - 9600) / 128);
    const auto& ids = editorCategoryIds();
    if (index < ids.size()) return forTheme(ids[index]);
  }
  return std::nullopt;
}

// Names must match in full, unlike monster fragments, and an unlisted theme is stone.
std::string_view FootstepSurface::forTheme(std::string_view name) {
  static const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> rows = {
      {{"elvish_forest", "whispering_pines", "scalefen_bog", "moonshadow_glen", "thornwild_glade", "coilvine_jungle",
        "warped_forest"},
       "forest"},
      {{"dragon_wasteland", "sunforge_caldera", "quillperch_crater", "lava", "underworld_necromancer", "graveyard",
        "rustroot_mines", "voidglass_chasm", "crystal", "starlit_sanctum"},
       "crunchy"},
      {{"petalsfall_shrine"}, "grass"},
      {{"ice"}, "ice"},
      {{"snow"}, "snow"},
      {{"north_sea", "hadal_trench"}, "sand"},
  };
  for (const auto& [names, surface] : rows) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return surface;
  }
  return "stone";
}

bool SfxThrottle::allow() {
  const double now = _clock();
  // The first call passes since nothing is stored yet. A refused call leaves _last alone, so
  // steady calls cannot hold the gate shut: with an interval of 100, calls at 0, 60 and 100 are
  // allowed, refused and allowed.
  if (_last && now - *_last < _interval) return false;
  _last = now;
  return true;
}

}  // namespace quill::audio
