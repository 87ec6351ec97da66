#pragma once
// The post-process of the world camera: the colour grade of the floor's mood
// (blended over about a second on a floor change), the bloom of its bright
// parts, a dark vignette, full-view flashes (the storm's lightning), a screen
// shake and a short hit freeze.
// The grade needs the world's pixels: with the toolkit's painter the world
// is drawn into one picture kept for the life of the effect (redrawn, never
// reallocated, while the view keeps its size), then graded and vignetted in
// one pass over its pixels straight into the window's picture where the
// painter draws into one in place (else graded in place and drawn back); the
// bloom's bright pass is taken from the picture first, and its glow added
// to each row as it is graded, where it reaches; a freeze shows that
// picture again.
// On any other canvas (a recording one) the world is drawn unchanged.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "components/game/ambient/screen_bloom.h"
#include "components/game/ambient/screen_overlays.h"
#include "engine/camera/world.h"
#include "engine/post_process/post_process.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {

// Which of the world's children a drawing of it takes: all of them, the
// scene (graded, bloomed and held by a freeze) or the interface-like layers
// over it (only shaken).
enum class ScreenPass { all, scene, hud };

struct ScreenGrade {
  double saturation = 1;
  double contrast = 1;
  double brightness = 1;
  double gainR = 1;
  double gainG = 1;
  double gainB = 1;
  double liftR = 0;
  double liftG = 0;
  double liftB = 0;
  double vignette = 0;
  double bloom = 0;
  double bloomThreshold = 0.62;

  // The grade of a light mood; an unlisted mood gets the cave grade below
  // ground and the open sky's above.
  [[nodiscard]] static const ScreenGrade& forMood(std::string_view moodId, bool underground);
  [[nodiscard]] static const ScreenGrade& neutral();
  // Row-major 4 x 5, offsets on the 0..255 scale.
  [[nodiscard]] std::array<double, 20> colorMatrix() const;
  [[nodiscard]] std::array<double, 20> brightPassMatrix() const;
  [[nodiscard]] ScreenGrade desaturated(double amount) const;
  [[nodiscard]] static ScreenGrade lerp(const ScreenGrade& a, const ScreenGrade& b, double t);
  // Vignette and bloom aside, the grade changes no colour.
  [[nodiscard]] bool isIdentity() const;
  [[nodiscard]] bool operator==(const ScreenGrade&) const = default;
};

// Tests look inside through this: the program grades its rows as wide as
// the processor allows, and this holds the width back so that every width
// can be checked to give the same bits.
// One row of premultiplied pixels through the grade's fixed-point matrix
// (12 coefficients, 8 fraction bits) and the vignette's factors (256 leaves
// a pixel), no wider than `widest` pixels at a time (1, 8 or 16; a width the
// processor lacks falls back to the next); returns the row's alphas ANDed
// together.
[[nodiscard]] std::uint32_t gradeRowAtMost(std::uint32_t* px, int w, const int* coefficients,
                                           const std::uint16_t* vignette, int widest);

class ScreenFx final : public engine::PostProcess {
 public:
  static constexpr std::size_t kMaxFlashes = 16;
  struct Sources {
    // The lighting's quality level, 0 to 3: 0 draws no grade.
    std::function<int()> detail;
    // The enhanced lighting switch: off draws the world unchanged.
    std::function<bool()> enabled;
    std::function<bool()> gradeEnabled;
    // The world window in the viewport, none when it fills it.
    std::function<std::optional<engine::Rect>()> screenWindow;
    std::function<double()> zoom;
    // How close to death the hero is, 0 to 1 (0 with the heartbeat off).
    std::function<double()> lowHealth;
  };
  // The world's children from this priority up are drawn in the interface pass.
  static constexpr std::int64_t kHudPassPriority = 280;
  explicit ScreenFx(Sources sources);
  ~ScreenFx() override;

  void shake(double amount);
  void freeze(double seconds);
  // A flash of `argb` (its alpha ignored) at `alpha`, fading over `seconds`.
  void flash(std::uint32_t argb, double alpha, double seconds);
  void setGrade(const ScreenGrade& grade, bool instant);

  void update(double dt) override;
  void postProcess(engine::Vector2 size, engine::Canvas& canvas) override;

  [[nodiscard]] const ScreenGrade& grade() const { return _grade; }
  [[nodiscard]] engine::Vector2 shakeOffset() const;
  // The pulse over one beat: a strong beat early, a weaker one after it.
  [[nodiscard]] static double heartbeat(double phase);
  // The pass being drawn now; all outside a drawing of the world.
  [[nodiscard]] static ScreenPass pass() { return _pass; }
  struct Flash {
    std::uint32_t argb = 0;
    double alpha = 0;
    double duration = 0;
    double elapsed = 0;
  };
  [[nodiscard]] const std::vector<Flash>& flashes() const { return _flashes; }

  // Tests look inside through these.
  [[nodiscard]] const ScreenGrade& targetGrade() const { return _target; }
  [[nodiscard]] double shakeAmount() const { return _shake; }
  [[nodiscard]] double freezeLeft() const { return _freezeLeft; }
  // How often the world's picture was drawn (tests and benchmarks).
  [[nodiscard]] std::size_t framesRasterised() const { return _rasterised; }
  // How many of them were graded straight into the window's pixels.
  [[nodiscard]] std::size_t framesWrittenInPlace() const { return _writtenInPlace; }

 private:
  [[nodiscard]] bool active() const { return _sources.enabled && _sources.enabled(); }
  void drawDirect(engine::Canvas& canvas, const engine::Rect& r, engine::Vector2 offset);
  void prepareFrame(int width, int height);
  // Grades and vignettes the picture, laying `washes` (if any) on each row
  // first: in place, or straight into the window's pixels `into` where a
  // row is opaque (the others are graded in place and listed in
  // `_blendRows`, to be blended over what lies below); with `bloom` the
  // glow of its bright parts is screened over the graded rows. True when every
  // pixel of it is opaque.
  // With `cutRows` (a picture pixel is a unit of the canvas) such a row is
  // blended only over its stretch that is not opaque.
  bool gradePixels(const ScreenGrade& g, bool grading, bool bloom, const engine::PixelWashes* washes = nullptr,
                   const engine::QPainterCanvas::PixelsToReplace* into = nullptr, bool cutRows = false);
  void renderFlashes(engine::Canvas& canvas, const engine::Rect& r) const;
  void renderHeartbeat(engine::Canvas& canvas, const engine::Rect& r);
  // The flashes and the heartbeat over the scene, then the interface pass.
  void finishFrame(engine::Canvas& canvas, const engine::Rect& r, engine::Vector2 offset);
  static ScreenPass _pass;

  Sources _sources;
  ScreenGrade _grade;
  ScreenGrade _target;
  double _time = 0;
  double _shake = 0;
  double _freezeLeft = 0;
  double _heartbeatLevel = 0;
  double _heartbeatPhase = 0;
  RimPicture _heartbeatRim;
  bool _heldValid = false;
  bool _frameOpaque = false;
  std::vector<Flash> _flashes;
  std::size_t _rasterised = 0;
  std::size_t _writtenInPlace = 0;
  // The world's picture, device pixels, and what its vignette was made for.
  std::unique_ptr<engine::QtImage> _frame;
  ScreenBloom _bloom;
  // Whether the last frame's glow reached a quarter of its pixels or more.
  bool _bloomLit = false;
  // Where each row of a frame whose glow is laid after its grade went.
  struct GlowRow {
    std::uint32_t* at = nullptr;
    bool opaque = false;
  };
  std::vector<GlowRow> _glowRows;
  // The vignette's factors over a quarter of the frame, (w + 1) / 2 x
  // (h + 1) / 2: the other quarters mirror it.
  std::vector<std::uint16_t> _vignette;
  // The right half of each of those rows, mirrored: w - (w + 1) / 2 a row.
  std::vector<std::uint16_t> _vignetteMirrored;
  // How far each pixel of a quarter of the frame lies towards its corner
  // (the other quarters mirror it), kept while the frame keeps its size so a
  // change of strength only looks the shares up.
  std::vector<double> _vignetteReach;
  int _reachW = 0;
  int _reachH = 0;
  // Factors of a row without vignette.
  std::vector<std::uint16_t> _plainRow;
  // The rows of the last frame written into the window's pixels that were
  // not opaque, and of each the stretch [from, to) of its pixels that is
  // blended; `graded` is where the row was graded, in the window's pixels,
  // when that was not the picture.
  struct BlendRow {
    int y = 0;
    int from = 0;
    int to = 0;
    std::uint32_t* graded = nullptr;
  };
  std::vector<BlendRow> _blendRows;
  int _vignetteW = 0;
  int _vignetteH = 0;
  double _vignetteStrength = -1;
  // Counts the vignette's factors made anew.
  std::uint64_t _vignetteRevision = 0;
};

// The world root: drawn through the screen effects, it lets each pass take
// only the children that belong to it.
class ScreenFxWorld final : public engine::World {
 public:
  void renderFromCamera(engine::Canvas& canvas) override;
};

// Lightning while it storms: a strike every 14 to 40 s, a flicker after
// most, the thunder a moment later.
class StormLightning {
 public:
  // The draws come from `random` (uniform in [0, 1)); none gives an own
  // unseeded source.
  explicit StormLightning(std::function<double()> random = nullptr);
  template <typename Flash, typename Thunder>
  void update(bool active, Flash&& flash, Thunder&& thunder, double dt) {
    if (!active) {
      _nextStrike = _nextStrike > 7 ? _nextStrike : 7;
      _afterFlash = -1;
      _thunderIn = -1;
      return;
    }
    if (!(dt >= 0) || dt > 1e6) dt = 0;
    if (_afterFlash >= 0) {
      _afterFlash -= dt;
      if (_afterFlash < 0) flash(0.7);
    }
    if (_thunderIn >= 0) {
      _thunderIn -= dt;
      if (_thunderIn < 0) thunder();
    }
    _nextStrike -= dt;
    if (_nextStrike > 0) return;
    _nextStrike = 14 + 26 * draw();
    flash(1.0);
    if (draw() < 0.65) _afterFlash = 0.09 + 0.1 * draw();
    _thunderIn = 0.5 + 2 * draw();
  }

  // Tests look inside through these.
  [[nodiscard]] double nextStrike() const { return _nextStrike; }
  [[nodiscard]] double afterFlash() const { return _afterFlash; }
  [[nodiscard]] double thunderIn() const { return _thunderIn; }

 private:
  double draw();
  std::function<double()> _random;
  std::mt19937 _own;
  double _nextStrike = 14;
  double _afterFlash = -1;
  double _thunderIn = -1;
};

}  // namespace quill::client
