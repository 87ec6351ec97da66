#include "components/game/lighting/light_moods.h"

#include <algorithm>
#include <array>
#include <cmath>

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

struct StaticFloorMood {
  std::int64_t first;
  std::int64_t last;
  std::string_view mood;
};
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

const BiomeLightMood& mood(std::string_view id) {
  // Every id asked for here is in the table.
  return *BiomeLightMood::byId(id);
}

}  // namespace

std::span<const BiomeLightMood> BiomeLightMood::all() {
  return kMoods;
}

const BiomeLightMood* BiomeLightMood::byId(std::string_view id) {
  const auto it = std::find_if(kMoods.begin(), kMoods.end(), [&](const BiomeLightMood& m) { return m.id == id; });
  return it != kMoods.end() ? &*it : nullptr;
}

const BiomeLightMood* BiomeLightMood::byStaticFloor(std::int64_t floorId) {
  for (const StaticFloorMood& s : kStaticFloors) {
    if (floorId >= s.first && floorId <= s.last) return byId(s.mood);
  }
  return nullptr;
}

const BiomeLightMood& BiomeLightMood::forFloor(const std::optional<std::string>& biomeId,
                                               const std::optional<std::string>& dungeonClassId, std::int64_t floorId,
                                               bool nightReign, bool underground, bool underwater) {
  if (nightReign) return mood("night_reign");
  if (underwater) return mood("underwater");
  if (dungeonClassId && *dungeonClassId == "revenge_of_the_mouse_king") return mood("infected_lair");
  if (biomeId && std::find(kBiomeMoods.begin(), kBiomeMoods.end(), *biomeId) != kBiomeMoods.end()) {
    return mood(*biomeId);
  }
  if (const BiomeLightMood* fixed = byStaticFloor(floorId)) return *fixed;
  return mood(underground ? "cavern" : "surface");
}

std::uint32_t hueShiftArgb(std::uint32_t argb, double degrees) {
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double c = mx - mn;
  if (c <= 0 || !std::isfinite(degrees)) return argb;
  double sextant = 0;
  if (mx == r) {
    sextant = std::fmod((g - b) / c, 6.0);
  } else if (mx == g) {
    sextant = (b - r) / c + 2;
  } else {
    sextant = (r - g) / c + 4;
  }
  double hue = std::fmod(sextant * 60 + degrees, 360.0);
  if (hue < 0) hue += 360;
  const double x = c * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
  const double m = mx - c;
  double rp = 0, gp = 0, bp = 0;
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
    return static_cast<std::uint32_t>(std::clamp(std::lround((m + v) * 255), 0L, 255L));
  };
  return (argb & 0xFF000000u) | (channel(rp) << 16) | (channel(gp) << 8) | channel(bp);
}

}  // namespace quill::client
