#pragma once
// The engine's process-wide services: the asset bundle and the image cache
// over it, the image decoder, the offscreen raster backend and
// the text layout engine. A host installs the toolkit's implementations once
// at start (the Qt layer: installQtEngineServices); until then headless
// defaults serve.
#include <memory>

namespace quill::engine {

class AssetBundle;
class Images;
class ImageDecoder;
class RasterBackend;
class TextLayoutEngine;

struct QuarryServices {
  std::shared_ptr<AssetBundle> bundle;
  std::shared_ptr<ImageDecoder> imageDecoder;
  std::shared_ptr<RasterBackend> raster;
  std::shared_ptr<TextLayoutEngine> textLayout;
  double devicePixelRatio = 1;
};

class Quarry {
 public:
  // Replaces the services that are set in `services` and starts a new image
  // cache over them.
  static void install(const QuarryServices& services);

  [[nodiscard]] static AssetBundle& bundle();
  [[nodiscard]] static Images& images();
  [[nodiscard]] static ImageDecoder& imageDecoder();
  [[nodiscard]] static RasterBackend& raster();
  [[nodiscard]] static TextLayoutEngine& textLayout();
  [[nodiscard]] static double devicePixelRatio();
};

}  // namespace quill::engine
