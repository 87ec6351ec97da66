#pragma once
// Each image asset is read and decoded once and shared: a cache from asset
// name to decoded image. Concurrent loads of one name share one load. A load
// that fails stays failed: later loads of that name fail the same way.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/future.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

class AssetBundle;

using ImageFuture = Future<std::shared_ptr<Image>>;

class ImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns encoded bytes (PNG, WebP...) into an image; may settle later.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  [[nodiscard]] virtual ImageFuture decode(std::string bytes, const std::string& name) = 0;
};

// Renders drawing steps into a new image of a given size (pictures to images).
class RasterBackend {
 public:
  virtual ~RasterBackend() = default;
  [[nodiscard]] virtual ImageFuture rasterize(int width, int height, const std::function<void(Canvas&)>& draw) = 0;
  // Whether rasterize may run on several threads at once (each call drawing
  // into its own image); a backend that keeps state between calls says no.
  [[nodiscard]] virtual bool rasterizesOnAnyThread() const { return false; }
};

class Images {
 public:
  // Without a bundle or decoder, the engine's installed ones are used at each load.
  explicit Images(std::string prefix = "assets/images/", std::shared_ptr<AssetBundle> bundle = nullptr,
                  std::shared_ptr<ImageDecoder> decoder = nullptr);

  [[nodiscard]] ImageFuture load(const std::string& name);
  // The decoded image when it is in the cache already, else null.
  [[nodiscard]] std::shared_ptr<Image> fromCache(const std::string& name) const;
  [[nodiscard]] bool containsKey(const std::string& name) const { return _entries->contains(name); }
  [[nodiscard]] const std::string& prefix() const { return _prefix; }

 private:
  struct ImageAsset {
    std::shared_ptr<Image> image;
    ImageFuture pending;
  };
  [[nodiscard]] ImageFuture _fetchToMemory(const std::string& name);

  std::string _prefix;
  std::shared_ptr<AssetBundle> _bundle;
  std::shared_ptr<ImageDecoder> _decoder;
  // Shared with pending loads, which may settle after the cache is gone.
  std::shared_ptr<std::unordered_map<std::string, ImageAsset>> _entries;
};

}  // namespace quill::engine
