#pragma once
// The world's background preload after boot: the floor map of every catalog
// floor into the run's map cache, then every floor's navigation data, one
// piece a frame so no frame waits for all of it. A failure is kept and the
// preload goes on with the next piece: the boot has finished, and a floor
// that cannot be read fails again, with its own error, when it is entered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::client {

class FloorNav;

class BootAssetPreload {
 public:
  BootAssetPreload(std::vector<std::string> mapNames, std::vector<std::int64_t> floorIds, FloorNav* nav);
  // The catalog's floors (their map names and ids, in catalog order).
  [[nodiscard]] static BootAssetPreload forCatalog(FloorNav* nav);

  // Runs the next piece; false once everything has run.
  bool step();
  [[nodiscard]] bool done() const { return _next >= _mapNames.size() + _floorIds.size(); }
  [[nodiscard]] const std::vector<std::string>& errors() const { return _errors; }
  // Maps read and parsed by this preload (the rest were cached already).
  [[nodiscard]] std::size_t parsed() const { return _parsed; }

 private:
  // Each failure is kept; a pack whose every floor fails keeps no more than this.
  static constexpr std::size_t kMaxErrors = 32;

  std::vector<std::string> _mapNames;
  std::vector<std::int64_t> _floorIds;
  FloorNav* _nav;
  std::size_t _next = 0;
  std::size_t _parsed = 0;
  std::vector<std::string> _errors;
};

}  // namespace quill::client
