/*
 * Decides whether a kind of world event is hidden by asking an unexpired override first and the
 * general mute flag second. Both are read from the preferences on construction and written back
 * together by each setter. Setters notify listeners before saving, so a failed write still leaves
 * the new choice in effect.
 */
#include "client/settings/global_event_mutes.h"

#include <QDebug>
#include <chrono>
#include <nlohmann/json.hpp>

namespace quill::client {
namespace {

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// An empty clock falls back to the system clock. Loading runs in the body because it already needs
// the clock member.
GlobalEventMutes::GlobalEventMutes(Preferences& preferences, NowMs nowMs)
    : _preferences(&preferences), _nowMs(nowMs ? std::move(nowMs) : NowMs(systemNowMs)) {
  load();
}

bool GlobalEventMutes::isHidden(const std::string& kind) const {
  // An expired override may still sit in the map, since only saving removes it, so the time is
  // checked on each call.
  if (const auto it = _overrides.find(kind); it != _overrides.end() && _nowMs() < it->second.untilMs) {
    return it->second.hidden;
  }
  return _muteFuture;
}

void GlobalEventMutes::setMuteFutureEvents(bool value) {
  const bool changed = value != _muteFuture;
  _muteFuture = value;
  if (changed) notifyListeners();
  save();
}

// With a start at 1,000,000 the choice holds through 1,059,999, and the flag rules again from
// 1,060,000.
void GlobalEventMutes::setOverride(std::int64_t startMs, bool hidden) {
  // Only the night reign is chosen one occurrence at a time.
  _overrides["night_reign"] = Override{hidden, startMs + kOverrideAfterStartMs};
  notifyListeners();
  save();
}

void GlobalEventMutes::load() {
  _muteFuture = _preferences->getBool(kMuteFutureKey).value_or(false);
  const std::optional<std::string> text = _preferences->getString(kOverridesKey);
  if (text) {
    // With exceptions turned off, malformed text comes back as a discarded value.
    const nlohmann::json stored = nlohmann::json::parse(*text, nullptr, false);
    if (stored.is_discarded() || !stored.is_object()) {
      qDebug().noquote() << "GlobalEventMutes: load failed: the overrides are not a JSON object";
      return;
    }
    const std::int64_t now = _nowMs();
    for (const auto& [kind, entry] : stored.items()) {
      if (!entry.is_object()) continue;
      const auto hidden = entry.find("hidden");
      const auto until = entry.find("until");
      if (hidden == entry.end() || until == entry.end() || !hidden->is_boolean() || !until->is_number_integer()) {
        continue;
      }
      const auto untilMs = until->get<std::int64_t>();
      if (now < untilMs) _overrides[kind] = Override{hidden->get<bool>(), untilMs};
    }
  }
  notifyListeners();
}

void GlobalEventMutes::save() {
  const std::int64_t now = _nowMs();
  // The exact complement of the test in isHidden, so no override still in force is dropped.
  std::erase_if(_overrides, [now](const auto& entry) { return entry.second.untilMs <= now; });
  nlohmann::json stored = nlohmann::json::object();
  for (const auto& [kind, o] : _overrides) stored[kind] = {{"hidden", o.hidden}, {"until", o.untilMs}};
  // A store that cannot be written leaves the choice for this run only.
  try {
    _preferences->setBool(kMuteFutureKey, _muteFuture);
    _preferences->setString(kOverridesKey, stored.dump());
  } catch (const std::exception& e) {
    qDebug().noquote() << "GlobalEventMutes: save failed:" << e.what();
  }
}

}  // namespace quill::client
