#pragma once
// The layers of the source tree and the check that keeps them: every source
// file is placed in one layer by its path, and each layer names the layers
// whose headers it may include. A folder that includes one above it (or one
// beside it that it was never meant to know) is reported with the file, the
// line and the include, so the fault is found without reading the tree.
#include <filesystem>
#include <string>
#include <vector>

namespace quill::layers {

struct Layer {
  std::string name;
  // Path prefixes relative to the source root: "sim/core/" for a folder, or
  // "sim/map/floor_map." for the files of one unit inside a folder of
  // another layer. The longest matching prefix decides a path's layer.
  std::vector<std::string> paths;
  // The other layers this one may include; a layer always uses itself.
  std::vector<std::string> uses;
};

// One include that the layer order does not allow but the code still needs,
// named exactly, with why it stays.
struct AllowedInclude {
  std::string file;
  std::string include;
  std::string why;
};

struct LayerRules {
  std::vector<Layer> layers;
  std::vector<AllowedInclude> exceptions;
  // Top folders that are read by no layer rule (tests, benchmarks, tools):
  // they may include anything.
  std::vector<std::string> unchecked;
};

struct Violation {
  std::string file;
  int line = 0;
  std::string include;
  std::string fileLayer;     // empty: the file lies in no layer
  std::string includeLayer;  // empty: the file lies in no layer

  [[nodiscard]] std::string describe() const;
};

// The folders of components/game from the bottom up; each is the layer
// "game/<folder>" and may use the ones before it.
[[nodiscard]] const std::vector<std::string>& gameFolderOrder();

// Quillmoor's own order, from sim/core at the bottom to the app shell on top.
[[nodiscard]] const LayerRules& projectRules();

// The layer of a path relative to the root, or none (empty) when no prefix matches.
[[nodiscard]] std::string layerOf(const LayerRules& rules, const std::string& path);

// Reads the `#include "..."` lines of every source file under `root` (build
// folders, hidden folders and the unchecked top folders left out) and
// returns each include that crosses the layer order, and each source file
// that lies in no layer. An include whose path lies in no layer (a system or
// third-party header written in quotes) is not judged. Throws
// std::filesystem::filesystem_error when the root cannot be read.
[[nodiscard]] std::vector<Violation> checkIncludeLayers(const std::filesystem::path& root, const LayerRules& rules);

// The exceptions of `rules` that no file under `root` needs any more: once a
// crossing is mended its line leaves the table, so the table never hides a
// new one of the same pair.
[[nodiscard]] std::vector<AllowedInclude> unusedExceptions(const std::filesystem::path& root, const LayerRules& rules);

}  // namespace quill::layers
