#pragma once
// The darkness over the world and the lights that cut it. A floor's
// darkness (0 for a sunlit floor) is filled in the night colour over the
// view, every light that reaches the view cuts a soft hole in it, and a
// light with the hue flag tints its circle. The compositor only refers to
// its lights: their owners (the overlay's torches, items on the ground) add
// and remove them, and a light whose owner let go is skipped and pruned.
// With a raster backend the darkness and its holes are kept as one picture
// over the view and a margin of whole camera cells, drawn again only when
// the view leaves it or what it shows changes (the darkness, or a light
// reaching it moved, grew or changed colour), so a still or walking view
// costs one image draw a frame rather than a full-view layer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QRect>

#include "engine/components/core/component.h"
#include "engine/qt/device_picture.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {
class Image;
class RasterBackend;
class SmoothEnlarger;
}  // namespace quill::engine

namespace quill::client {

// A radial light. `position` is its anchor's top-left corner; the light
// is centred 8 pixels in from it (the middle of the anchor's tile).
struct LightEffect {
  engine::Vector2 position;
  double radius = 1;  // tiles
  std::uint32_t baseColor = 0x1EFFFFFF;
  bool hue = false;
  // Above 0 the enhanced lighting rings the light with an aura this strong
  // (the hero's great light: 1, then 0.75 in its second half).
  double auraStrength = 0;
  // Where, out from the middle (0 .. 1 of the radius), the hole starts to
  // fade, and how strongly it cuts.
  double coreStop = 0.28;
  double intensity = 1;

  [[nodiscard]] engine::Vector2 centre() const { return engine::Vector2(position.x + 8.0, position.y + 8.0); }
  // Whether the circle of radius * 16 pixels reaches the rectangle; a
  // radius not above 0 never does.
  [[nodiscard]] bool affectsRect(const engine::Rect& rect) const;
  // The destination-out circle that cuts the darkness, then the tint: both
  // radial gradients, from the core to nothing at the rim.
  void render(engine::Canvas& canvas) const;
  // How much of the darkness the hole takes out within its core.
  [[nodiscard]] double holeStrength() const;

  // The gradients as pictures, made again only when what they show changes
  // (the light's own cache, not a setting: a light stays a plain record).
  struct Gradients {
    std::uint32_t baseColor = 0;
    bool hue = false;
    double coreStop = -1;
    double intensity = -1;
    std::shared_ptr<engine::Image> hole;
    std::shared_ptr<engine::Image> tint;
  };
  mutable std::shared_ptr<Gradients> _gradients;
};

class Sfx final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 250;
  static constexpr std::size_t kMaxLights = 4096;
  // The night's colour on most floors, and in the haunted land.
  static constexpr std::uint32_t kNightColor = 0xFF0A1833;
  static constexpr std::uint32_t kHauntedNightColor = 0xFF07221C;
  // A dark floor's shadow: all but black, a deep blue left in it so that
  // what the lights leave dark still reads as the floor's dark and not as
  // nothing drawn.
  static constexpr std::uint32_t kShadowColor = 0xFF060A1A;
  // The shadow over a sea floor, and over murky water.
  static constexpr std::uint32_t kNavyShadow = 0xFF0A1833;
  static constexpr std::uint32_t kMurkTint = 0xFF5EC4D4;
  // The night eases toward its target with this time constant (seconds).
  static constexpr double kNightEaseSeconds = 8;

  // The picture's margin is snapped to cells of this many world pixels.
  static constexpr double kMaskCell = 64;
  // The picture is in world pixels, smoothed up to the screen as it is
  // drawn, and never larger than this.
  static constexpr std::int64_t kMaxMaskPixels = 4096LL * 4096;

  explicit Sfx(std::int64_t priority = kPriority) : engine::Component(priority) {}
  ~Sfx() override;

  // Keeps the darkness as a picture drawn by this backend (which must
  // outlive the compositor); without one it is composed afresh each frame.
  void setRaster(engine::RasterBackend* raster);

  // Appends a light unless it is already listed (a revived hero's light
  // must not cut a doubled hole); the list is bounded, the oldest going
  // first, so a flood of ground items cannot make it grow without end.
  void addLight(const std::shared_ptr<LightEffect>& light);
  // Removes the first occurrence of the light.
  void removeLightSource(const std::shared_ptr<LightEffect>& light);
  [[nodiscard]] bool holds(const std::shared_ptr<LightEffect>& light) const;
  // The listed lights, in order; a light whose owner let go reads null.
  [[nodiscard]] const std::vector<std::weak_ptr<LightEffect>>& lights() const { return _lights; }

  // Further light cut out of the darkness after the listed lights (the
  // enhanced lighting's grid): `paint` draws into the darkness over the
  // area, `signature` stands for what it draws there, so the picture of the
  // darkness is drawn anew only when that changes. Empty functions: none.
  using EnvironmentPainter = std::function<void(engine::Canvas&, const engine::Rect&)>;
  using EnvironmentSignature = std::function<std::uint64_t(const engine::Rect&)>;
  void setEnvironmentLights(EnvironmentPainter paint, EnvironmentSignature signature);

  // The lamps of the floors seen below, drawn into the darkness after the
  // lights and the enhanced lighting's: each only through the holes of the
  // shown floor over it, so the floor round a hole stays dark. Empty
  // functions: none.
  void setHolePiercingLights(EnvironmentPainter paint, EnvironmentSignature signature);

  // How a floor is lit besides its darkness: a colour laid over the whole
  // view (a sea floor's), and a sea floor's navy shadow, which takes the
  // place of the darkness and of the murk.
  struct FloorLook {
    std::optional<std::uint32_t> ambientTint;
    double ambientTintAlpha = 0;
    bool underwaterNavyShadow = false;
  };
  // 0 .. 1; 0 draws no shadow. A sea floor's look replaces the darkness
  // with the navy shadow at 0.95; a dark floor has no ambient tint.
  void setFloorLighting(double darkness, const FloorLook& look);
  // More painters that thin the darkness after those (the ward's runes),
  // each kept under its owner's key so the owner can take it back; adding
  // under a key already held replaces that painter.
  void addDarknessMask(const void* owner, EnvironmentPainter paint, EnvironmentSignature signature);
  void removeDarknessMask(const void* owner);

  // 0 .. 1; 0 draws nothing at all.
  void setFloorLighting(double darkness);
  [[nodiscard]] double darkness() const { return _darkness; }
  // The night's colour (the world root sets the haunted land's green).
  void setNightColor(std::uint32_t argb) { _nightColor = argb; }
  [[nodiscard]] std::uint32_t nightColor() const { return _nightColor; }
  // How much of a floor's own darkness is lifted (0 .. 1), the night's
  // overlay apart: the enhanced lighting's biome mood sets it.
  void setShadowRelief(double relief);
  // The night overlay's target, clamped to 0 .. 0.92; with snap the
  // current value jumps there, else it eases toward it exponentially.
  void setNightOverlay(bool snap, double target);

  // Murky water of a lit or dark floor (world pixels): each visible region
  // is tinted cyan and drawn navy over it, with the lights cutting through.
  void setUnderwaterRegions(std::vector<engine::Rect> regions);
  [[nodiscard]] const std::vector<engine::Rect>& underwaterRegions() const { return _underwater; }

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  // Tests look inside through these.
  [[nodiscard]] std::size_t lightCount() const;
  [[nodiscard]] bool holdsDarknessMask(const void* owner) const;
  [[nodiscard]] double shadowRelief() const { return _shadowRelief; }
  [[nodiscard]] double nightOverlay() const { return _night; }
  // The murk regions drawn by the last render.
  [[nodiscard]] std::size_t drawnMurkRegions() const { return _drawnMurk; }
  // The lights drawn by the last render (those reaching the view, or the
  // picture around it).
  [[nodiscard]] std::size_t drawnLights() const { return _drawn; }
  // How often the darkness picture was drawn anew (tests and benchmarks).
  [[nodiscard]] std::size_t maskRebuilds() const { return _maskRebuilds; }
  // The picture smoothed up to the screen, copied while neither it nor the
  // view moves (tests and benchmarks).
  [[nodiscard]] engine::DevicePicture& screenPicture() { return _onScreen; }

 private:
  // A hash of what the picture over `area` shows: the darkness and every
  // light reaching it, with what it is drawn from.
  // What the darkness is made of this frame; nothing drawn when empty.
  struct Look {
    std::optional<std::uint32_t> shadowArgb;
    double clear = 0;
    std::optional<std::uint32_t> nightArgb;
    bool environment = false;
    [[nodiscard]] bool empty() const { return !shadowArgb && !nightArgb; }
  };
  [[nodiscard]] Look look() const;
  [[nodiscard]] std::uint64_t maskSignature(const engine::Rect& area, const Look& look) const;
  void composeDarkness(engine::Canvas& canvas, const engine::Rect& area, const Look& look);
  void renderTint(engine::Canvas& canvas);
  void renderDarkness(engine::Canvas& canvas);
  void renderMurk(engine::Canvas& canvas);
  struct Mask;
  // Lays again, in the screen picture kept for `view` under `device`, only
  // what changed from `before` to the picture now held; false where no such
  // screen picture is kept. `steady`: the darkness stood still the frame
  // before, so the picture is likely to be copied a while once patched.
  bool patchScreen(const engine::Affine& device, const engine::Rect& view, const Mask& before, bool steady);

  struct Mask {
    std::shared_ptr<engine::Image> image;
    engine::Rect area;
    std::uint64_t signature = 0;
    std::size_t lights = 0;
  };
  std::vector<std::weak_ptr<LightEffect>> _lights;
  EnvironmentPainter _environmentPaint;
  EnvironmentSignature _environmentSignature;
  EnvironmentPainter _paintHolePiercingLights;
  EnvironmentSignature _holePiercingSignature;
  struct DarknessMask {
    const void* owner = nullptr;
    EnvironmentPainter paint;
    EnvironmentSignature signature;
  };
  std::vector<DarknessMask> _darknessMasks;
  engine::RasterBackend* _raster = nullptr;
  std::optional<Mask> _mask;
  std::size_t _maskRebuilds = 0;
  engine::DevicePicture _onScreen;
  std::shared_ptr<engine::SmoothEnlarger> _patcher;
  // The view and its transform to the device the last frame showed.
  std::optional<engine::Affine> _shownDevice;
  engine::Rect _shownView;
  // Rebuilds left before a screen picture is kept for patching again.
  int _patchPause = 0;
  // Frames drawn with a darkness, and the one whose darkness was last built
  // anew: a change after a still frame is patched however wide it is.
  std::uint64_t _frames = 0;
  std::uint64_t _builtAt = 0;
  // The patch's pieces, kept between rebuilds so a patch allocates nothing.
  std::vector<std::uint8_t> _changedColumns;
  std::vector<QRect> _patchPieces;
  std::vector<std::pair<int, int>> _rowSpans;
  std::vector<std::pair<int, int>> _lastRowSpans;
  std::vector<QRect> _openPieces;
  double _darkness = 0;
  FloorLook _look;
  std::uint32_t _nightColor = kNightColor;
  double _shadowRelief = 0;
  double _night = 0;
  double _nightTarget = 0;
  std::size_t _drawn = 0;
  std::vector<engine::Rect> _underwater;
  std::vector<engine::Rect> _visibleMurk;
  std::size_t _drawnMurk = 0;
};

}  // namespace quill::client
