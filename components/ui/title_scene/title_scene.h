#pragma once
// The animated backdrop of the out-of-game screens: sky, drifting clouds,
// ridge, a breathing dragon with glow and smoke, three pixel-art torch fires,
// rising sparks and shimmering cinders, all a function of one time in
// seconds. The scene is authored in a 1280 x 720 design space that is fitted
// to cover any surface around a focus point.
#include <QImage>
#include <QSizeF>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace quill::client {

struct ArtRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
  [[nodiscard]] bool operator==(const ArtRect&) const = default;
};

class TitleSceneGeometry {
 public:
  static constexpr double kDesignWidth = 1280;
  static constexpr double kDesignHeight = 720;
  [[nodiscard]] static ArtRect artRectFor(double width, double height);
  // Each of x and y from -1 to 1.
  [[nodiscard]] static std::pair<double, double> coverAlignmentFor(double width, double height);
};

class TitleSceneMotion {
 public:
  [[nodiscard]] static double quillShimmer(int layer, double t);
  [[nodiscard]] static std::pair<double, double> dragonScale(double t);
  [[nodiscard]] static double cloudShift(double t);
  // 0 .. 1: how strongly the dragon's glow and smoke show.
  [[nodiscard]] static double dragonGlow(double t);
};

struct TitleTorch {
  double x;
  double y;
  double height;
  double width;
  double phase;
};

inline constexpr std::array<TitleTorch, 3> kTitleTorches{{
    {773, 487, 26, 10, 0},
    {858.5, 356, 21, 13, 1.7},
    {876.5, 353, 12, 6, 3.1},
}};

// fract(sin(v) * 43758.5453).
[[nodiscard]] double titleHash(double v);

struct TitleSpark {
  int x;
  int y;
  int size;
  double r, g, b, a;  // 0 .. 255 for the colour, 0 .. 1 for the opacity
};
[[nodiscard]] TitleSpark titleSparkAt(int index, double t);
inline constexpr int kTitleSparkCount = 34;

struct TorchSpan {
  int left;
  int top;
  int width;
  unsigned rgb;
};
struct TorchFire {
  double glowX, glowY, glowRadius, glowOpacity;
  std::vector<TorchSpan> spans;
};
[[nodiscard]] TorchFire titleTorchFire(const TitleTorch& torch, double t);

// The five decoded layers; the cinder masks are the cinders image split into
// one tinted layer per colour channel.
struct TitleSceneAssets {
  QImage sky;
  QImage clouds;
  QImage ridge;
  QImage dragon;
  QImage cinders;
  std::array<QImage, 3> cinderLayers;

  // The asset names under "assets/images/".
  static constexpr std::array<const char*, 5> kLayerNames{"ui/title_sky.webp", "ui/title_clouds.webp",
                                                          "ui/title_ridge.webp", "ui/title_dragon.webp",
                                                          "ui/title_quills.png"};

  // Memoised for the process; a failed load is forgotten so that the next call tries again.
  [[nodiscard]] static std::shared_ptr<const TitleSceneAssets> load(const std::string& dataFolder,
                                                                    std::string* error = nullptr);
  // Not memoised: the layers of an images folder (one that holds "ui/").
  [[nodiscard]] static std::shared_ptr<const TitleSceneAssets> loadFromImages(const std::string& imagesFolder,
                                                                              std::string* error = nullptr);

  // Tests look inside through these.
  static void forgetForTests();
};

class TitleScenePainter {
 public:
  // The whole scene at time t: the backdrop with the clouds at t, then what moves.
  static void paint(QPainter& painter, QSizeF size, const TitleSceneAssets& assets, double t);
  // The layers that stand still (sky, clouds at one offset, ridge). The clouds
  // creep a few pixels a second, so a widget can keep this as a picture and
  // redraw it only when their offset moves by a whole device pixel.
  static void paintBackdrop(QPainter& painter, QSizeF size, const TitleSceneAssets& assets, double cloudShift);
  // The dragon, cinders, sparks and torches, drawn over the backdrop every frame.
  static void paintMoving(QPainter& painter, QSizeF size, const TitleSceneAssets& assets, double t);
  // Where, in widget coordinates, paintMoving can draw; the rest of a frame
  // is the backdrop.
  [[nodiscard]] static QRectF movingBounds(QSizeF size, const TitleSceneAssets& assets);
  // The band of the clouds in widget coordinates.
  [[nodiscard]] static QRectF cloudBand(QSizeF size);
};

}  // namespace quill::client
