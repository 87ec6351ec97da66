#pragma once
// What a quest master's service answer says over the game: a gamble's result
// or refusal, the lore a sensing marked, the whispers heard, or the refusal
// of any other service in the master's name. Services that open a screen
// (the cache, the supplies) say nothing here.
#include <optional>
#include <string>

namespace quill::sim {
struct QuestMasterUtilityEvent;
}

namespace quill::client {

struct QuestMasterBanner {
  std::string text;
  double seconds = 5;
};

[[nodiscard]] std::optional<QuestMasterBanner> questMasterUtilityBanner(const sim::QuestMasterUtilityEvent& event);

}  // namespace quill::client
