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

namespace quill::client {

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
};

// The colour with its hue turned by `degrees`, saturation, value and alpha
// kept; a grey comes back unchanged.
[[nodiscard]] std::uint32_t hueShiftArgb(std::uint32_t argb, double degrees);

}  // namespace quill::client
