#pragma once
// The catalog's sound effects as playable groups: takes of one sound ("_1",
// "_2" ...) under one key, keys that fall back to others when they have no
// takes, and a pick that never repeats the last take of a key.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/audio_catalog.h"

namespace quill::audio {

// The one random source of the sound side: shared by the director and the
// library it builds, so a seeded run picks the same takes.
using AudioRandom = std::mt19937_64;

class SfxLibrary {
 public:
  explicit SfxLibrary(const std::vector<AudioEntry>& entries, std::shared_ptr<AudioRandom> random = nullptr);

  [[nodiscard]] static SfxLibrary empty();
  [[nodiscard]] static SfxLibrary fromCatalog(std::shared_ptr<AudioRandom> random);

  // The key of an id: the id without a final "_<digits>".
  [[nodiscard]] static std::string keyOf(std::string_view id);

  [[nodiscard]] std::vector<std::string> groups() const;
  [[nodiscard]] std::vector<AudioEntry> takesOf(std::string_view key) const;
  [[nodiscard]] bool has(std::string_view key) const;
  // The key a request for this key plays from, or none.
  [[nodiscard]] std::optional<std::string> resolve(std::string_view key) const;
  // One take for the key, or none.
  [[nodiscard]] std::optional<AudioEntry> pick(std::string_view key);
  // Drops every take that plays this file; true when any went.
  bool removeFile(std::string_view file);

  // The fallback keys of a key, in the order they are tried.
  [[nodiscard]] static const std::vector<std::string_view>* fallbacksOf(std::string_view key);

 private:
  [[nodiscard]] std::optional<std::string> resolveAt(std::string_view key, int depth) const;
  [[nodiscard]] std::vector<const AudioEntry*> candidatesOf(std::string_view resolved) const;
  [[nodiscard]] const std::vector<AudioEntry>* groupOf(std::string_view key) const;

  std::vector<std::pair<std::string, std::vector<AudioEntry>>> _groups;
  std::unordered_map<std::string, std::size_t> _index;
  std::unordered_map<std::string, std::size_t> _lastPick;
  std::shared_ptr<AudioRandom> _random;
};

}  // namespace quill::audio
