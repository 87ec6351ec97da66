#pragma once
// The notices that interrupt play for one moment of the hero's story: a
// hunter class gained, new spells usable, a teleport stone found and a floor
// change on its way. Each has one small state that the handlers which learn
// of the moment write and one notice that reads it. The states are made on
// first use and live as long as the program: a floor change keeps them, and
// a world that begins empties them (what was told in another world, to
// another hero perhaps, is not this one's news).
// A show or begin always tells its listeners; a dismiss, end or clear tells
// them only when it changed something.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "sim/progression/hunter_class.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {

class ClassUnlockState final : public Notifier {
 public:
  // `none` is no news and changes nothing; a class replaces one still shown.
  void show(sim::HunterClass hunterClass);
  void dismiss();
  [[nodiscard]] const std::optional<sim::HunterClass>& pendingClass() const { return _pendingClass; }

 private:
  std::optional<sim::HunterClass> _pendingClass;
};

class SpellUnlockState final : public Notifier {
 public:
  // However many level-ups a burst of news brings, the queue never grows past
  // this: the oldest waiting behind the one shown give way.
  static constexpr std::size_t kMaxQueued = 64;

  // A spell already queued is told once; its place stays.
  void enqueue(const sim::SpellDef& spell);
  [[nodiscard]] const sim::SpellDef* pending() const { return _queue.empty() ? nullptr : &_queue.front(); }
  [[nodiscard]] const std::deque<sim::SpellDef>& queue() const { return _queue; }
  void dismiss();
  void clear();

 private:
  std::deque<sim::SpellDef> _queue;
};

class TeleportStoneUnlockState final : public Notifier {
 public:
  // Told again for the same name: a second stone found replaces the first.
  void show(std::string stoneName);
  void dismiss();
  [[nodiscard]] const std::optional<std::string>& stoneName() const { return _stoneName; }

 private:
  std::optional<std::string> _stoneName;
};

class TravelState final : public Notifier {
 public:
  static constexpr const char* kInitialLabel = "Loading…";

  // The destination's name, or empty for a floor without one.
  void begin(const std::string& destination);
  // The label stays for the next look.
  void end();
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] const std::string& label() const { return _label; }

 private:
  bool _active = false;
  std::string _label = kInitialLabel;
};

[[nodiscard]] ClassUnlockState& classUnlockState();
[[nodiscard]] SpellUnlockState& spellUnlockState();
[[nodiscard]] TeleportStoneUnlockState& teleportStoneUnlockState();
[[nodiscard]] TravelState& travelState();
// Dismisses the class, spells and stone still told and ends a travel, each
// telling its listeners as its own operations do.
void clearWorldNotices();

}  // namespace quill::client
