#pragma once
// Where the engine reads its asset bytes from ("assets/images/tileset/a.png").
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace quill::engine {

class AssetNotFoundError : public std::runtime_error {
 public:
  explicit AssetNotFoundError(const std::string& path) : std::runtime_error("Asset not found: " + path), _path(path) {}
  [[nodiscard]] const std::string& path() const { return _path; }

 private:
  std::string _path;
};

class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  // The bytes of the asset; throws AssetNotFoundError or another runtime error.
  [[nodiscard]] virtual std::string load(const std::string& path) = 0;
};

// Files under one folder. Asset paths are relative and never climb out of it:
// content names the paths, and must not reach other files.
class FolderAssetBundle final : public AssetBundle {
 public:
  explicit FolderAssetBundle(std::filesystem::path root) : _root(std::move(root)) {}
  [[nodiscard]] std::string load(const std::string& path) override;
  [[nodiscard]] const std::filesystem::path& root() const { return _root; }

 private:
  std::filesystem::path _root;
};

// Bytes held in memory; counts the reads it served, for tests.
class MemoryAssetBundle final : public AssetBundle {
 public:
  void put(const std::string& path, std::string bytes) { _assets[path] = std::move(bytes); }
  [[nodiscard]] std::string load(const std::string& path) override;
  [[nodiscard]] std::size_t reads() const { return _reads; }

 private:
  std::unordered_map<std::string, std::string> _assets;
  std::size_t _reads = 0;
};

}  // namespace quill::engine
