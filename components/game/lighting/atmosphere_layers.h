#pragma once
// The atmosphere over a floor, drawn above the darkness: the enhanced
// lighting's mood (its ambient wash and slow pulse over the view, chosen per
// floor, with a watchdog that dials the effects down while frames are slow),
// and the surface daylight: sun shafts falling below canopy edges and lone
// trees (above the actors) and dappled shade under the canopies (on the
// ground). The sun's slant and colour follow the world's hour.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/game/lighting/enhanced_light_state.h"
#include "components/game/lighting/enhanced_particles.h"
#include "components/game/lighting/glow_batch.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/lighting/glow_particles.h"
#include "components/game/lighting/light_grid.h"
#include "components/game/lighting/light_moods.h"
#include "dungeon/tile_matrix.h"
#include "engine/components/core/component.h"
#include "engine/math/vector2.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/rect_batch.h"

class QImage;

namespace quill::engine {
class QtImage;
}  // namespace quill::engine

namespace quill::client {

class Sfx;
struct LightEffect;

// Rows of gids of one map layer, as the world root hands them out.
using GidRows = sim::TileMatrix;
using GridGetter = std::function<const GidRows*()>;

class FrameWatchdog {
 public:
  static constexpr double kThresholdMs = 20;
  // Advances one frame; true once in its life, at its first step down.
  bool tick(double dt);
  void reset();
  [[nodiscard]] int level() const { return _level; }

 private:
  int _level = 3;
  double _slowFor = 0;
  double _cooldownLeft = 0;
  double _averageMs = 16;
  bool _announced = false;
};

// A ring of small lights round a shaped light's core, turning as it goes.
struct LightRing {
  double radius = 0;  // tiles from the centre
  std::uint32_t argb = 0;
  int count = 0;
  double lightRadius = 0;  // cells
  double intensity = 0;
  double sparkRate = 0;  // sparks a second the ring sheds; 0: none
  double spin = 0;       // radians a second; negative turns the other way
};

// A light of a core and rings (a ground field's, a pillar's) that the
// enhanced lighting pours into its grid, standing in there for the plain
// light it `replaces`, which the darkness still draws as before.
struct ShapedLight {
  std::function<engine::Vector2()> center;
  std::vector<LightRing> rings;
  double coreRadius = 0;  // cells; 0 or less: no core
  std::uint32_t coreArgb = 0;
  double coreIntensity = 0;
  std::weak_ptr<LightEffect> replaces;
  // Scales every light of the shape; none is 1, 0 or less switches it off.
  std::function<double()> strength;
};

// The climate's veils: a disc squashed to a quarter of its height, a
// texel a world pixel across.
inline constexpr int kClimateVeilPixelsWide = 224;
inline constexpr int kClimateVeilPixelsHigh = kClimateVeilPixelsWide / 4;
// How much of a veil's alpha each of its texels keeps, row by row: 1 in
// the middle falling to 0 at the rim.
[[nodiscard]] std::vector<double> climateVeilShape();
// A veil of `rgb` whose middle has `alpha` (0 to 255), premultiplied, from
// `shape` (climateVeilShape()'s); a null picture for a shape of another size.
[[nodiscard]] QImage climateVeilPicture(const std::vector<double>& shape, std::uint32_t rgb, int alpha);

class EnhancedLightingLayer final : public engine::Component {
 public:
  static constexpr const char* kDialledDownText = "Enhanced lightning: effects dialled down to keep the game smooth.";
  static constexpr std::uint32_t kAuraArgb = 0xFFC8B4FF;
  struct Sources {
    std::function<bool()> enabled;
    std::function<engine::Rect()> visibleWorldRect;
    // A system line in the chat.
    std::function<void(const std::string&)> chatLine;
    std::function<double()> nightFactor;
    // The floor's "obstacles" rows: walls stop the grid's light.
    GridGetter obstacles;
    // The darkness whose hued lights the grid spreads, and out of which the
    // grid's light is cut.
    std::shared_ptr<Sfx> sfx;
    // The map's tile layers in the map's order, read for the tiles that glow.
    std::function<std::vector<const GidRows*>()> mapLayers;
    // The weather effect is on and it rains on this floor's land; and it
    // snows there (the same, on a land of snow).
    std::function<bool()> rainShownHere;
    std::function<bool()> snowing;
    // Whether a world point lies under a roof: no drop or flake is drawn there.
    std::function<bool(engine::Vector2)> underRoof;
  };
  // A glowing map tile of the current window.
  struct TileLight {
    std::int32_t column = 0;
    std::int32_t row = 0;
    TileGlow glow;
    double phase = 0;
    // Cells, flickering round the glow's own.
    double radius = 0;
    std::uint32_t argb = 0;
  };
  // A soft light drifting about the view.
  struct Wanderer {
    double x = 0;
    double y = 0;
    double phase = 0;
    double radius = 0;
    std::uint32_t argb = 0;
  };
  // How many tiles may glow at once, by effect level.
  static constexpr std::array<int, 4> kTileGlowCaps{24, 48, 96, 96};
  // The grid is the view and this many cells each side (a spare one more).
  static constexpr int kGridMargin = 8;
  // Views wider or taller than this many cells (a far zoom) are lit by the
  // darkness's own lights alone.
  static constexpr int kMaxGridSide = 512;
  // How much of the darkness the grid's light cuts at most, and how strong
  // its colour is laid over the world.
  static constexpr double kCutAlpha = 0.95;
  static constexpr double kTintAlpha = 0.38;

  EnhancedLightingLayer(Sources sources, std::int64_t priority);
  ~EnhancedLightingLayer() override;

  // The mounted layer, none while no world shows one; effects elsewhere reach
  // the enhanced lighting only through it.
  [[nodiscard]] static EnhancedLightingLayer* current();
  // A layer is mounted and its switch is on.
  [[nodiscard]] static bool enhancedActive();

  void setFloorMood(const std::optional<std::string>& biomeId, const std::optional<std::string>& dungeonClassId,
                    std::int64_t floorId, bool nightReign, bool belowGround, bool underwater);
  [[nodiscard]] const BiomeLightMood& mood() const { return _state.mood(); }
  [[nodiscard]] const EnhancedLightState& lightState() const { return _state; }
  EnhancedLightState& lightState() { return _state; }
  // A bolt's hop: a short white-hot flash where it lands.
  void onLightningHop(std::uint32_t argb, engine::Vector2 point);
  // A spell's light: at level 2 and above it leaves a fading stain.
  void onSpellLight(std::uint32_t argb, double radiusTiles, engine::Vector2 point);
  // A spell's glow, stepped and drawn with the layer's own until it is done;
  // none is kept while the switch is off.
  void addGlowFx(std::shared_ptr<GlowFx> fx);
  [[nodiscard]] const GlowParticleField& glowParticles() const { return _glowParticles; }
  GlowParticleField& glowParticles() { return _glowParticles; }
  [[nodiscard]] bool caveFloor() const { return _caveFloor; }
  [[nodiscard]] bool surfaceFloor() const { return _surfaceFloor; }
  [[nodiscard]] double moodScale() const { return _caveFloor ? 0.08 : 1.0; }
  [[nodiscard]] bool isEnabled() const { return _sources.enabled && _sources.enabled(); }
  [[nodiscard]] int level() const { return _watchdog.level(); }
  FrameWatchdog& watchdog() { return _watchdog; }
  // The pulse's strength now, 0 when the mood has none.
  [[nodiscard]] double pulseLevel() const { return _state.pulseLevel(); }
  [[nodiscard]] double clock() const { return _state.clock(); }

  [[nodiscard]] const std::vector<Wanderer>& wanderers() const { return _wanderers; }
  [[nodiscard]] const EnhancedParticleField& particles() const { return _particles; }
  EnhancedParticleField& particles() { return _particles; }
  // The ambient particles a second over this view at the level now.
  [[nodiscard]] double ambientRate(const engine::Rect& view) const;
  // Whether what falls is snow rather than rain; how much of either shows
  // is the rain's level.
  [[nodiscard]] bool snowShown() const { return _sources.snowing && _sources.snowing(); }
  // The shade of one pixel of a bubble, and a bubble's pixels as offsets
  // from its own pixel: one for a small bubble, a cross of four for a
  // middling one, a ring of twelve with a glint for a big one.
  enum class BubbleShade { rim, inside, glint };
  struct BubblePixel {
    int dx;
    int dy;
    BubbleShade shade;
  };
  [[nodiscard]] static std::span<const BubblePixel> bubbleShape(double size);
  // Snow flakes drawn this frame as hard squares with a shadow under them.
  [[nodiscard]] std::size_t flakesDrawn() const { return _flakesDrawn; }
  static constexpr double kClimateVeilRadius = 112;
  // Registered once each, in order; removing one not registered does nothing.
  void registerShapedLight(const std::shared_ptr<ShapedLight>& light);
  void removeShapedLight(const std::shared_ptr<ShapedLight>& light);
  // The wide soft veils drifting through the rain or snow this frame.
  [[nodiscard]] const GlowBatch& veils() const { return _veils; }
  static constexpr int kVeils = 5;

  // The grid of the last update, none before the first or while off.
  [[nodiscard]] const LightGrid* lightGrid() const { return _grid.get(); }
  // Light at each corner of the grid's cells, red, green and blue, row by
  // row over (width + 1) x (height + 1) corners.
  [[nodiscard]] const std::vector<float>& vertexLight() const { return _vertexLight; }
  // The light at the grid corner nearest a world point (pixels), red,
  // green and blue; none off the grid or without one.
  [[nodiscard]] std::optional<std::array<float, 3>> vertexLightAt(double x, double y) const;
  // Cuts the grid's light out of a darkness drawn in world pixels over the
  // area (the painter the layer lends the darkness while mounted).
  void paintEnvironmentLights(engine::Canvas& canvas, const engine::Rect& area) const;

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onMount() override;
  void onRemove() override;

  // Tests look inside through these.
  [[nodiscard]] const std::vector<std::shared_ptr<GlowFx>>& glowFx() const { return _glowFx; }
  // The glows' sprites of the last frame: added light (the solid cores
  // among them) and the shade of smoke and portal hearts.
  [[nodiscard]] const GlowBatch& fxBatch() const { return _fxBatch; }
  // The glow sprites the last frame drew: additive ones (halos, stains,
  // flashes) and their soft copy.
  [[nodiscard]] const GlowBatch& glowBatch() const { return _glowBatch; }
  [[nodiscard]] std::size_t glowsDrawn() const { return _glowsDrawn; }
  [[nodiscard]] const std::vector<TileLight>& tileLights() const { return _tileLights; }
  // Raised whenever the tile lights are gathered anew or dropped.
  [[nodiscard]] std::uint64_t glowGeneration() const { return _glowGeneration; }
  // Whether the last frame laid a soft copy of the glows under them.
  [[nodiscard]] bool bloomDrawn() const { return _bloomDrawn; }
  [[nodiscard]] std::size_t particlesDrawn() const { return _particlesDrawn; }
  // How much rain (or snow) shows, 0 to 1; it follows the weather over 5
  // seconds, at once after a floor change.
  [[nodiscard]] double rainLevel() const { return _rainLevel; }
  // The falling drops and splashes the last frame drew.
  [[nodiscard]] std::size_t rainDrawn() const { return _rainDrawn; }
  // Bubbles are drawn sharp, as little rings of pixels, not as soft glows.
  [[nodiscard]] std::size_t bubblesDrawn() const { return _bubblesDrawn; }
  [[nodiscard]] const std::vector<std::shared_ptr<ShapedLight>>& shapedLights() const { return _shapedLights; }
  // The cut (white, its alpha how much darkness goes) and the tint
  // (premultiplied) of the corner at map tile corner (column, row); 0 off the grid.
  [[nodiscard]] std::uint32_t cutAt(std::int32_t column, std::int32_t row) const;
  [[nodiscard]] std::uint32_t tintAt(std::int32_t column, std::int32_t row) const;
  // How often the grid was poured and its mesh made anew.
  [[nodiscard]] std::size_t gridBuilds() const { return _gridBuilds; }
  // Whether any cell of the grid has a ground colour, and how often the
  // ground colours were gathered.
  [[nodiscard]] bool hasGroundAmbient() const { return _hasGroundAmbient; }
  [[nodiscard]] std::size_t groundAmbientFills() const { return _groundAmbientFills; }

 private:
  void addPulseWashes();
  // Halos round the darkness's lights, stains and flashes, added over the view.
  void renderGlows(engine::Canvas& canvas, const engine::Rect& view);
  void collectHalos(const engine::Rect& view);
  void collectStains(const engine::Rect& view);
  // Rings round the lights that carry an aura.
  void collectAuras(GlowBatch& into, const engine::Rect& view) const;
  void collectFlashes();
  void buildLightGrid(const engine::Rect& view);
  // Lays the ground's biome colours into the cleared grid, filled anew only
  // when the grid moves, changes size or the mood changes.
  void seedGroundAmbient(LightGrid& grid);
  void updateRain(const engine::Rect& view, int level, double dt);
  // The rain and the snow lay `under` (the washes of the mood and of its
  // pulse) in the pass of their own first wash, so the weather lies over them.
  void renderRain(engine::Canvas& canvas, const engine::Rect& view, std::vector<engine::Paint> under);
  // The snow's grey wash and its cold climate in one pass, then (unless the
  // frost already drew them) its flakes.
  void renderSnowstorm(engine::Canvas& canvas, const engine::Rect& view, bool flakesAlreadyDrawn,
                       std::vector<engine::Paint> under);
  // The shapes of the mood's pulse drawn over the scene (caustic bands, a
  // climate's veils and flakes); true when the flakes were drawn.
  bool renderMoodPulse(engine::Canvas& canvas, const engine::Rect& view);
  // Whether the pulse shown now draws shapes that must lie over its fills.
  [[nodiscard]] bool pulseDrawsShapes() const;
  void renderCaustics(engine::Canvas& canvas, const engine::Rect& view, std::uint32_t argb, double level);
  // Five wide, flat veils of `glow` drifting right at `veilSpeed` (and a
  // little faster each) across the view, wrapping round past its edges.
  void renderClimateVeils(engine::Canvas& canvas, const engine::Rect& view, std::uint32_t glow, double strength,
                          double keep, double glowStrength, double veilSpeed);
  struct VeilPlace {
    engine::Rect dst;
    // 1 to 255, odd: the veil's alpha in the middle.
    int alpha;
  };
  // Where those veils lie this frame and how strong each is, in order.
  [[nodiscard]] std::vector<VeilPlace> climateVeilPlaces(const engine::Rect& view, double strength, double keep,
                                                         double glowStrength, double veilSpeed) const;
  void renderFlakes(engine::Canvas& canvas);
  // How much of a climate the night leaves: all by day, `dayFloor` at full night.
  [[nodiscard]] double climateKeep(double dayFloor) const;
  // The veil's ellipse in one colour, its alpha falling from `alpha` (0 to
  // 255) in the middle to nothing at the rim; made once and kept.
  const engine::QtImage* veilSprite(std::uint32_t rgb, int alpha);
  // Five wide veils of `argb` drifting across the view at `speed` pixels a
  // second; laid into the soft glow picture, where they cost little.
  void collectVeils(const engine::Rect& view, std::uint32_t argb, double alpha, double speed, double nightKeep);
  [[nodiscard]] bool roofed(double x, double y) const;
  // The washes of the climate over the view, weaker as the night keeps less of them.
  void addClimateWashes(std::vector<engine::Paint>& washes, std::uint32_t wash, double strength,
                        double nightKeep) const;
  // Washes over the whole view, laid in one pass over its pixels where the canvas can.
  static void layWashes(engine::Canvas& canvas, const engine::Rect& view, std::vector<engine::Paint> washes);
  void fillGroundAmbient(const LightGrid& grid);
  void syncTileGlows(const engine::Rect& view, int level);
  void flickerTileGlows();
  void spawnWanderers(const engine::Rect& view);
  void updateWanderers(const engine::Rect& view, double dt);
  void shedSourceQuills(const engine::Rect& view);
  // Sparks off the rings of the shaped lights, each ring at its own rate.
  void shedShapedQuills(double dt);
  // Drops the tile lights and wanderers, so the next frames gather them anew.
  void releaseEnvironment();
  // Steps the spells' glows and their particles, dropping those done.
  void updateGlowFx(const engine::Rect& view, double dt);
  // Adds the live particles (light kinds) into the glow picture over `area`,
  // and the dark ones into `dark`.
  std::size_t splatParticles(QImage& picture, const engine::Rect& area, GlowBatch& dark) const;
  [[nodiscard]] double uniform() { return _uniform(_random); }
  void buildMesh();
  void releaseGrid();
  [[nodiscard]] std::uint64_t environmentSignature(const engine::Rect& area) const;
  [[nodiscard]] bool gridShown() const;

  Sources _sources;
  EnhancedLightState _state;
  FrameWatchdog _watchdog;
  bool _caveFloor = false;
  bool _surfaceFloor = false;
  bool _wasActive = false;
  GlowAtlas _glowAtlas;
  GlowBatch _glowBatch;
  std::size_t _glowsDrawn = 0;
  // The full-view washes of the frame being drawn, in order.
  std::vector<engine::Paint> _washes;

  std::unique_ptr<LightGrid> _grid;
  // What the grid was poured from: its place and size, and the lights.
  std::uint64_t _gridKey = 0;
  std::vector<float> _walls;
  std::vector<float> _vertexLight;
  // One pixel per cell corner: the cut and the tint, drawn smoothed so the
  // light runs from corner to corner across each cell.
  std::unique_ptr<engine::QtImage> _cut;
  std::unique_ptr<engine::QtImage> _tint;
  // The corners with any tint, (column, row) in the images, inclusive.
  std::array<int, 4> _tintBox{0, 0, -1, -1};
  std::size_t _gridBuilds = 0;
  // The light that stands still (steady tile glows and still lamps), kept so
  // a frame with moving lights starts from a copy of it.
  std::vector<float> _steadyRed;
  std::vector<float> _steadyGreen;
  std::vector<float> _steadyBlue;

  // The ground's colours per cell, and the grid and mood they were read for.
  std::vector<float> _ambientRed;
  std::vector<float> _ambientGreen;
  std::vector<float> _ambientBlue;
  std::optional<std::array<int, 4>> _groundAmbientKey;
  const BiomeLightMood* _groundAmbientMood = nullptr;
  bool _hasGroundAmbient = false;
  double _rainLevel = 0;
  bool _snapRain = true;
  std::size_t _rainDrawn = 0;
  std::size_t _bubblesDrawn = 0;
  std::vector<engine::ColoredRect> _bubblePixels;
  std::size_t _flakesDrawn = 0;
  std::vector<engine::ColoredRect> _flakePixels;
  std::map<std::uint64_t, std::unique_ptr<engine::QtImage>> _veilSprites;
  std::vector<double> _veilShape;
  // Where the veils or flakes being drawn lie, kept from frame to frame.
  std::vector<engine::Rect> _shapePlaces;
  std::vector<engine::Vector2> _causticOutline;
  void renderBubbles(engine::Canvas& canvas, const engine::Rect& view);
  std::vector<engine::Vector2> _rainLines;
  std::vector<engine::Rect> _rainDrops;
  std::size_t _groundAmbientFills = 0;
  std::int64_t _floorId = 0;
  TileGlowLookup _glowLookup;
  std::vector<TileLight> _tileLights;
  std::optional<std::array<std::int32_t, 4>> _tileGlowWindow;
  int _tileGlowCap = -1;
  std::uint64_t _glowGeneration = 0;
  std::vector<Wanderer> _wanderers;
  double _wispCarry = 0;
  double _sourceSparkCarry = 0;
  EnhancedParticleField _particles{512};
  std::vector<std::shared_ptr<GlowFx>> _glowFx;
  GlowParticleField _glowParticles{GlowParticleField::kDefaultCapacity};
  GlowBatch _fxBatch;
  // The glow particles' additive sprites: laid after the glows' blur, which
  // is the glows' alone (blurred too, a burst's sparks swelled into a disc).
  GlowBatch _particleGlows;
  GlowBatch _veils;
  std::vector<std::shared_ptr<ShapedLight>> _shapedLights;
  std::vector<double> _shapedSparkCarry;
  [[nodiscard]] bool replacedByShape(const LightEffect& light) const;
  GlowBatch _fxDark;
  std::mt19937 _random{std::random_device{}()};
  std::uniform_real_distribution<double> _uniform{0.0, 1.0};
  bool _bloomDrawn = false;
  // The glow picture with the halos and the spells' glows laid and blurred,
  // before anything that moves each frame joins it: the soft copy is a
  // blur over the glows' reach, and a town's torches between two breaths
  // ask for the very same one frame after frame. `key` stands for the
  // sprites and the picture's place; a frame whose key was the last one's
  // keeps its picture, so glows that change every frame copy nothing.
  struct KeptGlows {
    std::uint64_t key = 0;
    std::uint64_t lastKey = 0;
    std::shared_ptr<QImage> picture;
    std::size_t drawn = 0;
    bool bloom = false;
  };
  KeptGlows _keptGlows;
  // The grid's tint (its source corners and where they land) for the glow
  // picture to lay first, and whether it did.
  std::optional<std::pair<engine::Rect, engine::Rect>> _tintInto;
  bool _tintLaid = false;
  std::size_t _particlesDrawn = 0;
};

struct SunTone {
  std::uint32_t lowColor = 0xFFFFB048;
  std::uint32_t highColor = 0xFFFFF2C8;
  double shaftScale = 1;
  double pollenScale = 1;
  double grassScale = 1;
  double dappleScale = 1;
  [[nodiscard]] std::uint32_t shaftArgb(double elevation) const;
};

// The sun of the surface floors, from the day's night factor and hour.
struct Daylight {
  [[nodiscard]] static double strength(double nightFactor);
  // Sideways pixels per pixel down the shafts lean: -0.55 at dawn to 0.55 at dusk.
  [[nodiscard]] static double sunSlope(double hour);
  [[nodiscard]] static double elevation(double hour);
  [[nodiscard]] static std::uint32_t lerpArgb(std::uint32_t a, std::uint32_t b, double t);
  [[nodiscard]] static double gust(double seconds);
  // The wind's wave at a world point and time, -1 .. 1.
  [[nodiscard]] static double wave(double x, double y, double seconds);
};

struct SunShaft {
  double x = 0;
  double top = 0;
  double width = 0;
  double length = 0;
  double phase = 0;
  bool lone = false;
  // The brightness at a world point, 0 to 1, with the centre line leaning
  // `slant` pixels aside per pixel down and moved `offset` aside: brightest
  // on the centre line 30 % of the way down, gone at the foot.
  [[nodiscard]] double lightAt(double x, double y, double slant, double offset) const;
  [[nodiscard]] static double fade(double t);
};

// Draws shafts additively: each a wide faint band round a narrow bright
// core, in two lengths (its brightest stretch, then the fade to the foot).
// `alphas` holds each shaft's strength; `quad` is the caller's own scratch,
// so a frame allocates nothing.
void drawSunShafts(engine::Canvas& canvas, const std::vector<SunShaft>& shafts, double slant,
                   const std::vector<double>* sway, std::uint32_t argb, const std::vector<double>& alphas, bool softTop,
                   std::vector<engine::Vector2>& quad);

struct Dapple {
  std::int32_t col = 0;
  std::int32_t row = 0;
  int depth = 1;
  double strength = 1;
  int variant = 0;
};

// Where shade and shafts fall: fixed by the grids and the tile range alone,
// so the same view always shows the same ones.
struct DaylightPlacement {
  static constexpr std::size_t kMaxDapples = 192;
  static constexpr std::size_t kMaxShafts = 48;
  [[nodiscard]] static bool isCanopyGid(std::int32_t gid);
  // Open grass the wind sweeps: the grass tiles, and the ground of the
  // leafy biomes' autotiles (their walls aside). Remembered per gid.
  [[nodiscard]] static bool isGrassGid(std::int32_t gid);
  [[nodiscard]] static bool isStandaloneTreeGid(std::int32_t gid);
  [[nodiscard]] static std::uint32_t hash(std::int64_t a, std::int64_t b, std::int64_t c);
  [[nodiscard]] static std::vector<Dapple> placeDapples(std::int32_t maxCol, std::int32_t maxRow, std::int32_t minCol,
                                                        std::int32_t minRow, const GidRows* overlay);
  [[nodiscard]] static std::vector<SunShaft> placeShafts(const GidRows* items, std::int32_t maxCol, std::int32_t maxRow,
                                                         std::int32_t minCol, std::int32_t minRow,
                                                         const GidRows* overlay);
};

struct DaylightSources {
  std::function<engine::Rect()> visibleWorldRect;
  std::function<int()> detail;
  // The daylight effect switch.
  std::function<bool()> enabled;
  std::function<double()> nightFactor;
  std::function<double()> hour;
  GridGetter items;
  GridGetter overlay;
  // The ground layer, where the grass waves run.
  GridGetter ground;
};

// Sun shafts under canopies and lone trees, above the actors, with pollen
// drifting through them (glinting where a shaft catches it) and leaves
// blown off the canopies.
class DaylightLayer final : public engine::Component {
 public:
  static constexpr std::uint32_t kPollenArgb = 0xFFFFEBB0;
  static constexpr std::array<std::uint32_t, 5> kLeafArgb{0xFF4E8A2E, 0xFF6EA83A, 0xFF8A7A2A, 0xFF5C6B22, 0xFF9A6A30};
  DaylightLayer(DaylightSources sources, std::int64_t priority);
  void setFloor(bool surface, const SunTone& tone);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] const std::vector<SunShaft>& shafts() const { return _shafts; }
  [[nodiscard]] const EnhancedParticleField& particles() const { return _particles; }
  // The brightest of the shafts at a world point, 0 to 1.
  [[nodiscard]] double shaftLightAt(double x, double y, double slant) const;
  // The view's size in thousands of tiles, held to 0.4 .. 2.5.
  [[nodiscard]] static double areaFactor(const engine::Rect& view);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

 private:
  void reset();
  void emitPollen(const engine::Rect& view, double dt, double gust, double rate);
  void emitLeaf(double gust);
  double uniform() { return _uniform(_random); }
  DaylightSources _sources;
  bool _surface = false;
  SunTone _tone;
  double _time = 0;
  double _leafCarry = 0;
  double _pollenCarry = 0;
  std::optional<std::array<std::int32_t, 4>> _window;
  std::vector<SunShaft> _shafts;
  std::vector<double> _sway;
  std::vector<double> _alphas;
  std::vector<engine::Vector2> _quad;
  EnhancedParticleField _particles{320};
  engine::RectBatch _glowBatch;
  engine::RectBatch _leafBatch;
  // Where the motes of a batch lie, kept from frame to frame.
  std::vector<engine::Rect> _motePlaces;
  std::mt19937 _random{std::random_device{}()};
  std::uniform_real_distribution<double> _uniform{0.0, 1.0};
};

// What the sun does to the ground: dappled shade under the canopy edges,
// leaning with the sun and drifting in the wind, and bands of warm light
// sweeping over open grass.
class DaylightGroundLayer final : public engine::Component {
 public:
  static constexpr std::size_t kMaxGrassTiles = 16000;
  static constexpr std::uint32_t kGrassRgb = 0xF4FFC0;
  DaylightGroundLayer(DaylightSources sources, std::int64_t priority);
  ~DaylightGroundLayer() override;
  void setFloor(bool surface, const SunTone& tone);
  [[nodiscard]] bool isActive() const;
  // The grass wave's brightness at a world point now, 0 to 1.
  [[nodiscard]] double grassBandAt(double x, double y, double gust) const;
  // Four 16 x 16 cells of leafy shade, black, made once; none if it failed.
  [[nodiscard]] const QImage* shadePattern();
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  // Tests look inside through these.
  [[nodiscard]] const std::vector<Dapple>& dapples() const { return _dapples; }
  [[nodiscard]] const engine::QtImage* grassGlow() const { return _grassGlow.get(); }
  // The tile corner the grass glow's first pixel stands for.
  [[nodiscard]] std::array<std::int32_t, 2> grassGlowOrigin() const { return {_bandCol, _bandRow}; }

 private:
  void collectGrass(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  void renderGrass(engine::Canvas& canvas, double s, double g);
  void renderDapples(engine::Canvas& canvas, const engine::Rect& view, double s, double g, double slope);
  DaylightSources _sources;
  bool _surface = false;
  SunTone _tone;
  double _time = 0;
  std::optional<std::array<std::int32_t, 4>> _window;
  std::vector<std::int32_t> _grass;
  std::size_t _grassCount = 0;
  std::vector<float> _bandCache;
  std::int32_t _bandCol = 0;
  std::int32_t _bandRow = 0;
  std::int32_t _bandStride = 0;
  std::vector<Dapple> _dapples;
  std::unique_ptr<engine::QtImage> _pattern;
  bool _patternFailed = false;
  // One pixel per tile corner of the window: the grass glow's colour at that
  // corner this frame, smoothed across each lit tile as it is laid.
  std::unique_ptr<engine::QtImage> _grassGlow;
};

}  // namespace quill::client
