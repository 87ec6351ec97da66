/*
 * Ties the lighting effects to their preference ids and to the texts shown for them, all in one
 * compile-time table. One lookup goes from an enumerator to its entry by position, the other from
 * an id to its entry by search. Both hand out entries of the table itself, so a result stays valid
 * for the whole run.
 */
#pragma once
// The twelve optional effects of the enhanced lighting, in the order the
// lighting dialog lists them. The id is the effect's preference key part.
#include <array>
#include <string_view>

namespace quill::client {

enum class LightingEffect {
  daylight,
  weather,
  fog,
  caveLight,
  haunts,
  wildlife,
  colorGrade,
  impact,
  lowHealth,
  water,
  heatHaze,
  footsteps,
};

struct LightingEffectInfo {
  LightingEffect value;
  std::string_view id;
  std::string_view label;
  std::string_view description;
};

// The entries must stand in the order of the enumerators, because lightingEffectInfo uses the
// enumerator's number as the index: fog is 2, so it must be the third entry. A new effect needs an
// enumerator, an entry at the same position and a larger array size.
inline constexpr std::array<LightingEffectInfo, 12> kLightingEffects{{
    {LightingEffect::daylight, "daylight", "Sunlight",
     "Sun shafts, pollen, wind over the grass and dappled shade by day"},
    {LightingEffect::weather, "weather", "Weather", "Rain, snowstorms and lightning flashes in storms"},
    {LightingEffect::fog, "fog", "Fog", "Mist over Vozavuzovo and fog drifting through caves"},
    {LightingEffect::caveLight, "cave_light", "Cave light beams",
     "Light falling through cracks in cave ceilings, and dust in the air"},
    {LightingEffect::haunts, "haunts", "Vozavuzovo haunts",
     "Will-o'-the-wisps, blinking eyes, glowing lanterns and the turning lighthouse beam of Vozavuzovo"},
    {LightingEffect::wildlife, "wildlife", "Critters and wisps",
     "Birds, butterflies and small animals about the land, and wisps drifting at night"},
    {LightingEffect::colorGrade, "color_grade", "Colour grading and bloom",
     "A colour mood per biome, a soft glow round bright lights and darker screen edges"},
    {LightingEffect::impact, "impact", "Screen shake and hit flashes",
     "Shake on heavy hits and a flash and short freeze on your critical hits"},
    {LightingEffect::lowHealth, "low_health", "Low-health heartbeat",
     "The screen greys and its edges throb red when you are close to death"},
    {LightingEffect::water, "water", "Water ripples and reflections",
     "Rippling water that mirrors whoever stands beside it"},
    {LightingEffect::heatHaze, "heat_haze", "Desert heat haze", "Hot air rippling over Kemet's sands under the sun"},
    {LightingEffect::footsteps, "footsteps", "Footstep dust and splashes",
     "Dust, sand, snow, leaves or a splash kicked up by every step"},
}};

// The index is not checked, so the argument must be a declared enumerator and not a number cast
// from elsewhere.
[[nodiscard]] constexpr const LightingEffectInfo& lightingEffectInfo(LightingEffect effect) {
  return kLightingEffects[static_cast<std::size_t>(effect)];
}

// The effect of that id ("fog", "color_grade", ...), or none.
[[nodiscard]] constexpr const LightingEffectInfo* lightingEffectById(std::string_view id) {
  // Iterating by reference matters: the address of a copy would dangle once the loop ends. Ids are
  // compared exactly, so "Fog" finds nothing and the caller gets a null pointer to test for.
  for (const LightingEffectInfo& info : kLightingEffects) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

}  // namespace quill::client
