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

// Ticks about 60 times a second; the first tick after a start reports 0.
class QtFrameTicker final : public FrameTicker {
 public:
  explicit QtFrameTicker(int intervalMs = 16);
  ~QtFrameTicker() override;
  void start() override;
  void stop() override;
  [[nodiscard]] bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
  QElapsedTimer _elapsed;
  bool _firstFrame = true;
};

// Installs the Qt services and a folder bundle on `dataFolder` (the folder
// that holds "assets/") as the engine's services. Call once, after the
// QGuiApplication exists and before the first game is made.
void installQtEngineServices(const std::filesystem::path& dataFolder);

}  // namespace quill::engine
