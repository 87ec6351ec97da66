/*
 * Holds one process-wide set of engine services, made on first use with defaults that a host can
 * replace. The accessors read the same Services object through services(). The image cache is
 * built lazily and dropped at every install, so the next call to images() makes a new one.
 */
#include "engine/game/quarry.h"

#include <stdexcept>

#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/text/text_paint.h"

namespace quill::engine {

namespace {

class MissingDecoder final : public ImageDecoder {
 public:
  ImageFuture decode(std::string, const std::string& name) override {
    // The failure travels in the future, so a caller without a decoder meets it where it handles
    // load errors, not as a throw here.
    return ImageFuture::failed(
        std::make_exception_ptr(ImageDecodeError("No image decoder is installed to decode " + name)));
  }
};

class MissingRaster final : public RasterBackend {
 public:
  ImageFuture rasterize(int, int, const std::function<void(Canvas&)>&) override {
    return ImageFuture::failed(std::make_exception_ptr(std::logic_error("No raster backend is installed")));
  }
};

struct Services {
  std::shared_ptr<AssetBundle> bundle = std::make_shared<FolderAssetBundle>(".");
  std::shared_ptr<ImageDecoder> decoder = std::make_shared<MissingDecoder>();
  std::shared_ptr<RasterBackend> raster = std::make_shared<MissingRaster>();
  std::shared_ptr<TextLayoutEngine> text = std::make_shared<BasicTextLayoutEngine>();
  double devicePixelRatio = 1;
  std::unique_ptr<Images> images;
};

Services& services() {
  static Services s;
  return s;
}

}  // namespace

void Quarry::install(const QuarryServices& installed) {
  Services& s = services();
  if (installed.bundle) s.bundle = installed.bundle;
  if (installed.imageDecoder) s.decoder = installed.imageDecoder;
  if (installed.raster) s.raster = installed.raster;
  if (installed.textLayout) s.text = installed.textLayout;
  // Unlike the pointers, the ratio is taken every time: installing with it left unset puts it back
  // to 1.
  s.devicePixelRatio = installed.devicePixelRatio;
  // References obtained from images() earlier are invalid from here on.
  s.images.reset();
}

AssetBundle& Quarry::bundle() {
  return *services().bundle;
}

Images& Quarry::images() {
  Services& s = services();
  if (!s.images) s.images = std::make_unique<Images>("assets/images/");
  return *s.images;
}

ImageDecoder& Quarry::imageDecoder() {
  return *services().decoder;
}
RasterBackend& Quarry::raster() {
  return *services().raster;
}
TextLayoutEngine& Quarry::textLayout() {
  return *services().text;
}
double Quarry::devicePixelRatio() {
  return services().devicePixelRatio;
}

}  // namespace quill::engine
