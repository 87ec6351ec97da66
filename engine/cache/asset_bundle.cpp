/*
 * Serves asset bytes by relative path, from files under a root folder or from a map in memory. In
 * both, an absent asset raises AssetNotFoundError carrying the path as it was asked for.
 */
#include "engine/cache/asset_bundle.h"

#include <fstream>
#include <iterator>

namespace quill::engine {

std::string FolderAssetBundle::load(const std::string& path) {
  const std::filesystem::path relative(path);
  if (path.empty() || relative.is_absolute() || relative.has_root_name()) {
    throw std::runtime_error("Asset path must be relative: " + path);
  }
  // Even a ".." that would stay inside the root is refused: "a/../b.png" throws.
  for (const auto& part : relative) {
    if (part == "..") throw std::runtime_error("Asset path climbs out of the asset folder: " + path);
  }
  const std::filesystem::path full = _root / relative;
  // With an error code the check returns false instead of throwing, so a folder or a failed lookup
  // also counts as not found.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec)) throw AssetNotFoundError(path);
  std::ifstream in(full, std::ios::binary);
  if (!in) throw std::runtime_error("Asset cannot be read: " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Asset cannot be read: " + path);
  return bytes;
}

std::string MemoryAssetBundle::load(const std::string& path) {
  ++_reads;
  const auto it = _assets.find(path);
  if (it == _assets.end()) throw AssetNotFoundError(path);
  return it->second;
}

}  // namespace quill::engine
