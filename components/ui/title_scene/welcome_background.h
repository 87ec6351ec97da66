#pragma once
// The backdrop and the title of the out-of-game screens: the animated title
// scene once its layers are loaded (a still landscape picture until then, or
// for good when they fail), the five-layer "QUILLMOOR" title with its
// breathing glow, and the tagline.
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "client/ui/ui_text.h"
#include "components/ui/title_scene/title_scene.h"

namespace quill::client {

// The scene's clock: advances at most about 30 times a second whatever the
// display's frame rate, and continues from where it stopped after a restart.
class TitleClock {
 public:
  static constexpr std::int64_t kMinTickMicros = 33'333;

  void start() {
    _base = _time;
    _lastTick = 0;
  }
  // `elapsedMicros` since the ticker started; true when the tick was applied.
  bool onTick(std::int64_t elapsedMicros);
  [[nodiscard]] double seconds() const { return _time; }

 private:
  double _time = 0;
  double _base = 0;
  std::int64_t _lastTick = 0;
};

// round(width x ratio), clamped to 1 .. 1536.
[[nodiscard]] int stillPictureDecodeWidth(double logicalWidth, double devicePixelRatio);

class WelcomeScreenBackground : public QWidget {
 public:
  static constexpr const char* assetPath = "assets/images/ui/quillmoor_welcome_landscape.webp";

  WelcomeScreenBackground(std::string dataFolder, QWidget* parent = nullptr);
  // Over the data folder the shell named for every out-of-game page.
  explicit WelcomeScreenBackground(QWidget* parent);
  // Set once by the shell when it starts: the folder the pages' scenery comes from.
  static void setSharedDataFolder(std::string folder);
  ~WelcomeScreenBackground() override;

  [[nodiscard]] static std::pair<double, double> alignmentForSize(QSizeF size);
  [[nodiscard]] bool animating() const { return _ticker.isActive(); }

  // Tests look inside through these.
  [[nodiscard]] bool hasScene() const { return _assets != nullptr; }
  // For tests: turns animations off, as a platform that asks for stillness
  // would; the scene then stands still.
  void setAnimationsAllowed(bool allowed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A page left for the game hides its backdrop: the scene's ticker, which
  // would wake the client sixty times a second behind the world, stops
  // until the page shows again, and the scene goes on from where it stood.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void syncTicker();
  void decodeStill();
  void advance();
  // The cloud offset, in design units, rounded to whole device pixels.
  [[nodiscard]] double quantisedCloudShift(double t) const;

  // Sky, clouds and ridge at one cloud offset, drawn once and blitted every
  // frame: the scene costs a small part of a core while idle.
  QPixmap _backdrop;
  double _backdropShift = -1;
  double _shownShift = -1;
  std::string _dataFolder;
  std::shared_ptr<const TitleSceneAssets> _assets;
  QImage _still;
  int _decodeWidth = 0;
  bool _animationsAllowed = true;
  bool _hidden = false;
  QTimer _ticker;
  QElapsedTimer _elapsed;
  TitleClock _clock;
};

// Lays the title scene behind everything on the page, kept to the page's size;
// with a veil, a dark gradient over it so the page's lists read well.
WelcomeScreenBackground* addWelcomeBackdrop(QWidget* page, bool veil);

// Blurs the alpha of an ARGB32 premultiplied image in place (three box passes
// approximating a Gaussian of the given sigma).
void blurImage(QImage& image, double sigma);

class QuillmoorTitle : public QWidget {
 public:
  QuillmoorTitle(double fontSize, double letterSpacing, bool animateGlow, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  // The glow level shown now: the curve's value, or 0.72 without the animation.
  [[nodiscard]] double glow() const;
  [[nodiscard]] QString shownText() const;
  struct GlowShadow {
    double opacity;
    double blur;
  };
  // The first glow shadow at level `g`: its opacity and blur radius.
  [[nodiscard]] static GlowShadow glowShadowAt(double g) { return {0.35 + 0.35 * g, 10 + 14 * g}; }
  // The title drawn at glow level `g` (tests and the cache).
  [[nodiscard]] QImage render(double g) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The glow follows the clock, not its timer: a hidden title's timer waits
  // and the glow shown again is the one the clock gives then.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  [[nodiscard]] QFont layerFont(int weight) const;
  [[nodiscard]] int glowLevel() const;

  int _shownLevel = -1;
  double _fontSize;
  double _letterSpacing;
  bool _animate;
  QElapsedTimer _glowClock;
  QTimer _glowTimer;
  mutable std::map<int, QImage> _cache;  // by glow level in 1/32 steps
  mutable int _cacheRevision = -1;
  L10nScope _scope;
};

class QuillmoorTitleTagline : public QWidget {
 public:
  static constexpr const char* kText = "EXPLORE   CRAFT   SOLVE MYSTERIES";
  explicit QuillmoorTitleTagline(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  L10nScope _scope;
};

}  // namespace quill::client
