/*
 * Builds the tile tables of the generated floors on first use and answers gid questions from hash
 * sets derived from them. make assembles one theme, buildThemes lists them all, and
 * BiomeTiles::themes keeps the result in a function-local static. The north-sea tiles sit in
 * separate arrays and are not one of the themes. derivedSets merges both sources, and the gid
 * predicates at the end only look in its sets. Since each static is filled on demand, callers may
 * start with any function.
 */
#include "dungeon/biome_tiles.h"

#include <algorithm>
#include <unordered_set>

namespace quill::sim {
namespace {

using Assets = std::vector<std::pair<std::int32_t, std::string>>;

// File names without a folder live under tileset/<theme id>/.
BiomeTileTheme make(std::string id, std::int32_t floor, std::optional<std::int32_t> alt, std::int32_t wall,
                    std::vector<std::int32_t> walk, std::vector<std::int32_t> block, std::vector<std::int32_t> ground,
                    std::vector<std::int32_t> overlay, Assets files) {
  // This must run before the return statement moves id away. Only a name without a slash gets the
  // folder: in hadal_trench, anemone.png becomes tileset/hadal_trench/anemone.png, while
  // tileset/underwater/coral_rubble.png stays as written. The loop binds by reference so that the
  // stored pairs change.
  for (auto& [gid, file] : files) {
    if (file.find('/') == std::string::npos) file = "tileset/" + id + "/" + file;
  }
  // Values are matched to members by position, so this order must follow the declaration of
  // BiomeTileTheme. The four decor lists share one type, so swapping two would still compile and
  // give tiles the wrong role.
  return BiomeTileTheme{
      std::move(id),      floor,           alt, wall, std::move(walk), std::move(block), std::move(ground),
      std::move(overlay), std::move(files)};
}

// The arguments are id, floor, alternative floor, wall, walkable decor, blocking decor, ground
// additions, overlay additions and images. Collision comes from the role lists and the image
// listing from the last argument alone, so a new tile belongs in both. The derived sets forget
// which theme a gid came from, so a gid must not be walkable in one theme and blocking in another.
// The order of the calls is the order that themes() and allAssetPaths() give.
std::vector<BiomeTileTheme> buildThemes() {
  // Marks a theme without an alternative floor; only elvish_forest, warped_forest and occultist
  // pass a gid instead.
  const std::optional<std::int32_t> none;
  std::vector<BiomeTileTheme> t;
  // With no blocking decor and no additions, this theme puts 3300 and its five decor gids in the
  // walk set and nothing in the blocking set. Its wall 3304 is in neither, as with the other
  // themes' walls.
  t.push_back(make("crystal", 3300, none, 3304, {3301, 3302, 3303, 3310, 3311}, {}, {}, {},
                   {{3300, "crystal_floor.png"},
                    {3301, "crystal_cyan.png"},
                    {3302, "crystal_pink.png"},
                    {3303, "crystal_violet.png"},
                    {3304, "crystal_wall_c.png"},
                    {3310, "geode.png"},
                    {3311, "obsidian_shard.png"}}));
  t.push_back(make("dark_citadel", 3330, none, 3331, {3340, 3341, 3342, 3343}, {3350}, {}, {},
                   {{3330, "flagstone.png"},
                    {3331, "citadel_wall_c.png"},
                    {3340, "banner.png"},
                    {3341, "candelabra.png"},
                    {3342, "chain.png"},
                    {3343, "rune_stone.png"},
                    {3350, "iron_spike.png"}}));
  // 3361 lies between floor and wall in number but is walkable decor, so a gid's role has to be
  // read from the lists and not from its position.
  t.push_back(make("dragon_wasteland", 3360, none, 3362, {3361, 3370, 3371, 3372}, {3380, 3381}, {}, {},
                   {{3360, "scorched_earth.png"},
                    {3361, "ash_pile.png"},
                    {3362, "scale_wall_c.png"},
                    {3370, "quill.png"},
                    {3371, "gold_scrap.png"},
                    {3372, "egg.png"},
                    {3380, "dragon_skull.png"},
                    {3381, "ribcage.png"}}));
  // The alternative floor 3391 counts as walk just like 3390, but isWalkableDecor is false for
  // both.
  t.push_back(make("elvish_forest", 3390, 3391, 3392, {3400, 3401, 3402, 3403, 3404, 3405, 3406}, {}, {}, {},
                   {{3390, "grass.png"},
                    {3391, "grass_leaves.png"},
                    {3392, "tree_wall_c.png"},
                    {3400, "fern.png"},
                    {3401, "flower_blue.png"},
                    {3402, "flower_pink.png"},
                    {3403, "moss_patch.png"},
                    {3404, "mushroom_red.png"},
                    {3405, "mushroom_spot.png"},
                    {3406, "sapling.png"}}));
  t.push_back(make("graveyard", 3420, none, 3421, {3430, 3431}, {3440, 3441, 3442, 3443}, {}, {},
                   {{3420, "dead_grass.png"},
                    {3421, "grave_wall_c.png"},
                    {3430, "weeds.png"},
                    {3431, "bone_pile.png"},
                    {3440, "tombstone.png"},
                    {3441, "dead_tree.png"},
                    {3442, "skull.png"},
                    {3443, "iron_spike.png"}}));
  t.push_back(make("ice", 3450, none, 3451, {3460, 3461, 3462}, {3470}, {}, {},
                   {{3450, "ice_floor.png"},
                    {3451, "ice_wall_c.png"},
                    {3460, "ice_shard.png"},
                    {3461, "ice_crystal.png"},
                    {3462, "frozen_bush.png"},
                    {3470, "ice_block.png"}}));
  t.push_back(make("lava", 3480, none, 3482, {3481, 3490, 3491, 3492}, {3500}, {}, {},
                   {{3480, "basalt.png"},
                    {3481, "ash_pile.png"},
                    {3482, "lava_rock_wall_c.png"},
                    {3490, "quill.png"},
                    {3491, "obsidian_shard.png"},
                    {3492, "gold_scrap.png"},
                    {3500, "lava_vent.png"}}));
  // pine.png is walked on here as 3521, while the pine.png of whispering_pines blocks as 3613. The
  // role belongs to the gid, not to the image name.
  t.push_back(make("snow", 3510, none, 3511, {3520, 3521, 3522, 3523, 3524}, {}, {}, {},
                   {{3510, "snow.png"},
                    {3511, "snow_wall_c.png"},
                    {3520, "pebbles.png"},
                    {3521, "pine.png"},
                    {3522, "snow_mound.png"},
                    {3523, "frozen_bush.png"},
                    {3524, "ice_shard.png"}}));
  t.push_back(make("underworld_necromancer", 3540, none, 3541, {3550, 3551, 3552, 3553}, {3560, 3561}, {}, {},
                   {{3540, "ashen_floor.png"},
                    {3541, "bone_wall_c.png"},
                    {3550, "cave_mushroom.png"},
                    {3551, "purple_candle.png"},
                    {3552, "rune_stone.png"},
                    {3553, "bone_pile.png"},
                    {3560, "tombstone.png"},
                    {3561, "skull.png"}}));
  t.push_back(make("cave", 3570, none, 3573, {3571, 3572, 3580, 3581}, {3590, 3591}, {}, {},
                   {{3570, "stone_floor.png"},
                    {3571, "pebbles.png"},
                    {3572, "moss_patch.png"},
                    {3573, "rock_wall_c.png"},
                    {3580, "cave_crystal.png"},
                    {3581, "cave_mushroom.png"},
                    {3590, "stalagmite.png"},
                    {3591, "stalagmite_2.png"}}));
  // 3613 blocks although its neighbours 3612 and 3614 are walkable, so the lists cannot be
  // replaced by a range test.
  t.push_back(make("whispering_pines", 3600, none, 3601, {3610, 3611, 3612, 3614}, {3613}, {}, {},
                   {{3600, "grass.png"},
                    {3601, "bark_wall_c.png"},
                    {3610, "fallen_leaves.png"},
                    {3611, "moss_patch.png"},
                    {3612, "needles.png"},
                    {3613, "pine.png"},
                    {3614, "sapling.png"}}));
  t.push_back(make("rustroot_mines", 3620, none, 3621, {3630, 3631, 3632, 3633}, {3638}, {}, {},
                   {{3620, "stone_floor.png"},
                    {3621, "iron_wall_c.png"},
                    {3630, "pebbles.png"},
                    {3631, "ore_scrap.png"},
                    {3632, "chain.png"},
                    {3633, "ash_pile.png"},
                    {3638, "iron_spike.png"}}));
  t.push_back(make("petalsfall_shrine", 3640, none, 3641, {3650, 3651, 3652, 3653, 3654}, {}, {}, {},
                   {{3640, "flagstone.png"},
                    {3641, "shrine_wall_c.png"},
                    {3650, "petals.png"},
                    {3651, "candle.png"},
                    {3652, "banner.png"},
                    {3653, "rune_stone.png"},
                    {3654, "candelabra.png"}}));
  t.push_back(make("scalefen_bog", 3660, none, 3661, {3670, 3671, 3672, 3673}, {3678}, {}, {},
                   {{3660, "mud.png"},
                    {3661, "root_wall_c.png"},
                    {3670, "moss_patch.png"},
                    {3671, "reeds.png"},
                    {3672, "mushroom.png"},
                    {3673, "bone_pile.png"},
                    {3678, "skull.png"}}));
  t.push_back(make("thunderhead_cliffs", 3680, none, 3681, {3690, 3691, 3692, 3693, 3694}, {}, {}, {},
                   {{3680, "basalt.png"},
                    {3681, "cliff_wall_c.png"},
                    {3690, "pebbles.png"},
                    {3691, "quill.png"},
                    {3692, "ice_shard.png"},
                    {3693, "obsidian_shard.png"},
                    {3694, "sparks.png"}}));
  t.push_back(make("sunforge_caldera", 3700, none, 3701, {3710, 3711, 3712, 3713, 3714}, {}, {}, {},
                   {{3700, "scorched_earth.png"},
                    {3701, "lava_rock_wall_c.png"},
                    {3710, "ash_pile.png"},
                    {3711, "quill.png"},
                    {3712, "obsidian_shard.png"},
                    {3713, "gold_scrap.png"},
                    {3714, "ore_scrap.png"}}));
  t.push_back(make("moonshadow_glen", 3720, none, 3721, {3730, 3731, 3732, 3733, 3734}, {}, {}, {},
                   {{3720, "dark_grass.png"},
                    {3721, "tree_wall_c.png"},
                    {3730, "fern.png"},
                    {3731, "flower_blue.png"},
                    {3732, "glow_mushroom.png"},
                    {3733, "moss_patch.png"},
                    {3734, "sapling.png"}}));
  t.push_back(make("gearhall_depths", 3740, none, 3741, {3750, 3751, 3752, 3753}, {3758}, {}, {},
                   {{3740, "flagstone.png"},
                    {3741, "citadel_wall_c.png"},
                    {3750, "chain.png"},
                    {3751, "rune_stone.png"},
                    {3752, "gold_scrap.png"},
                    {3753, "candelabra.png"},
                    {3758, "iron_spike.png"}}));
  t.push_back(make("thornwild_glade", 3760, none, 3761, {3770, 3771, 3772, 3773, 3774}, {}, {}, {},
                   {{3760, "grass.png"},
                    {3761, "tree_wall_c.png"},
                    {3770, "fern.png"},
                    {3771, "flower_blue.png"},
                    {3772, "flower_pink.png"},
                    {3773, "moss_patch.png"},
                    {3774, "thorny_sapling.png"}}));
  t.push_back(make("coilvine_jungle", 3780, none, 3781, {3790, 3791, 3792, 3793, 3794}, {}, {}, {},
                   {{3780, "grass.png"},
                    {3781, "tree_wall_c.png"},
                    {3790, "fallen_leaves.png"},
                    {3791, "fern.png"},
                    {3792, "moss_patch.png"},
                    {3793, "mushroom_red.png"},
                    {3794, "sapling.png"}}));
  t.push_back(make("quillperch_crater", 3800, none, 3801, {3810, 3811, 3812}, {3818, 3819}, {}, {},
                   {{3800, "scorched_earth.png"},
                    {3801, "scale_wall_c.png"},
                    {3810, "ash_pile.png"},
                    {3811, "quill.png"},
                    {3812, "gold_scrap.png"},
                    {3818, "dragon_skull.png"},
                    {3819, "ribcage.png"}}));
  // The only theme with ground and overlay additions, hence the only one where
  // hasBaseGroundAdditions is true. 3830 and 3831 end up in the blocking set, 3833 and 3834 in the
  // walk set beside the ordinary decor 3832. Two images are borrowed from the north-sea folder by
  // giving their full path.
  t.push_back(make("hadal_trench", 3820, none, 3821, {3832}, {}, {3830, 3831}, {3833, 3834},
                   {{3820, "dark_sand.png"},
                    {3821, "boulder_wall_c.png"},
                    {3830, "anemone.png"},
                    {3831, "tileset/underwater/coral_rubble.png"},
                    {3832, "glow_mushroom.png"},
                    {3833, "moss_patch.png"},
                    {3834, "tileset/underwater/seaweed_kelp.png"}}));
  t.push_back(make("starlit_sanctum", 3840, none, 3841, {3850, 3851, 3852, 3853}, {}, {}, {},
                   {{3840, "crystal_floor.png"},
                    {3841, "crystal_wall_c.png"},
                    {3850, "crystal_cyan.png"},
                    {3851, "crystal_pink.png"},
                    {3852, "geode.png"},
                    {3853, "ice_shard.png"}}));
  t.push_back(make("gilded_throne_vault", 3860, none, 3861, {3870, 3871, 3872, 3873}, {3878}, {}, {},
                   {{3860, "flagstone.png"},
                    {3861, "citadel_wall_c.png"},
                    {3870, "banner.png"},
                    {3871, "candelabra.png"},
                    {3872, "gold_scrap.png"},
                    {3873, "rune_stone.png"},
                    {3878, "iron_spike.png"}}));
  t.push_back(make("voidglass_chasm", 3880, none, 3881, {3890, 3891, 3892, 3893, 3894}, {}, {}, {},
                   {{3880, "rift_floor.png"},
                    {3881, "void_wall_c.png"},
                    {3890, "pebbles.png"},
                    {3891, "obsidian_shard.png"},
                    {3892, "geode.png"},
                    {3893, "quill.png"},
                    {3894, "crystal_violet.png"}}));
  t.push_back(make("egyptian_ruins", 3895, none, 3896, {3897, 3898}, {3899}, {}, {},
                   {{3895, "sandstone.png"},
                    {3896, "sandstone_wall_c.png"},
                    {3897, "hieroglyph.png"},
                    {3898, "gold_scrap.png"},
                    {3899, "obelisk.png"}}));
  // wart.png is listed under two gids, 6521 as alternative floor and 6533 as decor, which lets
  // isWalkableDecor tell the two uses apart. The occultist theme does the same with ossuary.png.
  t.push_back(make("warped_forest", 6520, 6521, 6522, {6530, 6531, 6532, 6533}, {6538}, {}, {},
                   {{6520, "nylium.png"},
                    {6521, "wart.png"},
                    {6522, "fungus_wall_c.png"},
                    {6530, "twisting_vines.png"},
                    {6531, "warped_fungus.png"},
                    {6532, "shroomlight.png"},
                    {6533, "wart.png"},
                    {6538, "warped_stem.png"}}));
  t.push_back(make("occultist", 6660, 6661, 6662, {6670, 6671, 6672, 6673}, {6678}, {}, {},
                   {{6660, "ashen_marble.png"},
                    {6661, "ossuary.png"},
                    {6662, "ornament_wall_c.png"},
                    {6670, "ritual_drapery.png"},
                    {6671, "bone_filigree.png"},
                    {6672, "purple_candle.png"},
                    {6673, "ossuary.png"},
                    {6678, "bone_pillar.png"}}));
  return t;
}

// Built once and then shared by reference. The first two rows are the floor and wall gids that
// NorthSeaTiles declares as 3200 and 3201, so a change there has to be made here too.
const Assets& northSeaAssets() {
  static const Assets assets = [] {
    Assets a = {{3200, "beach_sand.png"},       {3201, "boulder_wall_c.png"}, {3210, "seaweed_kelp.png"},
                {3211, "seaweed_kelp_2.png"},   {3212, "seaweed_wavy.png"},   {3213, "seaweed_cluster.png"},
                {3214, "sea_grass.png"},        {3215, "anemone.png"},        {3220, "coral_fan.png"},
                {3221, "coral_fan_purple.png"}, {3222, "coral_brain.png"},    {3223, "coral_staghorn.png"},
                {3224, "coral_tube.png"},       {3225, "coral_table.png"},    {3226, "coral_pillar.png"},
                {3227, "coral_rubble.png"}};
    // The folder is added to each name without a slash test, so 3200 becomes
    // tileset/underwater/beach_sand.png; entries above must be bare file names.
    for (auto& [gid, file] : a) file = "tileset/underwater/" + file;
    return a;
  }();
  return assets;
}

// Together with the blocking list below, this splits the north-sea decor gids 3210 to 3215 and
// 3220 to 3227 with no overlap. The split does not follow the numbers: 3224 and 3227 are walkable
// among blocking corals.
constexpr std::int32_t kNorthSeaWalkableDecor[] = {3210, 3211, 3212, 3213, 3214, 3215, 3224, 3227};
constexpr std::int32_t kNorthSeaBlockingCorals[] = {3220, 3221, 3222, 3223, 3225, 3226};

// walkableDecor is narrower than walk: it leaves out the floors and the north-sea decor, so a gid
// can be in walk without being in walkableDecor.
struct DerivedSets {
  std::unordered_set<std::int32_t> walk;
  std::unordered_set<std::int32_t> blocking;
  std::unordered_set<std::int32_t> walkableDecor;
};

// The sets are filled on the first call and never change afterwards, so later lookups cost one
// hash probe instead of a scan over the themes. Calling themes() inside the initializer guarantees
// that the tables exist by then.
const DerivedSets& derivedSets() {
  static const DerivedSets sets = [] {
    DerivedSets s;
    // 130 and 131: the ground and ground decor of the generator's default palette.
    s.walk.insert({130, 131, NorthSeaTiles::floorGid});
    s.walk.insert(std::begin(kNorthSeaWalkableDecor), std::end(kNorthSeaWalkableDecor));
    s.blocking.insert(std::begin(kNorthSeaBlockingCorals), std::end(kNorthSeaBlockingCorals));
    for (const BiomeTileTheme& t : BiomeTiles::themes()) {
      s.walk.insert(t.floorGid);
      // Dereferencing needs this test, because most themes have no alternative floor.
      if (t.altFloorGid) s.walk.insert(*t.altFloorGid);
      s.walk.insert(t.walkableDecor.begin(), t.walkableDecor.end());
      s.walk.insert(t.overlayAdditions.begin(), t.overlayAdditions.end());
      s.blocking.insert(t.blockingDecor.begin(), t.blockingDecor.end());
      // Ground additions block just like blocking decor, so 3830 of hadal_trench is found here and
      // not in walk.
      s.blocking.insert(t.groundAdditions.begin(), t.groundAdditions.end());
      // The same gids also went into walk above; this second copy exists so that isWalkableDecor
      // can answer without counting floors.
      s.walkableDecor.insert(t.walkableDecor.begin(), t.walkableDecor.end());
      s.walkableDecor.insert(t.overlayAdditions.begin(), t.overlayAdditions.end());
    }
    return s;
  }();
  return sets;
}

}  // namespace

// Never empty: graveyard gives its four blocking gids 3440 to 3443, while snow has none and gives
// just its wall 3511. The caller gets its own copy.
std::vector<std::int32_t> BiomeTileTheme::forestTreeTiles() const {
  return blockingDecor.empty() ? std::vector<std::int32_t>{wallGid} : blockingDecor;
}

// The vector is const and lives until the program ends, which is what keeps the pointers handed
// out by theme() valid.
const std::vector<BiomeTileTheme>& BiomeTiles::themes() {
  static const std::vector<BiomeTileTheme> themes = buildThemes();
  return themes;
}

// A linear scan with an exact, case-sensitive match. The result points into the shared table, so
// the caller must not delete it and must test for null before use.
const BiomeTileTheme* BiomeTiles::theme(std::optional<std::string_view> id) {
  if (!id) return nullptr;
  const auto& all = themes();
  const auto it = std::find_if(all.begin(), all.end(), [&](const BiomeTileTheme& t) { return t.id == *id; });
  return it == all.end() ? nullptr : &*it;
}

// False for north-sea decor such as 3210, although isProceduralWalkGid is true for it.
bool BiomeTiles::isWalkableDecor(std::int32_t gid) {
  return derivedSets().walkableDecor.contains(gid);
}

// Builds a new list on every call, so a caller that needs it often should keep the result. The
// north-sea images are not included and come from NorthSeaTiles::assetPaths.
std::vector<std::pair<std::int32_t, std::string>> BiomeTiles::allAssetPaths() {
  std::vector<std::pair<std::int32_t, std::string>> out;
  for (const BiomeTileTheme& t : themes()) out.insert(out.end(), t.assets.begin(), t.assets.end());
  return out;
}

const std::vector<std::pair<std::int32_t, std::string>>& NorthSeaTiles::assetPaths() {
  return northSeaAssets();
}

// Returns a fresh copy of the constant array, in its order.
std::vector<std::int32_t> NorthSeaTiles::walkableDecor() {
  return {std::begin(kNorthSeaWalkableDecor), std::end(kNorthSeaWalkableDecor)};
}

// Covers theme floors, alternative floors, walkable decor and overlay additions, plus the
// north-sea and default palette ground. False for a wall gid or an unknown one, so false alone
// does not mean that the tile blocks.
bool isProceduralWalkGid(std::int32_t gid) {
  return derivedSets().walk.contains(gid);
}

// Wall gids are not in this set: for snow, 3511 gives false here and in isProceduralWalkGid alike,
// so walls have to be recognised by other means.
bool isProceduralBlockingDecorGid(std::int32_t gid) {
  return derivedSets().blocking.contains(gid);
}

}  // namespace quill::sim
