/*
 * Holds the fixed tables of piece sets and answers questions about a look from them: which set an
 * id names, whether it can be recoloured, and which ragdoll replaces it. Lookups scan the tables
 * by exact id and settle on a fallback instead of failing. Installing the catalog hands its id
 * check to the appearance reader, so it has to happen before looks are read if unknown ids are to
 * be replaced. The functions that alter a look return a changed copy and leave their argument
 * alone.
 */
#include "sim/appearance/character_piece_catalog.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quill::sim {
namespace {

using C = CharacterPieceCategory;

// The first entry doubles as byId's fallback, so reordering changes what an unknown id shows.
// Regular sets carry the path of a whole sheet; customizable ones leave it empty. Display names
// repeat ("Elf" is both elf and elf_outfit), so only the id identifies a set. Keep the array size
// equal to the number of entries: a larger one compiles and leaves blank sets at the end.
constexpr std::array<CharacterPieceSet, 44> kSets = {{
    {"boy", "Boy", C::customizable, {}},
    {"lady", "Lady", C::customizable, {}},
    {"vampire", "Vampire", C::customizable, {}},
    {"female_vampire", "Female Vampire", C::customizable, {}},
    {"elf", "Elf", C::customizable, {}},
    {"ogre", "Ogre", C::customizable, {}},
    {"zombie", "Zombie", C::customizable, {}},
    {"faun", "Faun", C::customizable, {}},
    {"dwarf", "Dwarf", C::customizable, {}},
    {"fairy", "Fairy", C::customizable, {}},
    {"devil", "Devil", C::customizable, {}},
    {"angel", "Angel", C::customizable, {}},
    {"mage", "Mage", C::customizable, {}},
    {"necromancer", "Necromancer", C::customizable, {}},
    {"barbarian", "Barbarian", C::customizable, {}},
    {"rogue", "Rogue", C::customizable, {}},
    {"stalker", "Stalker", C::customizable, {}},
    {"ninja", "Ninja", C::customizable, {}},
    {"samurai", "Samurai", C::customizable, {}},
    {"warrior", "Warrior", C::regular, "animations/outfits/warrior/warrior_outfit_animation.png"},
    {"female_warrior", "Female Warrior", C::regular,
     "animations/outfits/female_warrior/female_warrior_outfit_animation.png"},
    {"necromancer_epic", "Necromancer", C::regular,
     "animations/outfits/necromancer_epic/necromancer_epic_outfit_animation.png"},
    {"mage_outfit", "Mage", C::regular, "animations/outfits/mage/mage_outfit_animation.png"},
    {"elf_outfit", "Elf", C::regular, "animations/outfits/elf/elf_outfit_animation.png"},
    {"wizard_outfit", "Wizard", C::regular, "animations/outfits/wizard_outfit/wizard_outfit_animation.png"},
    {"ranger_outfit", "Ranger", C::regular, "animations/outfits/ranger_outfit/ranger_outfit_animation.png"},
    {"vampire_outfit", "Vampire", C::regular, "animations/outfits/vampire_outfit/vampire_outfit_animation.png"},
    {"female_vampire_outfit", "Female Vampire", C::regular,
     "animations/outfits/female_vampire_outfit/female_vampire_outfit_animation.png"},
    {"knight_outfit", "Knight", C::regular, "animations/outfits/knight_outfit/knight_outfit_animation.png"},
    {"blue_swordsman_outfit", "Blue Swordsman", C::regular,
     "animations/outfits/blue_swordsman_outfit/blue_swordsman_outfit_animation.png"},
    {"red_mage_outfit", "Red Mage", C::regular, "animations/outfits/red_mage_outfit/red_mage_outfit_animation.png"},
    {"lamplit_outfit", "Lamplit", C::regular, "animations/outfits/hallowmere/lamplit_outfit_animation.png"},
    {"female_lamplit_outfit", "Female Lamplit", C::regular,
     "animations/outfits/hallowmere/female_lamplit_outfit_animation.png"},
    {"dwarf_outfit", "Dwarf", C::regular, "animations/outfits/dwarf_outfit/dwarf_outfit_animation.png"},
    {"dragonsworn_outfit", "Dragonsworn", C::regular,
     "animations/outfits/legendary/dragonsworn_outfit_animation.png"},
    {"female_dragonsworn_outfit", "Female Dragonsworn", C::regular,
     "animations/outfits/legendary/female_dragonsworn_outfit_animation.png"},
    {"archmage_outfit", "Archmage", C::regular, "animations/outfits/legendary/archmage_outfit_animation.png"},
    {"female_archmage_outfit", "Female Archmage", C::regular,
     "animations/outfits/legendary/female_archmage_outfit_animation.png"},
    {"hollow_grin_outfit", "Hollow Grin", C::regular, "animations/outfits/legendary/hollow_grin_outfit_animation.png"},
    {"female_hollow_grin_outfit", "Female Hollow Grin", C::regular,
     "animations/outfits/legendary/female_hollow_grin_outfit_animation.png"},
    {"hallow_brannoc", "Brannoc the Lamplighter", C::regular,
     "animations/outfits/hallowmere/hallow_brannoc_outfit_animation.png"},
    {"hallow_ysolde", "Ysolde", C::regular, "animations/outfits/hallowmere/hallow_ysolde_outfit_animation.png"},
    {"hallow_ysolde_hollow", "Ysolde the Hollow", C::regular,
     "animations/outfits/hallowmere/hallow_ysolde_hollow_outfit_animation.png"},
    {"hallow_captain", "Vozavuzovo Captain", C::regular,
     "animations/outfits/hallowmere/hallow_captain_outfit_animation.png"},
}};

// The two ragdolls stay outside kSets, so sets() does not list them and resolveId turns their ids
// into the default, while byId still finds them.
constexpr CharacterPieceSet kRagdoll{"ragdoll", "Ragdoll", C::regular,
                                     "animations/outfits/ragdoll/ragdoll_outfit_animation.png"};
constexpr CharacterPieceSet kRagdollFemale{"ragdoll_female", "Female Ragdoll", C::regular,
                                           "animations/outfits/ragdoll_female/ragdoll_female_outfit_animation.png"};

// Both ragdolls and the regular sets of kSets except the four story bodies. Customizable sets are
// not in it.
constexpr std::array<std::string_view, 23> kColorizable = {
    "ragdoll",           "ragdoll_female",     "elf_outfit",
    "red_mage_outfit",   "warrior",            "female_warrior",
    "ranger_outfit",     "vampire_outfit",     "female_vampire_outfit",
    "wizard_outfit",     "knight_outfit",      "mage_outfit",
    "necromancer_epic",  "blue_swordsman_outfit", "lamplit_outfit",
    "female_lamplit_outfit", "dwarf_outfit",   "dragonsworn_outfit",
    "female_dragonsworn_outfit", "archmage_outfit", "female_archmage_outfit",
    "hollow_grin_outfit", "female_hollow_grin_outfit"};

// Membership cannot be read off the id: elf_outfit, red_mage_outfit and fairy belong here without
// a telling prefix, so a new body has to be added by hand.
constexpr std::array<std::string_view, 13> kFemaleBodies = {
    "lady",          "female_vampire",        "female_warrior",           "elf_outfit",
    "red_mage_outfit", "female_vampire_outfit", "female_lamplit_outfit", "female_dragonsworn_outfit",
    "female_archmage_outfit", "female_hollow_grin_outfit", "fairy",      "hallow_ysolde",
    "hallow_ysolde_hollow"};

// Bodies that have no ragdoll.
constexpr std::array<std::string_view, 4> kStoryBodies = {"hallow_brannoc", "hallow_ysolde", "hallow_ysolde_hollow",
                                                          "hallow_captain"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The pointer refers to the static table and stays valid for the whole run. Matching is
// case-sensitive, and null means the id is not in kSets.
const CharacterPieceSet* findSet(std::string_view id) {
  for (const CharacterPieceSet& s : kSets) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// Bridges the signatures: a PieceIdResolver takes a plain string_view, while resolveId takes an
// optional one, so its address cannot be installed directly.
std::string resolveForReader(std::string_view id) {
  return CharacterPieceCatalog::resolveId(id);
}

}  // namespace

// The id serves as both folder and file prefix, and the ending is added as given, so it must bring
// its own separator and extension: "elf" with "_walk.png" gives
// "animations/pieces/elf/elf_walk.png".
std::string CharacterPieceSet::pieceAsset(std::string_view ending) const {
  std::string path = "animations/pieces/";
  path.append(id).append("/").append(id).append(ending);
  return path;
}

std::span<const CharacterPieceSet> CharacterPieceCatalog::sets() {
  return kSets;
}

// Falls back to "boy", the first set, whereas resolveId falls back to "warrior". An unknown id
// therefore ends up differently depending on which of the two sees it first.
const CharacterPieceSet& CharacterPieceCatalog::byId(std::string_view id) {
  if (const CharacterPieceSet* s = findSet(id)) return *s;
  if (id == kRagdoll.id) return kRagdoll;
  if (id == kRagdollFemale.id) return kRagdollFemale;
  return kSets[0];
}

std::string CharacterPieceCatalog::resolveId(std::optional<std::string_view> id) {
  if (id && findSet(*id) != nullptr) return std::string(*id);
  return std::string(kDefaultPieceId);
}

// Goes through byId, so an unknown id gives a complete "boy" look rather than three unknown ids.
// The colours stay absent.
CharacterPieceAppearance CharacterPieceCatalog::appearanceFor(std::string_view id) {
  const std::string set(byId(id).id);
  return CharacterPieceAppearance{.bodyId = set, .faceId = set, .hairId = set};
}

bool CharacterPieceCatalog::isColorizable(std::string_view outfitId) {
  return listed(kColorizable, outfitId);
}

// All three pieces must come from the same set: a warrior body with a knight_outfit face is
// refused, though each of them is colorizable alone.
bool CharacterPieceCatalog::isColorizableAppearance(std::string_view bodyId, std::string_view faceId,
                                                    std::string_view hairId) {
  return bodyId == faceId && faceId == hairId && isColorizable(bodyId);
}

void CharacterPieceCatalog::install() {
  installPieceIdResolver(&resolveForReader);
}

// Checks body, then face, then hair, and the first regular set wins: body "elf", face
// "knight_outfit", hair "warrior" gives the knight. Unknown ids count as "boy", which is
// customizable, so they never fix an outfit. Null means no piece is regular.
const CharacterPieceSet* fixedOutfit(const CharacterPieceAppearance& a) {
  for (const std::string* id : {&a.bodyId, &a.faceId, &a.hairId}) {
    const CharacterPieceSet& s = CharacterPieceCatalog::byId(*id);
    if (s.category == CharacterPieceCategory::regular) return &s;
  }
  return nullptr;
}

// Only the body decides; face and hair are ignored, and an unknown body gets 45. ragdoll()
// compares against 46, so change the two together.
int spriteId(const CharacterPieceAppearance& a) {
  return listed(kFemaleBodies, a.bodyId) ? 46 : 45;
}

const CharacterPieceSet* ragdoll(const CharacterPieceAppearance& a) {
  // Has to come before the sprite test: hallow_ysolde is also in kFemaleBodies and would otherwise
  // get the female ragdoll.
  if (listed(kStoryBodies, a.bodyId)) return nullptr;
  return spriteId(a) == 46 ? &kRagdollFemale : &kRagdoll;
}

// Replaces all three ids but keeps the look's colours, which the ragdoll sets can show since both
// are listed as colorizable.
std::optional<CharacterPieceAppearance> ragdollAppearance(const CharacterPieceAppearance& a) {
  const CharacterPieceSet* r = ragdoll(a);
  if (r == nullptr) return std::nullopt;
  const std::string id(r->id);
  return copyWith(a, id, id, id);
}

// The ids are taken as given, without a catalog check; the colours come from the original.
CharacterPieceAppearance copyWith(const CharacterPieceAppearance& a, std::string bodyId, std::string faceId,
                                  std::string hairId) {
  CharacterPieceAppearance out = a;
  out.bodyId = std::move(bodyId);
  out.faceId = std::move(faceId);
  out.hairId = std::move(hairId);
  return out;
}

// Starts from the other look so that its absent colours carry over too: a hair colour set in a but
// not in other is gone from the result.
CharacterPieceAppearance withColorsOf(const CharacterPieceAppearance& a, const CharacterPieceAppearance& other) {
  CharacterPieceAppearance out = other;
  out.bodyId = a.bodyId;
  out.faceId = a.faceId;
  out.hairId = a.hairId;
  return out;
}

// Passing no colour clears the region, so the sheet's own colours show there again. The value is
// stored without a range check.
CharacterPieceAppearance appearanceWithRegionColor(const CharacterPieceAppearance& a, OutfitColorRegion region,
                                                   std::optional<std::int64_t> color) {
  CharacterPieceAppearance out = a;
  switch (region) {
    case OutfitColorRegion::hair: out.hairColor = color; break;
    case OutfitColorRegion::skin: out.skinColor = color; break;
    case OutfitColorRegion::decal: out.decalColor = color; break;
    case OutfitColorRegion::robe: out.robeColor = color; break;
    case OutfitColorRegion::eyes: out.eyeColor = color; break;
    case OutfitColorRegion::shoes: out.shoeColor = color; break;
  }
  return out;
}

// Ignores surrounding whitespace and letter case, but not inner spaces: " LUMEN42 " matches,
// "lumen 42" does not.
bool isLookGrantingName(std::string_view name) {
  const auto first = name.find_first_not_of(" \t\r\n\f\v");
  // An empty or all-blank name ends here; substr would throw if given npos as its start.
  if (first == std::string_view::npos) return false;
  const auto last = name.find_last_not_of(" \t\r\n\f\v");
  const std::string_view trimmed = name.substr(first, last - first + 1);
  constexpr std::string_view kName = "lumen42";
  if (trimmed.size() != kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    // The cast matters because std::tolower is undefined for negative char values, which bytes of
    // UTF-8 names can be. Only the input is lowered, so kName itself must stay lower case.
    if (std::tolower(static_cast<unsigned char>(trimmed[i])) != kName[i]) return false;
  }
  return true;
}

// A matching name replaces the whole look, so the fallback's colours are dropped as well; any
// other name gets the fallback unchanged.
CharacterPieceAppearance forCharacterName(std::string_view name, const CharacterPieceAppearance& fallback) {
  if (!isLookGrantingName(name)) return fallback;
  return CharacterPieceCatalog::appearanceFor("necromancer_epic");
}

}  // namespace quill::sim
