#pragma once
// The light moods of the floors: one constant record per kind of place (the
// open sky, caverns, each biome of the dungeons, the haunted land, the night
// reign) that sets the atmosphere the lighting draws, and the rule that picks
// a floor's mood. Everything here is constant data and pure functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::client {

// A map tile that gives off light: its colour, its reach in tiles (one tile a
// light-grid cell) and how much it flickers (0 steady).
struct TileGlow {
  std::uint32_t argb = 0;
  double radius = 0;
  double flicker = 0;
};

struct GidGlow {
  std::int32_t gid = 0;
  TileGlow glow;
};

// A map rectangle (inclusive bounds) whose tiles glow otherwise than the
// rest of the floor, and whose chosen ground may shimmer with its own colour.
struct GlowArea {
  std::string_view name;
  std::int32_t minCol = 0;
  std::int32_t minRow = 0;
  std::int32_t maxCol = 0;
  std::int32_t maxRow = 0;
  std::span<const GidGlow> glows;
  std::uint32_t ambientArgb = 0;
  double ambientStrength = 0;
  bool (*ambientTerrain)(std::int32_t gid) = nullptr;
  [[nodiscard]] bool contains(std::int32_t column, std::int32_t row) const {
    return column >= minCol && column <= maxCol && row >= minRow && row <= maxRow;
  }
  [[nodiscard]] bool hasAmbient() const {
    return ambientArgb != 0 && ambientStrength > 0 && ambientTerrain != nullptr;
  }
};

// The few soft lights that drift about a floor; dark ones are shadows that
// darken instead and trail nothing.
struct WanderingLight {
  int count = 0;
  std::uint32_t argb = 0;
  double radiusTiles = 0;
  // Pixels per second.
  double speed = 0;
  bool dark = false;
};

enum class MoodParticle { quill, firefly, spore, glint, spark, voidMote, plankton, bubble, dust, flake, petal, rain };
enum class MoodPulse { none, breathe, lightning, heat, twinkle, dread, caustic, scorch, frost };

struct BiomeLightMood {
  std::string_view id;
  std::string_view title;
  MoodParticle particle = MoodParticle::firefly;
  std::uint32_t particleArgb = 0;
  double particleDensity = 0;
  double particleScale = 1;
  double wind = 0;
  // Emission pauses while this many particles live; negative for no cap.
  int particleCap = -1;
  MoodPulse pulse = MoodPulse::none;
  std::uint32_t pulseArgb = 0;
  double pulseStrength = 0;
  std::uint32_t haloArgb = 0;
  double haloStrength = 0;
  std::uint32_t ambientArgb = 0;
  double ambientStrength = 0;
  bool shedsSourceQuills = false;
  std::uint32_t sourceQuillArgb = 0;
  bool keepsParticles = false;
  // The lighting is composed with the screen blend, and the hero is told
  // the ground is bright.
  bool brightGround = false;

  // The mood of a floor: the night reign, then under water, the dungeon
  // class, the biome, the fixed floors, else cavern below ground and the
  // open sky above.
  [[nodiscard]] static const BiomeLightMood& forFloor(const std::optional<std::string>& biomeId,
                                                      const std::optional<std::string>& dungeonClassId,
                                                      std::int64_t floorId, bool nightReign, bool underground,
                                                      bool underwater);
  // The mood of that id, or none.
  [[nodiscard]] static const BiomeLightMood* byId(std::string_view id);
  // The fixed floors' moods (the pack's named places), or none.
  [[nodiscard]] static const BiomeLightMood* byStaticFloor(std::int64_t floorId);
  [[nodiscard]] static std::span<const BiomeLightMood> all();

  // The tiles this mood lights itself (over the glows every floor shares).
  [[nodiscard]] std::span<const GidGlow> glows() const;
  [[nodiscard]] std::optional<WanderingLight> wanderer() const;
  // The decor glows of every biome (but the one that keeps its own), so a
  // tile of one biome set on another floor still glows.
  [[nodiscard]] static std::span<const GidGlow> biomeDecorGlows();
  // The rectangles with glows of their own on a fixed floor.
  [[nodiscard]] static std::span<const GlowArea> glowAreasOf(std::int64_t floorId);
  // Whether a fixed floor sheds its mood's own glows (and keeps the shared
  // decor ones).
  [[nodiscard]] static bool floorKeepsMoodGlows(std::int64_t floorId);
  [[nodiscard]] static bool isMudTerrain(std::int32_t gid);
  // One of the biomes that name their own mood.
  [[nodiscard]] static bool isBiomeMood(std::string_view id);
};

// Which tile glows on a floor: its areas' glows inside their rectangles,
// else the mood's own, else the shared decor glows. Made when the floor
// changes; every answer is a look into a flat table.
class TileGlowLookup {
 public:
  TileGlowLookup() = default;
  TileGlowLookup(std::span<const GidGlow> moodGlows, std::span<const GlowArea> areas);
  [[nodiscard]] static TileGlowLookup forFloor(const BiomeLightMood& mood, std::int64_t floorId);
  [[nodiscard]] const TileGlow* at(std::int32_t gid, std::int32_t column, std::int32_t row) const;
  [[nodiscard]] std::span<const GlowArea> areas() const { return _areas; }

 private:
  std::span<const GlowArea> _areas;
  std::vector<const TileGlow*> _dense;
};

// The colour with its hue turned by `degrees`, saturation, value and alpha
// kept; a grey comes back unchanged.
[[nodiscard]] std::uint32_t hueShiftArgb(std::uint32_t argb, double degrees);

}  // namespace quill::client
