#pragma once
// The Qt implementations of the engine's services: image decoding with QImage,
// offscreen rasterising into a QImage, one-line text layout with QTextLayout
// and a frame ticker on a precise QTimer.
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cache/images.h"
#include "engine/game/game_loop.h"
#include "engine/text/text_paint.h"

namespace quill::engine {

class QtImageDecoder final : public ImageDecoder {
 public:
  [[nodiscard]] ImageFuture decode(std::string bytes, const std::string& name) override;
};

class QtRasterBackend final : public RasterBackend {
 public:
  [[nodiscard]] ImageFuture rasterize(int width, int height, const std::function<void(Canvas&)>& draw) override;
  // Each call paints its own QImage, which Qt allows off the GUI thread.
  [[nodiscard]] bool rasterizesOnAnyThread() const override { return true; }
};

// One laid-out line of plain text (never rich text: player names pass here).
class QtTextLayout final : public TextLayout {
 public:
  QtTextLayout(const std::string& text, const TextStyle& style, TextDirection direction);
  [[nodiscard]] const std::string& text() const override { return _text; }
  [[nodiscard]] double width() const override { return _width; }
  [[nodiscard]] double height() const override { return _height; }
  [[nodiscard]] double alphabeticBaseline() const override { return _ascent; }
  void draw(QPainter& painter, QPointF topLeft) const;
  // Whether the font database holds `family`, as the layouts ask it: the
  // answer is remembered until the database changes.
  [[nodiscard]] static bool installedFamily(const std::string& family);

 private:
  std::string _text;
  QColor _color;
  std::unique_ptr<QTextLayout> _layout;
  double _width = 0;
  double _height = 0;
  double _ascent = 0;
};

class QtTextLayoutEngine final : public TextLayoutEngine {
 public:
  [[nodiscard]] std::shared_ptr<TextLayout> layout(const std::string& text, const TextStyle& style,
                                                   TextDirection direction) override;
};

// Ticks at a display's 60 frames a second; the first tick after a start
// reports 0. A timer's whole milliseconds cannot hold 16 2/3 ms, and a
// steady 16 ms draws 62.5 frames a second: one frame in twenty-five more
// than a display shows, each paid for in full. Each tick is aimed instead
// at its own moment on the 60 Hz grid since the start (16 or 17 ms apart),
// and a tick that comes late moves the grid rather than bunching the next
// ones to catch up.
class QtFrameTicker final : public FrameTicker {
 public:
  explicit QtFrameTicker(int framesPerSecond = 60);
  ~QtFrameTicker() override;
  void start() override;
  void stop() override;
  [[nodiscard]] bool isActive() const override { return _timer.isActive(); }

  // The wait in whole milliseconds from `nowNs` to the tick due at `dueNs`;
  // never below 0. Rounded up, so a tick never comes before its moment.
  [[nodiscard]] static int waitMs(std::int64_t nowNs, std::int64_t dueNs);
  // The moment the tick after one fired at `firedNs` (due at `dueNs`) is
  // due: the next on the grid, or a whole period after a tick that came
  // over a period late.
  [[nodiscard]] static std::int64_t nextDueNs(std::int64_t dueNs, std::int64_t firedNs, std::int64_t periodNs);

 private:
  void scheduleNext();

  QTimer _timer;
  QElapsedTimer _elapsed;
  std::int64_t _periodNs;
  std::int64_t _dueNs = 0;
  bool _firstFrame = true;
};

// Installs the Qt services and a folder bundle on `dataFolder` (the folder
// that holds "assets/") as the engine's services. Call once, after the
// QGuiApplication exists and before the first game is made.
void installQtEngineServices(const std::filesystem::path& dataFolder);

}  // namespace quill::engine
