/*
 * Holds one process-wide record of content versions. Each note call reads "configVersion" from a
 * decoded document and overwrites its own field, and current returns a reference to that same
 * record, so later notes and reset show through a reference already held.
 */
#include "imports/content_versions.h"

#include <nlohmann/json.hpp>

#include "imports/content_json.h"

namespace quill::sim {
namespace {

ContentVersions& versions() {
  static ContentVersions v;
  return v;
}

// An absent key reaches the parser as nullptr and reads as 0, so a document without a version
// replaces an earlier number with 0.
std::int64_t versionOf(const Json& document) {
  return parseContentVersion(member(document, "configVersion"));
}

}  // namespace

void LoadedContentVersions::noteItems(const Json& d) {
  versions().items = versionOf(d);
}
void LoadedContentVersions::noteArmorItems(const Json& d) {
  versions().armorItems = versionOf(d);
}
void LoadedContentVersions::noteMaps(const Json& d) {
  versions().maps = versionOf(d);
}
void LoadedContentVersions::noteMonsters(const Json& d) {
  versions().monsters = versionOf(d);
}
void LoadedContentVersions::noteSpells(const Json& d) {
  versions().spells = versionOf(d);
}
const ContentVersions& LoadedContentVersions::current() {
  return versions();
}
void LoadedContentVersions::reset() {
  versions() = ContentVersions{};
}

}  // namespace quill::sim
