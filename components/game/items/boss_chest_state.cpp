/*
 * Keeps one view for each chest key and answers from those views what to draw and what to open.
 * apply turns the seconds an event carries into a moment of expiry, which the later questions
 * compare with now(). chestToOpen both asks and writes: it notes when it last named a chest, in a
 * second map that remove and clear must empty together with the views. openedMessage touches no
 * state and words its event alone.
 */
#include "components/game/items/boss_chest_state.h"

#include <chrono>
#include <cmath>

namespace quill::client {
namespace {

std::string itemsPhrase(std::int64_t n) {
  return n == 1 ? std::string("1 item") : std::to_string(n) + " items";
}

}  // namespace

sim::Timestamp BossChestState::now() const {
  if (_clock) return _clock();
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

void BossChestState::apply(const sim::BossChestEvent& e) {
  // Negative time counts as 0, and so does NaN, because std::max returns its first argument when
  // the comparison fails. 2.5 seconds become 2500 ms.
  const auto ms = static_cast<std::int64_t>(std::llround(std::max(0.0, e.secondsRemaining) * 1000.0));
  // Faded views go first, so that they do not fill the cap and push out a chest that still stands.
  forgetFaded();
  if (!_views.contains(e.chestKey) && _views.size() >= kMaxViews) {
    // The key is copied: remove erases the entry it lies in and then needs the key once more for
    // the second map.
    const std::string oldest = _views.begin()->first;
    remove(oldest);
  }
  _views.insert_or_assign(e.chestKey, BossChestView{.chestKey = e.chestKey,
                                                    .floorId = e.floorId,
                                                    .tileX = e.tileX,
                                                    .tileY = e.tileY,
                                                    .eligible = e.eligible,
                                                    .itemCount = e.itemCount,
                                                    .expiresAt = now() + std::chrono::milliseconds(ms)});
}

void BossChestState::remove(const std::string& chestKey) {
  _views.erase(chestKey);
  // Without this, a chest that returns under the same key could be held back by an old attempt.
  _lastOpenAttempt.erase(chestKey);
}

void BossChestState::forgetFaded() {
  const sim::Timestamp t = now();
  // Keys are gathered first, since erasing inside the loop would change the map being walked.
  std::vector<std::string> gone;
  for (const auto& [key, v] : _views) {
    if (t - v.expiresAt > std::chrono::milliseconds(kGraceMs)) gone.push_back(key);
  }
  for (const std::string& key : gone) remove(key);
}

std::optional<std::string> BossChestState::chestToOpen(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  const sim::Timestamp t = now();
  for (const auto& [key, v] : _views) {
    if (v.floorId != floorId || !v.eligible || v.itemCount <= 0 || v.tileX != tileX || v.tileY != tileY) continue;
    // A chest whose removal never came is not asked for again and again.
    if (t - v.expiresAt > std::chrono::milliseconds(kGraceMs)) continue;
    const sim::Timestamp* last = _lastOpenAttempt.get(key);
    // Microseconds cut to whole seconds: 2,999,999 gives 2 and waits, 3,000,000 gives 3 and
    // passes. While one chest waits, the loop may still name another on the same tile.
    if (last == nullptr || (t - *last).count() / 1'000'000 >= 3) {
      _lastOpenAttempt.insert_or_assign(key, t);
      return key;
    }
  }
  return std::nullopt;
}

// The pointers lead into _views, so use them before the next apply, remove or clear.
std::vector<const BossChestView*> BossChestState::onFloor(std::int64_t floorId) const {
  std::vector<const BossChestView*> out;
  for (const auto& [key, v] : _views) {
    if (v.floorId == floorId) out.push_back(&v);
  }
  return out;
}

const BossChestView* BossChestState::view(const std::string& chestKey) const {
  return _views.get(chestKey);
}

void BossChestState::clear() {
  _views = {};
  _lastOpenAttempt = {};
}

std::int64_t BossChestState::secondsLeft(const BossChestView& v) const {
  // The cast cuts towards zero: 1.9 seconds left reads as 1, and 0.5 as 0.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(v.expiresAt - now()).count();
  return std::max<std::int64_t>(0, left);
}

std::optional<std::string> BossChestState::openedMessage(const sim::BossChestOpenedEvent& e) {
  const std::int64_t taken = e.takenCount;
  const std::int64_t left = e.remainingCount;
  // Expiry is looked at before ok, so a faded chest gets its message whatever ok says.
  if (e.expired) {
    if (left <= 0) return "The boss chest faded: " + itemsPhrase(taken) + " sent to your bag.";
    return "The boss chest faded: " + itemsPhrase(taken) + " sent to your bag, " + itemsPhrase(left) +
           " lost (bag full).";
  }
  if (!e.ok) {
    if (e.reason == "bag_full") return "Your bag is full. Your loot waits in the boss chest.";
    if (e.reason == "sealed") return "This chest is sealed for you.";
    return std::nullopt;
  }
  if (taken <= 0) return std::nullopt;
  if (left <= 0) return "Boss chest: took " + itemsPhrase(taken) + ".";
  return "Boss chest: took " + itemsPhrase(taken) + ", " + itemsPhrase(left) + " left (bag full).";
}

bool BossChestState::warnsOfFading(const std::string& chestKey) const {
  const BossChestView* v = view(chestKey);
  return v != nullptr && v->eligible && v->itemCount > 0;
}

}  // namespace quill::client
