/*
 * Loads asset text through a cache kept in the base class, with the source left to the load of
 * each subclass. The folder bundle checks a path's form before it touches the disk; the memory
 * bundle answers from two maps. One shared slot holds the bundle the whole process uses.
 */
#include "sim/core/asset_bundle.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace quill::sim {

AssetNotFoundError::AssetNotFoundError(const std::string& path)
    : std::runtime_error("Asset not found: " + path), _path(path) {}

AssetReadError::AssetReadError(const std::string& path, const std::string& reason)
    : std::runtime_error("Asset " + path + " cannot be read: " + reason), _path(path) {}

const std::string& AssetBundle::readText(const std::string& path) {
  if (const auto it = _cache.find(path); it != _cache.end()) return it->second;
  ++_storeReads;
  // A load that throws leaves nothing in the cache, so the next call tries the store again.
  std::string text = load(path);
  // A read hook may have cached the path meanwhile; the first text stays.
  return _cache.emplace(path, std::move(text)).first->second;
}

FolderAssetBundle::FolderAssetBundle(std::filesystem::path root) : _root(std::move(root)) {}

std::string FolderAssetBundle::load(const std::string& path) {
  const std::filesystem::path relative(path);
  if (path.empty() || relative.is_absolute() || relative.has_root_name()) {
    throw AssetReadError(path, "not a relative asset path");
  }
  // Whole parts are compared, so a/../b is refused though it stays inside, while a..b passes.
  for (const auto& part : relative) {
    if (part == "..") throw AssetReadError(path, "the path leaves the data folder");
  }
  const std::filesystem::path file = _root / relative;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) throw AssetNotFoundError(path);
  if (!std::filesystem::is_regular_file(status)) throw AssetReadError(path, "not a file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw AssetReadError(path, "the file does not open");
  std::ostringstream out;
  out << in.rdbuf();
  // An empty file sets failbit on out only, so testing in lets it through as empty text.
  if (in.bad()) throw AssetReadError(path, "the read failed");
  return std::move(out).str();
}

// A text already cached by readText stays in use until clearCache, whatever is put here.
void MemoryAssetBundle::put(const std::string& path, std::string text) {
  _unreadable.erase(path);
  _texts.insert_or_assign(path, std::move(text));
}

void MemoryAssetBundle::putUnreadable(const std::string& path) {
  _texts.erase(path);
  _unreadable.insert_or_assign(path, true);
}

void MemoryAssetBundle::remove(const std::string& path) {
  _texts.erase(path);
  _unreadable.erase(path);
}

std::string MemoryAssetBundle::load(const std::string& path) {
  // Running first, the hook can still change what this load finds.
  if (_hook != nullptr) _hook(path, _hookContext);
  if (_unreadable.contains(path)) throw AssetReadError(path, "unreadable");
  const auto it = _texts.find(path);
  if (it == _texts.end()) throw AssetNotFoundError(path);
  return it->second;
}

namespace {

std::shared_ptr<AssetBundle>& applicationBundleSlot() {
  static std::shared_ptr<AssetBundle> bundle = std::make_shared<FolderAssetBundle>(".");
  return bundle;
}

}  // namespace

AssetBundle& applicationAssetBundle() {
  return *applicationBundleSlot();
}

void setApplicationAssetBundle(std::shared_ptr<AssetBundle> bundle) {
  // A null bundle is ignored, so the slot always has something to dereference.
  if (bundle) applicationBundleSlot() = std::move(bundle);
}

}  // namespace quill::sim
