/*
 * Picks the light mood of a floor from constant tables and answers which map tiles glow there.
 * forFloor() settles on one mood, whose id then keys glows() and wanderer(), so the tables are
 * joined by name alone. TileGlowLookup::forFloor() folds the glows shared by the floors and the
 * mood's own into an array indexed by gid, and at() asks the floor's special areas before that
 * array. The tables are constant and the shared list is built once and kept, so the pointers into
 * them stay good. hueShiftArgb() stands apart and turns a colour round the hue circle.
 */
#include "components/game/lighting/light_moods.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dungeon/outdoor_tiles.h"

namespace quill::client {
namespace {

// id, title, particle, its colour, density, scale, wind, cap; pulse, its
// colour and strength; halo colour and strength; ambient colour and
// strength; sheds source sparks, their colour; keeps particles; bright ground.
constexpr std::array<BiomeLightMood, 40> kMoods{{
    {"surface", "Open sky", MoodParticle::firefly, 0xFFB8D860, 0.8, 1, 0, -1, MoodPulse::breathe, 0xFF203050, 0.08,
     0xFFFFD9A0, 1.1, 0xFF203050, 0, true, 0xFFFFB060, false, false},
    {"cavern", "Cavern", MoodParticle::spore, 0xFF9AB8A0, 2, 1, 0, -1, MoodPulse::breathe, 0xFF000000, 0.12, 0xFFFFC478,
     1.2, 0xFF203028, 0.06, true, 0xFFFFB060, false, false},
    {"niflheim_frost", "Niflheim frost", MoodParticle::flake, 0xFFF4FAFF, 30, 2.2, 26, 90, MoodPulse::frost, 0xFF8CBCFF,
     1, 0xFFD0E8FF, 1.3, 0xFF405068, 0.12, false, 0xFFFFB060, true, true},
    {"kemet_sands", "Kemet sands", MoodParticle::dust, 0xFFFFE0A0, 5, 2.2, 0, 28, MoodPulse::scorch, 0xFFFFB45C, 1,
     0xFFFFD090, 1.2, 0xFF5A4020, 0.03, true, 0xFFFFB060, true, true},
    {"quillmoor", "The Quillmoor", MoodParticle::quill, 0xFFFF9A40, 5, 1, 0, -1, MoodPulse::heat, 0xFF5A1E08, 0.2,
     0xFFFFB070, 1.3, 0xFF3A1A0A, 0.08, true, 0xFFFFB060, false, false},
    {"undercroft", "Undercroft", MoodParticle::spore, 0xFF8ADB6A, 7, 1, 0, -1, MoodPulse::breathe, 0xFF2C4A24, 0.22,
     0xFFFFC890, 1.25, 0xFF1E3020, 0.07, true, 0xFFFFB060, false, false},
    {"vozavuzovo", "Vozavuzovo", MoodParticle::spore, 0xFF80FFA0, 2.5, 1, 0, -1, MoodPulse::dread, 0xFF04140F, 0.35,
     0xFF80E8E0, 1.15, 0xFF0C2420, 0.05, true, 0xFF90FFC0, true, false},
    {"occultist", "Occultist", MoodParticle::voidMote, 0xFF300818, 5, 1, 0, -1, MoodPulse::dread, 0xFF180008, 0.7,
     0xFFFF3060, 0.9, 0xFF200810, 0.04, true, 0xFFFF3060, false, false},
    {"warped_forest", "Warped forest", MoodParticle::spore, 0xFFFF60E0, 5, 1, 0, -1, MoodPulse::dread, 0xFF200828, 0.4,
     0xFFFF80F0, 1.3, 0xFF281030, 0.07, false, 0xFFFFB060, false, false},
    {"egyptian_ruins", "Egyptian ruins", MoodParticle::dust, 0xFFE0C080, 4, 1, 0, -1, MoodPulse::breathe, 0xFF302010,
     0.12, 0xFFFFD890, 1.2, 0xFF403018, 0.08, true, 0xFFFFB060, false, false},
    {"voidglass_chasm", "Voidglass chasm", MoodParticle::voidMote, 0xFF200838, 6, 1, 0, -1, MoodPulse::dread,
     0xFF080010, 0.8, 0xFF8040FF, 0.8, 0xFF100820, 0.05, false, 0xFFFFB060, false, false},
    {"gilded_throne_vault", "Gilded throne vault", MoodParticle::dust, 0xFFFFE080, 6, 1, 0, -1, MoodPulse::twinkle,
     0xFFFFF0B0, 0.35, 0xFFFFE090, 1.5, 0xFF403010, 0.1, true, 0xFFFFE080, false, false},
    {"starlit_sanctum", "Starlit sanctum", MoodParticle::glint, 0xFFFFFFFF, 10, 1, 0, -1, MoodPulse::twinkle,
     0xFFFFFFFF, 0.7, 0xFFD0D8FF, 1.6, 0xFF283060, 0.12, false, 0xFFFFB060, false, false},
    {"hadal_trench", "Hadal trench", MoodParticle::bubble, 0xFFA0E8FF, 3.5, 1, 0, -1, MoodPulse::caustic, 0xFF2060A0,
     0.3, 0xFF60C0FF, 1.4, 0xFF082840, 0.07, false, 0xFFFFB060, false, false},
    {"quillperch_crater", "Quillperch crater", MoodParticle::quill, 0xFFFF5020, 9, 1, 0, -1, MoodPulse::heat,
     0xFFFF4000, 0.5, 0xFFFF7040, 1.5, 0xFF501808, 0.1, true, 0xFFFF6030, false, false},
    {"coilvine_jungle", "Coilvine jungle", MoodParticle::firefly, 0xFF80FF60, 7, 1, 0, -1, MoodPulse::breathe,
     0xFF0C2808, 0.3, 0xFFA0FF80, 1.2, 0xFF0C2808, 0.07, false, 0xFFFFB060, false, false},
    {"thornwild_glade", "Thornwild glade", MoodParticle::spore, 0xFFC0FF70, 4, 1, 0, -1, MoodPulse::breathe, 0xFF183008,
     0.18, 0xFFC8FF90, 1.2, 0xFF183010, 0.08, false, 0xFFFFB060, false, false},
    {"gearhall_depths", "Gearhall depths", MoodParticle::spark, 0xFFFFD080, 7, 1, 0, -1, MoodPulse::lightning,
     0xFFFFE0A0, 0.3, 0xFFFFC060, 1, 0xFF302008, 0.06, true, 0xFFFFD080, false, false},
    {"moonshadow_glen", "Moonshadow glen", MoodParticle::firefly, 0xFFB0C0FF, 4, 1, 0, -1, MoodPulse::twinkle,
     0xFFE0E8FF, 0.3, 0xFFC0C8FF, 1.4, 0xFF182848, 0.1, false, 0xFFFFB060, false, false},
    {"sunforge_caldera", "Sunforge caldera", MoodParticle::quill, 0xFFFFC040, 8, 1, 0, -1, MoodPulse::heat, 0xFFFF8000,
     0.7, 0xFFFFD060, 1.7, 0xFF603008, 0.12, true, 0xFFFFC040, false, false},
    {"thunderhead_cliffs", "Thunderhead cliffs", MoodParticle::spark, 0xFFC0E0FF, 4, 1, 0, -1, MoodPulse::lightning,
     0xFFE8F0FF, 0.8, 0xFFC8E0FF, 1.2, 0xFF283848, 0.1, false, 0xFFFFB060, false, false},
    {"scalefen_bog", "Scalefen bog", MoodParticle::spore, 0xFF90FF60, 6, 1, 0, -1, MoodPulse::breathe, 0xFF102008, 0.25,
     0xFFA0FF80, 1.1, 0xFF182810, 0.06, false, 0xFFFFB060, false, false},
    {"petalsfall_shrine", "Petalsfall shrine", MoodParticle::petal, 0xFFFFB0D0, 6, 1, 0, -1, MoodPulse::breathe,
     0xFF301828, 0.12, 0xFFFFD0E0, 1.3, 0xFF382030, 0.08, false, 0xFFFFB060, false, false},
    {"rustroot_mines", "Rustroot mines", MoodParticle::dust, 0xFFC08040, 4, 1, 0, -1, MoodPulse::breathe, 0xFF201008,
     0.15, 0xFFFFB070, 1, 0xFF302010, 0.05, true, 0xFFFFB060, false, false},
    {"whispering_pines", "Whispering pines", MoodParticle::firefly, 0xFFC8FF90, 3, 1, 0, -1, MoodPulse::breathe,
     0xFF082010, 0.2, 0xFFD0FFC0, 1.2, 0xFF102818, 0.07, false, 0xFFFFB060, false, false},
    {"cave", "Cave", MoodParticle::spore, 0xFF9AB8A0, 2, 1, 0, -1, MoodPulse::breathe, 0xFF000000, 0.12, 0xFFFFC478,
     1.2, 0xFF203028, 0.06, true, 0xFFFFB060, false, false},
    {"underworld_necromancer", "Necromancer underworld", MoodParticle::voidMote, 0xFF301040, 4, 1, 0, -1,
     MoodPulse::dread, 0xFF180028, 0.6, 0xFFA060FF, 0.9, 0xFF180828, 0.04, false, 0xFFFFB060, false, false},
    {"snow", "Snow", MoodParticle::flake, 0xFFF0F8FF, 9, 1, 0, -1, MoodPulse::breathe, 0xFF304060, 0.1, 0xFFD0E8FF, 1.3,
     0xFF405068, 0.12, true, 0xFFFFB060, false, true},
    {"lava", "Lava", MoodParticle::quill, 0xFFFF7020, 10, 1, 0, -1, MoodPulse::heat, 0xFFFF3000, 0.6, 0xFFFF6020, 1.5,
     0xFF501808, 0.1, true, 0xFFFF8030, false, false},
    {"ice", "Ice", MoodParticle::glint, 0xFFE0F8FF, 6, 1, 0, -1, MoodPulse::twinkle, 0xFFFFFFFF, 0.4, 0xFFA0E0FF, 1.5,
     0xFF305878, 0.12, false, 0xFFFFB060, false, true},
    {"graveyard", "Graveyard", MoodParticle::spore, 0xFF80FFA0, 3, 1, 0, -1, MoodPulse::dread, 0xFF081810, 0.25,
     0xFF90FFB0, 1.1, 0xFF102018, 0.05, false, 0xFFFFB060, false, false},
    {"elvish_forest", "Elvish forest", MoodParticle::firefly, 0xFFA0FFB0, 5, 1, 0, -1, MoodPulse::breathe, 0xFF104020,
     0.15, 0xFFC0FFC8, 1.3, 0xFF184028, 0.08, false, 0xFFFFB060, false, false},
    {"dragon_wasteland", "Dragon wasteland", MoodParticle::quill, 0xFFFF9030, 6, 1, 0, -1, MoodPulse::heat, 0xFFFF6020,
     0.4, 0xFFFF9050, 1.4, 0xFF402010, 0.08, true, 0xFFFFB060, false, false},
    {"dark_citadel", "Dark citadel", MoodParticle::quill, 0xFFFF4020, 2.5, 1, 0, -1, MoodPulse::dread, 0xFF200008, 0.3,
     0xFFFF6040, 0.9, 0xFF200810, 0.04, true, 0xFFFF5030, false, false},
    {"crystal", "Crystal caverns", MoodParticle::glint, 0xFFB0F0FF, 7, 1, 0, -1, MoodPulse::twinkle, 0xFFE0C0FF, 0.6,
     0xFFC8B0FF, 1.6, 0xFF305070, 0.12, false, 0xFFFFB060, false, false},
    {"infected_lair", "Infected lair", MoodParticle::spore, 0xFF7EE860, 3.5, 1, 0, -1, MoodPulse::breathe, 0xFF0C2A08,
     0.18, 0xFFD8F0A0, 1.25, 0xFF1C4018, 0.08, true, 0xFFB0FF80, true, false},
    {"underwater", "Sea floor", MoodParticle::bubble, 0xFFBFF4FF, 2.5, 1, 0, -1, MoodPulse::caustic, 0xFF9AE8FF, 0.35,
     0xFF80E0FF, 1.3, 0xFF104060, 0.06, false, 0xFFFFB060, false, false},
    {"night_reign", "Night Reign", MoodParticle::voidMote, 0xFF301848, 3, 1, 0, -1, MoodPulse::dread, 0xFF100018, 0.5,
     0xFFB090FF, 0.8, 0xFF100018, 0, false, 0xFFFFB060, false, false},
    {"rain", "Rain", MoodParticle::rain, 0xFFA8C0EC, 340, 1, 70, 300, MoodPulse::none, 0xFF3C5288, 1, 0xFFFFFFFF, 1,
     0xFF000000, 0, false, 0xFFFFB060, true, false},
    {"snowstorm", "Snowstorm", MoodParticle::flake, 0xFFF4FAFF, 150, 2.2, 95, 260, MoodPulse::none, 0xFFB8D4F4, 1,
     0xFFD0E8FF, 1, 0xFF000000, 0, false, 0xFFFFB060, true, false},
}};

// The biome ids that name their own mood, in the table's order of lookup.
constexpr std::array<std::string_view, 29> kBiomeMoods{"crystal",
                                                       "dark_citadel",
                                                       "dragon_wasteland",
                                                       "elvish_forest",
                                                       "graveyard",
                                                       "ice",
                                                       "lava",
                                                       "snow",
                                                       "underworld_necromancer",
                                                       "cave",
                                                       "whispering_pines",
                                                       "rustroot_mines",
                                                       "petalsfall_shrine",
                                                       "scalefen_bog",
                                                       "thunderhead_cliffs",
                                                       "sunforge_caldera",
                                                       "moonshadow_glen",
                                                       "gearhall_depths",
                                                       "thornwild_glade",
                                                       "coilvine_jungle",
                                                       "quillperch_crater",
                                                       "hadal_trench",
                                                       "starlit_sanctum",
                                                       "gilded_throne_vault",
                                                       "voidglass_chasm",
                                                       "egyptian_ruins",
                                                       "warped_forest",
                                                       "occultist",
                                                       "vozavuzovo"};

// A run of floor ids with one mood. Both ends belong to the run and `first` must be the smaller
// number, so a run below zero is written -103 to -101; the other way round it would match no
// floor.
struct StaticFloorMood {
  std::int64_t first;
  std::int64_t last;
  std::string_view mood;
};
// The runs do not overlap, so their order has no effect; if two did, the earlier would win in
// byStaticFloor(). Floors -1 and -2 share a mood here and differ only in the areas glowAreasOf()
// gives them.
constexpr std::array<StaticFloorMood, 10> kStaticFloors{{
    {-1, -1, "undercroft"},
    {-2, -2, "undercroft"},
    {-4, -3, "undercroft"},
    {-5, -5, "quillmoor"},
    {200, 201, "kemet_sands"},
    {-103, -101, "egyptian_ruins"},
    {300, 302, "niflheim_frost"},
    {-203, -201, "ice"},
    {400, 405, "graveyard"},
    {-305, -301, "underworld_necromancer"},
}};

// In these lists {3301, {0xFFD1FF47u, 2.5, 0}} makes gid 3301 glow 2.5 tiles far without flicker.
// A gid should stand once in a list: of two entries the dense table of TileGlowLookup would keep
// the last, while the search through an area's list stops at the first.
constexpr GidGlow kCrystalGlows[] = {{3301, {0xFFD1FF47u, 2.5, 0}}, {3310, {0xFFFF4775u, 2, 0}}, {3311, {0xFFFF5E47u, 1.4, 0}}, {3303, {0xFFFFA347u, 2.5, 0}}, {3302, {0xFFFFE847u, 2.5, 0}}};
constexpr GidGlow kDarkCitadelGlows[] = {{3341, {0xFF47F7FFu, 3, 1}}, {3342, {0xFF47FFC2u, 1.2, 0}}, {3340, {0xFF47FF7Du, 1.4, 0.2}}, {3350, {0xFF57FF47u, 1.6, 0}}, {3343, {0xFF47B3FFu, 1.8, 0.4}}};
constexpr GidGlow kDragonWastelandGlows[] = {{3380, {0xFF476FFFu, 2, 0.2}}, {3361, {0xFF5747FFu, 1.2, 0.3}}, {3370, {0xFF47FFB3u, 2.5, 0.8}}, {3372, {0xFF47FFEAu, 1.5, 0.3}}, {3371, {0xFF47DDFFu, 1.2, 0}}, {3381, {0xFF47A6FFu, 1.8, 0}}};
constexpr GidGlow kElvishForestGlows[] = {{3405, {0xFFFF4788u, 2, 0}}, {3400, {0xFFFF475Au, 1.2, 0}}, {3403, {0xFFFF6347u, 1.2, 0}}, {3406, {0xFFBF47FFu, 1.4, 0}}, {3401, {0xFFED47FFu, 1.5, 0}}, {3402, {0xFFFF47E3u, 1.5, 0}}, {3404, {0xFFFF47B6u, 1.5, 0.2}}};
constexpr GidGlow kGraveyardGlows[] = {{3430, {0xFFFF4788u, 1.2, 0.3}}, {3431, {0xFFFF4751u, 1.2, 0.3}}, {3442, {0xFFFF7547u, 1.8, 0.5}}, {3440, {0xFFD147FFu, 1.2, 0}}, {3441, {0xFFFF47F6u, 1.8, 0.2}}, {3443, {0xFFFF47BFu, 1.4, 0}}};
constexpr GidGlow kIceGlows[] = {{3462, {0xFFFFBF47u, 1.4, 0}}, {3460, {0xFFF2FF47u, 1.5, 0}}, {3461, {0xFFFF4769u, 3, 0}}, {3470, {0xFFFF7347u, 2, 0}}};
constexpr GidGlow kLavaGlows[] = {{3481, {0xFF4791FFu, 1.2, 0.4}}, {3500, {0xFF474CFFu, 4, 1}}, {3490, {0xFF47FF9Eu, 2.5, 0.8}}, {3491, {0xFF47FFE3u, 1.4, 0}}, {3492, {0xFF47D6FFu, 1.2, 0}}};
constexpr GidGlow kSnowGlows[] = {{3521, {0xFFFF7147u, 1.8, 0}}, {3520, {0xFFFFB647u, 1, 0}}, {3524, {0xFFFFFA47u, 1.5, 0}}, {3523, {0xFFBFFF47u, 1.2, 0}}, {3522, {0xFFFF4763u, 1.4, 0}}};
constexpr GidGlow kUnderworldNecromancerGlows[] = {{3560, {0xFF51FF47u, 1.8, 0.2}}, {3552, {0xFF47FF75u, 1.8, 0.3}}, {3551, {0xFFFFD147u, 3, 1}}, {3561, {0xFFF6FF47u, 1.6, 0.4}}, {3553, {0xFFBFFF47u, 1.2, 0.2}}, {3550, {0xFF88FF47u, 1.5, 0}}};
constexpr GidGlow kCaveGlows[] = {{3581, {0xFFFF7547u, 1.8, 0}}, {3572, {0xFFD147FFu, 1.2, 0}}, {3571, {0xFFFF47F6u, 1, 0}}, {3580, {0xFFFF47BFu, 3, 0}}, {3590, {0xFFFF4788u, 1.6, 0}}, {3591, {0xFFFF4751u, 1.6, 0}}};
constexpr GidGlow kWhisperingPinesGlows[] = {{3610, {0xFFB247FFu, 1, 0}}, {3612, {0xFFF747FFu, 1, 0}}, {3611, {0xFFFF47C2u, 1.5, 0}}, {3614, {0xFFFF477Du, 1.4, 0}}, {3613, {0xFFFF5747u, 2, 0}}};
constexpr GidGlow kRustrootMinesGlows[] = {{3638, {0xFF47A3FFu, 1.6, 0}}, {3632, {0xFF475EFFu, 1.2, 0}}, {3633, {0xFF7547FFu, 1.2, 0.8}}, {3631, {0xFF47FFD1u, 2, 0.4}}, {3630, {0xFF47E8FFu, 1, 0}}};
constexpr GidGlow kPetalsfallShrineGlows[] = {{3653, {0xFF47F0FFu, 1.8, 0}}, {3650, {0xFF94FF47u, 1.2, 0}}, {3652, {0xFF4FFF47u, 1.4, 0.2}}, {3651, {0xFF47FF85u, 2.5, 1}}, {3654, {0xFF47FFC9u, 3.5, 0.8}}};
constexpr GidGlow kScalefenBogGlows[] = {{3671, {0xFFFF47F7u, 1.2, 0.2}}, {3672, {0xFFFF47B2u, 2.2, 0.3}}, {3670, {0xFF4757FFu, 1.2, 0}}, {3673, {0xFF7D47FFu, 1.2, 0.2}}, {3678, {0xFFC247FFu, 1.6, 0.4}}};
constexpr GidGlow kThunderheadCliffsGlows[] = {{3692, {0xFFD1FF47u, 1.2, 0}}, {3694, {0xFFFF4775u, 3, 1}}, {3690, {0xFFFF5E47u, 1, 0}}, {3693, {0xFFFFA347u, 1.4, 0}}, {3691, {0xFFFFE847u, 1.8, 0.8}}};
constexpr GidGlow kSunforgeCalderaGlows[] = {{3710, {0xFF47ACFFu, 1.2, 0.4}}, {3712, {0xFF4767FFu, 1.4, 0}}, {3714, {0xFF6D47FFu, 1.2, 0}}, {3711, {0xFF47FFC9u, 3, 0.8}}, {3713, {0xFF47F0FFu, 1.5, 0}}};
constexpr GidGlow kMoonshadowGlenGlows[] = {{3730, {0xFFF7FF47u, 1, 0}}, {3732, {0xFFB3FF47u, 3, 0}}, {3731, {0xFFFF4757u, 1.5, 0}}, {3734, {0xFFFF7D47u, 1.4, 0}}, {3733, {0xFFFFC247u, 1.2, 0}}};
constexpr GidGlow kGearhallDepthsGlows[] = {{3758, {0xFF4791FFu, 1.6, 0}}, {3750, {0xFF474CFFu, 1.2, 0}}, {3753, {0xFF8847FFu, 3.5, 0.9}}, {3752, {0xFF47FFE3u, 1.2, 0}}, {3751, {0xFF47D6FFu, 1.8, 0.3}}};
constexpr GidGlow kThornwildGladeGlows[] = {{3773, {0xFFFF47A3u, 1, 0}}, {3770, {0xFF4747FFu, 1.2, 0}}, {3774, {0xFF8C47FFu, 1.4, 0}}, {3771, {0xFFD147FFu, 1.5, 0}}, {3772, {0xFFFF47E8u, 1.5, 0}}};
constexpr GidGlow kCoilvineJungleGlows[] = {{3790, {0xFFFF47D1u, 1, 0}}, {3791, {0xFFFF478Cu, 1.2, 0}}, {3792, {0xFF5E47FFu, 1.2, 0}}, {3794, {0xFFA347FFu, 1.4, 0}}, {3793, {0xFFE847FFu, 1.8, 0.2}}};
constexpr GidGlow kQuillperchCraterGlows[] = {{3810, {0xFF4791FFu, 1.2, 0.4}}, {3818, {0xFF474CFFu, 2, 0.2}}, {3811, {0xFF47FF9Eu, 3, 0.9}}, {3819, {0xFF47FFE3u, 1.8, 0}}, {3812, {0xFF47D6FFu, 1.2, 0}}};
constexpr GidGlow kHadalTrenchGlows[] = {{3833, {0xFFFF9647u, 1.2, 0}}, {3834, {0xFFFFDB47u, 1.2, 0}}, {3832, {0xFFDEFF47u, 3, 0}}, {3831, {0xFFFF4782u, 1.4, 0}}, {3830, {0xFFFF5147u, 2.2, 0.2}}};
constexpr GidGlow kStarlitSanctumGlows[] = {{3850, {0xFFF3FF47u, 2.5, 0}}, {3853, {0xFFA6FF47u, 1.5, 0}}, {3852, {0xFFFF7247u, 2.5, 0}}, {3851, {0xFFFFBF47u, 2.5, 0}}};
constexpr GidGlow kGildedThroneVaultGlows[] = {{3878, {0xFF4785FFu, 1.6, 0}}, {3870, {0xFF4F47FFu, 1.4, 0.2}}, {3871, {0xFF9447FFu, 3.5, 0.8}}, {3872, {0xFF47FFF0u, 1.8, 0}}, {3873, {0xFF47C9FFu, 1.8, 0.2}}};
constexpr GidGlow kVoidglassChasmGlows[] = {{3890, {0xFF7DFF47u, 1, 0}}, {3892, {0xFF47FF57u, 2.2, 0}}, {3894, {0xFFFFB247u, 3, 0}}, {3891, {0xFFFFF747u, 1.4, 0}}, {3893, {0xFFC2FF47u, 1.8, 0.6}}};
constexpr GidGlow kEgyptianRuinsGlows[] = {{3899, {0xFF47DDFFu, 3.5, 0.2}}, {3898, {0xFF4791FFu, 1.2, 0}}, {3897, {0xFF4A47FFu, 1.8, 0.1}}};
constexpr GidGlow kWarpedForestGlows[] = {{6538, {0xFFBAFF47u, 1.6, 0}}, {6530, {0xFF75FF47u, 1, 0}}, {6531, {0xFF47FF5Eu, 1.8, 0}}, {6533, {0xFF47FFA3u, 1.2, 0}}, {6532, {0xFFFFFF47u, 4, 0.3}}};
constexpr GidGlow kOccultistGlows[] = {{6672, {0xFF47FFC2u, 3, 1}}, {6673, {0xFF47F7FFu, 1.4, 0.2}}, {6670, {0xFF47B3FFu, 1.5, 0.3}}, {6671, {0xFF57FF47u, 1, 0.2}}, {6678, {0xFF47FF7Du, 1.8, 0.2}}};
// Left out of the shared glows by biomeDecorGlows(), so gid 13058 is lit only where this mood's
// own list is handed to the lookup.
constexpr GidGlow kVozavuzovoGlows[] = {{13058, {0xFF70FFB0u, 1.6, 0}}};
// Gids 3580 and 3581 are in kCaveGlows too, with other colours. The mood's own list is written
// into the lookup after the shared one, so under this mood 3580 glows 0xFF90F070 and elsewhere
// 0xFFFF47BF.
constexpr GidGlow kInfectedLairGlows[] = {{3580, {0xFF90F070u, 3, 0}}, {3581, {0xFF80FF90u, 1.8, 0}}};
// The tiles each mood lights (gid: colour, reach in tiles, flicker).
struct MoodGlows { std::string_view mood; std::span<const GidGlow> glows; };
// Joined to kMoods by the id. A mood with no row here, such as "surface" or "rain", simply has no
// glows of its own. A misspelt name would not fail to compile; its list would just never be found.
constexpr MoodGlows kMoodGlows[] = {
    {"crystal", kCrystalGlows},
    {"dark_citadel", kDarkCitadelGlows},
    {"dragon_wasteland", kDragonWastelandGlows},
    {"elvish_forest", kElvishForestGlows},
    {"graveyard", kGraveyardGlows},
    {"ice", kIceGlows},
    {"lava", kLavaGlows},
    {"snow", kSnowGlows},
    {"underworld_necromancer", kUnderworldNecromancerGlows},
    {"cave", kCaveGlows},
    {"whispering_pines", kWhisperingPinesGlows},
    {"rustroot_mines", kRustrootMinesGlows},
    {"petalsfall_shrine", kPetalsfallShrineGlows},
    {"scalefen_bog", kScalefenBogGlows},
    {"thunderhead_cliffs", kThunderheadCliffsGlows},
    {"sunforge_caldera", kSunforgeCalderaGlows},
    {"moonshadow_glen", kMoonshadowGlenGlows},
    {"gearhall_depths", kGearhallDepthsGlows},
    {"thornwild_glade", kThornwildGladeGlows},
    {"coilvine_jungle", kCoilvineJungleGlows},
    {"quillperch_crater", kQuillperchCraterGlows},
    {"hadal_trench", kHadalTrenchGlows},
    {"starlit_sanctum", kStarlitSanctumGlows},
    {"gilded_throne_vault", kGildedThroneVaultGlows},
    {"voidglass_chasm", kVoidglassChasmGlows},
    {"egyptian_ruins", kEgyptianRuinsGlows},
    {"warped_forest", kWarpedForestGlows},
    {"occultist", kOccultistGlows},
    {"vozavuzovo", kVozavuzovoGlows},
    {"infected_lair", kInfectedLairGlows},
};
// Lights every floor shares besides the biomes' decor: lamps, braziers and
// candles, the town's lanterns, the sea floor's shells and corals.
constexpr GidGlow kExtraGlows0[] = {{7445, {0xFFFFD947u, 2.5, 0}}, {7444, {0xFFFF8C47u, 1.4, 0}}, {7442, {0xFFFF479Cu, 1.8, 0.2}}, {7443, {0xFFFF474Fu, 3.5, 1}}};
// The extra lists are joined to the biomes' by biomeDecorGlows(). Gid 13739 in this one is the
// highest of the shared gids, and so sets the least size of each lookup's table: 13740 slots.
constexpr GidGlow kExtraGlows1[] = {{13337, {0xFFFFA347u, 3, 1}}, {13340, {0xFFFF7547u, 2.2, 0.8}}, {13716, {0xFFFFD147u, 2.5, 1}}, {13347, {0xFFFF47A3u, 2.5, 0.3}}, {13345, {0xFFFF47D1u, 3, 0}}, {13350, {0xFFFF47FFu, 1.8, 0.2}}, {13739, {0xFFFF4775u, 1.6, 0.4}}, {13351, {0xFFA347FFu, 2, 0}}, {13353, {0xFF6647FFu, 1.4, 0}}};
constexpr GidGlow kExtraGlows2[] = {{3210, {0xFF47FFA3u, 1.1, 0}}, {3211, {0xFF47FFC5u, 1.1, 0}}, {3212, {0xFF47FFE7u, 1.1, 0}}, {3213, {0xFF47F6FFu, 1.1, 0}}, {3214, {0xFF47D4FFu, 1.1, 0}}, {3215, {0xFF47B3FFu, 1.1, 0}}, {3220, {0xFF4791FFu, 1.4, 0}}, {3221, {0xFF476FFFu, 1.4, 0}}, {3222, {0xFF474EFFu, 1.4, 0}}, {3223, {0xFF6347FFu, 1.4, 0}}, {3224, {0xFF8547FFu, 1.4, 0}}, {3225, {0xFFA647FFu, 1.4, 0}}, {3226, {0xFFC847FFu, 1.4, 0}}, {3227, {0xFFEA47FFu, 1.1, 0}}};
// The undercroft's two walled-off lairs, lit in their own colours.
constexpr GidGlow kDragonLairGlows[] = {{3711, {0xFFA8F060u, 2.2, 0.6}}, {3712, {0xFF60E090u, 1.4, 0}}, {3713, {0xFFE8E070u, 1.2, 0}}, {3301, {0xFF70F0C8u, 1.8, 0}}, {3302, {0xFF90F0A0u, 1.5, 0}}, {3303, {0xFF80E8B0u, 1.5, 0}}, {3310, {0xFF90FFB0u, 1.8, 0}}, {3311, {0xFF60E090u, 1.4, 0}}, {3710, {0xFF50C870u, 1, 0.4}}, {3714, {0xFFB8E070u, 1.2, 0}}, {3630, {0xFF70C890u, 1, 0}}, {3631, {0xFFC0E880u, 1.4, 0}}, {3632, {0xFF88D8A0u, 1, 0}}, {3638, {0xFF68D880u, 1.4, 0}}, {3690, {0xFF80D8B0u, 1, 0}}, {3692, {0xFF90F0D0u, 1.2, 0}}, {3693, {0xFF58D078u, 1.4, 0}}, {3694, {0xFFB0FF90u, 2, 0.8}}};
// Gives the six gids of kGraveyardGlows other colours and reaches. They hold only inside the
// warren's area, which at() searches before the shared table, so a 3443 outside it keeps the
// graveyard's colour.
constexpr GidGlow kMouseWarrenGlows[] = {{3443, {0xFF6647FFu, 1.4, 0}}, {3430, {0xFF8B47FFu, 2.2, 0.3}}, {3431, {0xFFAF47FFu, 2.4, 0.3}}, {3440, {0xFFD447FFu, 1.2, 0}}, {3441, {0xFFF947FFu, 1.6, 0.2}}, {3442, {0xFFFF47E0u, 1.6, 0.5}}};
// The drifting lights of each mood that has them.
struct MoodWanderer { std::string_view mood; WanderingLight light; };
// Found by mood id like kMoodGlows, and a mood without a row has no wanderer. The last field is
// true on the four rows whose colours are nearly black, and false on the rest.
constexpr MoodWanderer kWanderers[] = {
    {"quillmoor", {2, 0xFFFF7A30u, 2.6, 4, false}},
    {"undercroft", {3, 0xFF7CE86Au, 2.4, 5, false}},
    {"occultist", {2, 0xFF0C0004u, 5, 7, true}},
    {"warped_forest", {3, 0xFFFF60E0u, 5, 5, false}},
    {"egyptian_ruins", {2, 0xFFFFE0B0u, 7, 3, false}},
    {"voidglass_chasm", {3, 0xFF060010u, 6, 9, true}},
    {"gilded_throne_vault", {2, 0xFFFFE0A0u, 6, 3, false}},
    {"starlit_sanctum", {4, 0xFFE0E8FFu, 6, 3, false}},
    {"hadal_trench", {4, 0xFF40C0FFu, 5, 4, false}},
    {"quillperch_crater", {2, 0xFFFF4010u, 6, 6, false}},
    {"coilvine_jungle", {3, 0xFF80FF80u, 4, 5, false}},
    {"thornwild_glade", {2, 0xFFC0FFA0u, 5, 4, false}},
    {"moonshadow_glen", {4, 0xFFC0D0FFu, 6, 3, false}},
    {"sunforge_caldera", {3, 0xFFFF8000u, 7, 7, false}},
    {"scalefen_bog", {3, 0xFF80FF60u, 4, 5, false}},
    {"petalsfall_shrine", {2, 0xFFFFC0E0u, 5, 4, false}},
    {"whispering_pines", {3, 0xFFC0E0A0u, 5, 4, false}},
    {"underworld_necromancer", {2, 0xFF0A0012u, 5, 6, true}},
    {"snow", {2, 0xFFD0E8FFu, 7, 3, false}},
    {"lava", {2, 0xFFFF4010u, 6, 6, false}},
    {"ice", {2, 0xFFB0E0FFu, 7, 3, false}},
    {"graveyard", {2, 0xFF60FF90u, 4, 7, false}},
    {"elvish_forest", {3, 0xFFC0FFC0u, 5, 4, false}},
    {"dragon_wasteland", {2, 0xFFFF5020u, 6, 5, false}},
    {"crystal", {3, 0xFF90C0FFu, 5, 4, false}},
    {"infected_lair", {3, 0xFF70E050u, 4, 4, false}},
    {"underwater", {3, 0xFF60E0FFu, 5, 5, false}},
    {"night_reign", {2, 0xFF08000Cu, 6, 8, true}},
};

// A plain function for the warren's entry to point at; the test itself stays in isMudTerrain(), so
// there is one place to change when a gid is added.
bool isMud(std::int32_t gid) {
  return BiomeLightMood::isMudTerrain(gid);
}

// The lair's gids also occur in the crystal, sunforge_caldera, rustroot_mines and
// thunderhead_cliffs lists. Because at() looks here first, gid 3301 glows 0xFF70F0C8 inside the
// area and 0xFFD1FF47 on the rest of the floor.
constexpr GlowArea kDragonLair[] = {{"Green Dragon Lair", 0, 72, 70, 160, kDragonLairGlows, 0, 0, nullptr}};
constexpr GlowArea kMouseWarren[] = {
    {"Infected Mouse warren", 40, 36, 148, 118, kMouseWarrenGlows, 0xFF7EE860u, 0.22, &isMud}};

// For ids known to be in kMoods. The pointer from byId() is not tested, so a name added to
// kBiomeMoods or to forFloor() needs its row in kMoods first; an id from outside has to go through
// byId() or isBiomeMood() instead.
const BiomeLightMood& mood(std::string_view id) {
  // Every id asked for here is in the table.
  return *BiomeLightMood::byId(id);
}

}  // namespace

// True only for ids that a biome may name as its mood. "cavern", "rain" and "undercroft" have rows
// in kMoods and still give false, since they are chosen in other ways than by biome.
bool BiomeLightMood::isBiomeMood(std::string_view id) {
  return std::find(kBiomeMoods.begin(), kBiomeMoods.end(), id) != kBiomeMoods.end();
}

std::span<const BiomeLightMood> BiomeLightMood::all() {
  return kMoods;
}

// Answers null for an unknown id, so this is the lookup for ids that may be wrong. It compares
// whole ids, case included, and the pointer leads into the constant table, so the caller may keep
// it and must not free it.
const BiomeLightMood* BiomeLightMood::byId(std::string_view id) {
  const auto it = std::find_if(kMoods.begin(), kMoods.end(), [&](const BiomeLightMood& m) { return m.id == id; });
  return it != kMoods.end() ? &*it : nullptr;
}

// Null for a floor outside the fixed runs, which forFloor() takes as its cue to fall back on the
// general moods. Floor -102 lies in the run -103 to -101 and gets "egyptian_ruins"; floor 203 lies
// in none.
const BiomeLightMood* BiomeLightMood::byStaticFloor(std::int64_t floorId) {
  for (const StaticFloorMood& s : kStaticFloors) {
    if (floorId >= s.first && floorId <= s.last) return byId(s.mood);
  }
  return nullptr;
}

// The tests run from the most particular to the most general and the first that holds decides, so
// their order is the rule of precedence. An answer is certain: the last line covers whatever the
// others let through.
const BiomeLightMood& BiomeLightMood::forFloor(const std::optional<std::string>& biomeId,
                                               const std::optional<std::string>& dungeonClassId, std::int64_t floorId,
                                               bool nightReign, bool underground, bool underwater) {
  // Ahead of the rest, so the night reign shows its own mood whatever the floor, its biome or its
  // class; a flooded floor comes next for the same reason.
  if (nightReign) return mood("night_reign");
  if (underwater) return mood("underwater");
  // Stands before the biome test, or a floor of this class that also has a biome id would take the
  // biome's mood and lose the lair's.
  if (dungeonClassId && *dungeonClassId == "revenge_of_the_mouse_king") return mood("infected_lair");
  // Asks kBiomeMoods and not the whole table: a biome called "rain" must not turn the weather into
  // a floor's mood. An id that is not listed falls through to the floor id, and so never reaches
  // mood(), which cannot take an unknown one.
  if (biomeId && std::find(kBiomeMoods.begin(), kBiomeMoods.end(), *biomeId) != kBiomeMoods.end()) {
    return mood(*biomeId);
  }
  // Fixed floors come after the biome, so floor 300 with biome "lava" gets the lava mood, and with
  // no biome "niflheim_frost".
  if (const BiomeLightMood* fixed = byStaticFloor(floorId)) return *fixed;
  return mood(underground ? "cavern" : "surface");
}

// Searches by the mood's id, so a copy of a mood finds the same list as the table's own row. The
// span views a constant array and costs no allocation; it is empty for a mood without lights,
// which callers can loop over as it is.
std::span<const GidGlow> BiomeLightMood::glows() const {
  for (const MoodGlows& g : kMoodGlows) {
    if (g.mood == id) return g.glows;
  }
  return {};
}

std::optional<WanderingLight> BiomeLightMood::wanderer() const {
  for (const MoodWanderer& w : kWanderers) {
    if (w.mood == id) return w.light;
  }
  return std::nullopt;
}

// The glows that hold whatever the mood: those of the biomes in kBiomeMoods but one, then the
// extras. "infected_lair" is not a biome there, so its recoloured cave tiles stay out of this
// list.
std::span<const GidGlow> BiomeLightMood::biomeDecorGlows() {
  // Built on the first call and never changed again. TileGlowLookup keeps pointers to the
  // elements, so anything that made this vector grow or shrink later would leave them dangling.
  static const std::vector<GidGlow> decor = [] {
    std::vector<GidGlow> out;
    for (const std::string_view biome : kBiomeMoods) {
      // Its one glow stays with its own mood; without this skip gid 13058 would shine on other
      // floors as well.
      if (biome == "vozavuzovo") continue;
      for (const GidGlow& g : mood(biome).glows()) out.push_back(g);
    }
    for (const std::span<const GidGlow> extra :
         {std::span<const GidGlow>(kExtraGlows0), std::span<const GidGlow>(kExtraGlows1),
          std::span<const GidGlow>(kExtraGlows2)}) {
      out.insert(out.end(), extra.begin(), extra.end());
    }
    return out;
  }();
  return decor;
}

// Keyed by the floor id alone, unlike the mood, so the areas stay in force even when a biome or
// the night reign decides the mood. Other floors get an empty span, and at() then goes straight to
// its table.
std::span<const GlowArea> BiomeLightMood::glowAreasOf(std::int64_t floorId) {
  if (floorId == -1) return kDragonLair;
  if (floorId == -2) return kMouseWarren;
  return {};
}

// The four runs repeat those of "egyptian_ruins", "ice", "graveyard" and "underworld_necromancer"
// in kStaticFloors, and the two places must be changed together. Only the floor id is asked, so
// the answer is the same whichever mood forFloor() chose.
bool BiomeLightMood::floorKeepsMoodGlows(std::int64_t floorId) {
  // These fixed floors are dressed in their biome's tiles without its own
  // lights: only the glows every floor shares are left them.
  return !((floorId >= -103 && floorId <= -101) || (floorId >= -203 && floorId <= -201) ||
           (floorId >= 400 && floorId <= 405) || (floorId >= -305 && floorId <= -301));
}

// One gid of its own besides the two tile families OutdoorTiles knows. kMouseWarren uses this test
// too, through isMud(), so a gid added here changes that area as well.
bool BiomeLightMood::isMudTerrain(std::int32_t gid) {
  return gid == 3901 || sim::OutdoorTiles::isMudGid(gid) || sim::OutdoorTiles::isMudWallGid(gid);
}

// Spends memory to make at() quick: one pointer for each gid up to the highest in use, so a tile
// costs an index and no search. The table points at the glows inside the lists and copies none, so
// both lists must outlive the lookup.
TileGlowLookup::TileGlowLookup(std::span<const GidGlow> moodGlows, std::span<const GlowArea> areas) : _areas(areas) {
  const std::span<const GidGlow> decor = BiomeLightMood::biomeDecorGlows();
  // Starting from 0 keeps the size at 1 or more even if both lists were empty or held no positive
  // gid.
  std::int32_t top = 0;
  for (const GidGlow& g : decor) top = std::max(top, g.gid);
  for (const GidGlow& g : moodGlows) top = std::max(top, g.gid);
  // One more than the highest gid, so that this gid has a slot itself. Slots no list fills stay
  // null, meaning the tile gives no light.
  _dense.assign(static_cast<std::size_t>(top) + 1, nullptr);
  // The mood's own come last, so they win over the shared ones.
  for (const std::span<const GidGlow> list : {decor, moodGlows}) {
    // Taken by reference so that the address stored is that of the list's element; with a copy it
    // would point at a variable gone by the next turn.
    for (const GidGlow& g : list) {
      // A negative gid cast to size_t would be a huge index far past the table. Gid 0 is passed
      // over as well, in keeping with at(), which answers null for it.
      if (g.gid > 0) _dense[static_cast<std::size_t>(g.gid)] = &g.glow;
    }
  }
}

// Joins the floor's three sources: the shared glows, the mood's own unless floorKeepsMoodGlows()
// refuses them, and the areas. The spans passed on view constant tables, so the lookup stays
// usable after `mood` itself is gone.
TileGlowLookup TileGlowLookup::forFloor(const BiomeLightMood& mood, std::int64_t floorId) {
  return TileGlowLookup(BiomeLightMood::floorKeepsMoodGlows(floorId) ? mood.glows() : std::span<const GidGlow>{},
                        BiomeLightMood::glowAreasOf(floorId));
}

// The glow of a tile at a place on the map, or null when it gives no light. Column and row matter
// only for the areas; on a floor without any, the gid alone decides.
const TileGlow* TileGlowLookup::at(std::int32_t gid, std::int32_t column, std::int32_t row) const {
  // Must come before the cast to size_t below, which would turn a negative gid into a large index.
  if (gid <= 0) return nullptr;
  for (const GlowArea& area : _areas) {
    if (!area.contains(column, row)) continue;
    // An area overrides only the gids it lists. One it does not list goes on to the next area and
    // at last to the table, so common lamps keep shining inside a lair. Where areas overlap, the
    // earlier one that lists the gid wins.
    for (const GidGlow& g : area.glows) {
      if (g.gid == gid) return &g.glow;
    }
  }
  // A gid above the highest known one has no slot, and gives no light instead of reading past the
  // end.
  return static_cast<std::size_t>(gid) < _dense.size() ? _dense[static_cast<std::size_t>(gid)] : nullptr;
}

// Turns the hue by `degrees`, either way and past a full turn, and keeps alpha, the largest and
// the smallest channel, so neither saturation nor brightness changes but for rounding. 0xFFFF0000
// turned by 120 gives 0xFF00FF00, and by -60 gives 0xFFFF00FF.
std::uint32_t hueShiftArgb(std::uint32_t argb, double degrees) {
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double c = mx - mn;
  // A grey has no hue to turn, and c = 0 would be divided by below. An infinite or NaN angle would
  // reach lround() as NaN, so it too leaves the colour as it was.
  if (c <= 0 || !std::isfinite(degrees)) return argb;
  double sextant = 0;
  // Comparing doubles with == is sound here, as mx is a copy of one of the three. On a tie either
  // branch gives the same hue: for yellow, r = g, both come to 1, that is 60 degrees.
  if (mx == r) {
    sextant = std::fmod((g - b) / c, 6.0);
  } else if (mx == g) {
    sextant = (b - r) / c + 2;
  } else {
    sextant = (r - g) / c + 4;
  }
  // fmod() keeps the sign of its first operand, so a negative sum stays negative: red turned by
  // -60 gives -60, and adding 360 makes it 300. This also settles the negative sextant of a red
  // with more blue than green.
  double hue = std::fmod(sextant * 60 + degrees, 360.0);
  if (hue < 0) hue += 360;
  // The middle channel above the smallest: it climbs from 0 to c over one sextant and falls back
  // over the next. At hue 30 it is c * (1 - |0.5 - 1|), half of c.
  const double x = c * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
  // Added to all three channels afterwards, which brings the smallest back to its old value and
  // the largest to mx.
  const double m = mx - c;
  double rp = 0, gp = 0, bp = 0;
  // In each sextant one channel has c, one x and the third stays 0. A hue on a border goes to the
  // upper sextant, and as x is then 0 or c the colour has no jump there.
  if (hue < 60) {
    rp = c, gp = x;
  } else if (hue < 120) {
    rp = x, gp = c;
  } else if (hue < 180) {
    gp = c, bp = x;
  } else if (hue < 240) {
    gp = x, bp = c;
  } else if (hue < 300) {
    rp = x, bp = c;
  } else {
    rp = c, bp = x;
  }
  const auto channel = [&](double v) {
    // Rounds to the nearest step rather than down, so a turn by 0 gives the same colour back. The
    // bounds are long because lround() returns long and std::clamp() wants one type; they keep a
    // stray value from spilling into the next channel's bits.
    return static_cast<std::uint32_t>(std::clamp(std::lround((m + v) * 255), 0L, 255L));
  };
  return (argb & 0xFF000000u) | (channel(rp) << 16) | (channel(gp) << 8) | channel(bp);
}

}  // namespace quill::client
