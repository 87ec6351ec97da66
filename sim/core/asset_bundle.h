#pragma once
// Packaged assets read as UTF-8 text by path ("assets/import/items.json").
// Every bundle keeps the texts it has read in a cache by path, so a second
// read of a path costs nothing, and tells a missing asset apart from an asset
// that exists but cannot be read: the co-op content loader skips the first and
// fails on the second.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quill::sim {

// No asset has this path.
class AssetNotFoundError : public std::runtime_error {
 public:
  explicit AssetNotFoundError(const std::string& path);
  [[nodiscard]] const std::string& path() const noexcept { return _path; }

 private:
  std::string _path;
};

// The asset exists (or the path is unusable) but its text cannot be had.
class AssetReadError : public std::runtime_error {
 public:
  AssetReadError(const std::string& path, const std::string& reason);
  [[nodiscard]] const std::string& path() const noexcept { return _path; }

 private:
  std::string _path;
};

class AssetBundle {
 public:
  virtual ~AssetBundle() = default;

  // The text of the asset at `path`, from the cache after the first read.
  // Throws AssetNotFoundError or AssetReadError.
  [[nodiscard]] const std::string& readText(const std::string& path);

  // Tests look inside through these.
  // Tests and benchmarks drop the kept texts to read the store again.
  void clearCache() noexcept { _cache.clear(); }
  // Reads that reached the backing store (cache misses), for tests and benchmarks.
  [[nodiscard]] std::size_t storeReads() const noexcept { return _storeReads; }

 protected:
  // Reads the asset from the backing store; same errors as readText.
  [[nodiscard]] virtual std::string load(const std::string& path) = 0;

 private:
  std::unordered_map<std::string, std::string> _cache;
  std::size_t _storeReads = 0;
};

// Files under one folder: "assets/import/items.json" is <root>/assets/import/items.json.
// Paths are relative and may not climb out of the folder; such a path is a read
// error, because content files name the paths and must not reach other files.
class FolderAssetBundle final : public AssetBundle {
 public:
  explicit FolderAssetBundle(std::filesystem::path root);
  [[nodiscard]] const std::filesystem::path& root() const noexcept { return _root; }

 protected:
  [[nodiscard]] std::string load(const std::string& path) override;

 private:
  std::filesystem::path _root;
};

// Texts held in memory, for tests and for content built at run time.
class MemoryAssetBundle final : public AssetBundle {
 public:
  MemoryAssetBundle() = default;

  void put(const std::string& path, std::string text);
  void remove(const std::string& path);

  // Tests look inside through these.
  // The path exists but reading it fails, as an unreadable file would (for
  // tests of the read errors).
  void putUnreadable(const std::string& path);
  // Runs before every store read of any path; tests use it to interleave a
  // second caller with a load that is under way.
  void setReadHook(void (*hook)(const std::string& path, void* context), void* context) noexcept {
    _hook = hook;
    _hookContext = context;
  }

 protected:
  [[nodiscard]] std::string load(const std::string& path) override;

 private:
  std::unordered_map<std::string, std::string> _texts;
  std::unordered_map<std::string, bool> _unreadable;
  void (*_hook)(const std::string&, void*) = nullptr;
  void* _hookContext = nullptr;
};

// The process-wide bundle that the catalogs read through. It starts as a
// folder bundle on the working directory; the program points it at its data
// folder before the first load.
[[nodiscard]] AssetBundle& applicationAssetBundle();
void setApplicationAssetBundle(std::shared_ptr<AssetBundle> bundle);

}  // namespace quill::sim
