// quillmoor-replay: replays a shard's determinism record (quillmoor-server
// --record-intents) through an embedded world of the same content, seed and
// origin, and prints the world's state hash beside the one the server wrote.
// Exit 0 when they agree (or the record has no end line), 2 when they differ.
#include <CLI/CLI.hpp>
#include <fstream>
#include <nlohmann/json.hpp>
#include <iostream>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/server/intent_log.h"
#include "sim/server/shard_world.h"

namespace quill::build_paths {
extern const char* const sourceRoot;  // this build's, made by CMake
}  // namespace quill::build_paths

int main(int argc, char** argv) {
  std::string record;
  std::string contentDir = quill::build_paths::sourceRoot;
  CLI::App app{"Replay a Quillmoor shard's intent record and print its world hash"};
  app.add_option("record", record, "The record file")->required();
  app.add_option("--content-dir", contentDir, "Folder holding assets/")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  try {
    auto bundle = std::make_shared<quill::sim::FolderAssetBundle>(contentDir);
    quill::sim::setApplicationAssetBundle(bundle);
    const quill::sim::CoopWorldContent content = quill::sim::loadCoopWorldContent(bundle.get());
    std::ifstream in(record);
    if (!in) throw std::runtime_error("cannot read " + record);
    const quill::sim::ReplayResult r = quill::sim::replayIntentLog(content, in);
    std::cout << "hash=" << quill::sim::worldStateHashText(r.hash) << " tick=" << r.tick << " intents=" << r.intents
              << " recorded=" << (r.recordedHash ? quill::sim::worldStateHashText(*r.recordedHash) : "none") << '\n';
    return r.recordedHash && *r.recordedHash != r.hash ? 2 : 0;
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-replay: " << e.what() << '\n';
    return 1;
  }
}
