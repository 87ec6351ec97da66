/*
 * Loads images by name through a bundle and a decoder, keeping one entry per name that holds
 * either a pending future or the decoded image. The first load creates the entry and registers a
 * callback that swaps the future for the image; a failed future is left in place, which is what
 * later loads then receive.
 */
#include "engine/cache/images.h"

#include "engine/cache/asset_bundle.h"
#include "engine/game/quarry.h"

namespace quill::engine {

Images::Images(std::string prefix, std::shared_ptr<AssetBundle> bundle, std::shared_ptr<ImageDecoder> decoder)
    : _prefix(std::move(prefix)),
      _bundle(std::move(bundle)),
      _decoder(std::move(decoder)),
      _entries(std::make_shared<std::unordered_map<std::string, ImageAsset>>()) {}

ImageFuture Images::load(const std::string& name) {
  auto it = _entries->find(name);
  if (it == _entries->end()) {
    it = _entries->emplace(name, ImageAsset{}).first;
    ImageFuture pending = _fetchToMemory(name);
    it->second.pending = pending;
    // A weak pointer, so a slow decode does not keep a destroyed cache's entries alive.
    std::weak_ptr<std::unordered_map<std::string, ImageAsset>> entries = _entries;
    pending.then([entries, name](const ImageFuture& settled) {
      const auto map = entries.lock();
      if (!map || settled.hasError()) return;
      auto entry = map->find(name);
      if (entry == map->end()) return;
      entry->second.image = settled.value();
      entry->second.pending = {};
    });
    // If the callback has run by now, it has cleared the pending future and the image is in the
    // entry.
    if (!it->second.pending.valid()) return ImageFuture::ready(it->second.image);
    return it->second.pending;
  }
  if (it->second.pending.valid()) return it->second.pending;
  return ImageFuture::ready(it->second.image);
}

std::shared_ptr<Image> Images::fromCache(const std::string& name) const {
  const auto it = _entries->find(name);
  return it == _entries->end() ? nullptr : it->second.image;
}

ImageFuture Images::_fetchToMemory(const std::string& name) {
  // A missing asset or a throwing decoder becomes a failed future, so callers handle both like a
  // decode that fails later.
  try {
    AssetBundle& bundle = _bundle ? *_bundle : Quarry::bundle();
    ImageDecoder& decoder = _decoder ? *_decoder : Quarry::imageDecoder();
    return decoder.decode(bundle.load(_prefix + name), name);
  } catch (...) {
    return ImageFuture::failed(std::current_exception());
  }
}

}  // namespace quill::engine
