#pragma once
// The screen's answer to a heavy blow: the hero hit hard shakes and flashes
// red (and, very hard, holds still a moment); a critical hit of the hero's
// freezes, shakes and flashes warm; a ground slam of the hero's shakes.
// Silent until the world has its screen effects, and while switched off.
#include <cstdint>
#include <functional>

namespace quill::client {

class ScreenFx;

class ImpactFeedback {
 public:
  static constexpr std::uint32_t kPlayerHitArgb = 0xFFFF2A1A;
  static constexpr std::uint32_t kCriticalArgb = 0xFFFFE8C0;

  void attach(ScreenFx* screenFx, std::function<bool()> enabled);
  // `damage` as the hero took it (held to its maximum by the caller).
  void playerHit(std::int64_t damage, std::int64_t maxHp) const;
  void monsterHit(bool byLocalPlayer, bool critical) const;
  void groundSlam() const;

 private:
  [[nodiscard]] bool wanted() const { return _screenFx != nullptr && (!_enabled || _enabled()); }
  ScreenFx* _screenFx = nullptr;
  std::function<bool()> _enabled;
};

}  // namespace quill::client
