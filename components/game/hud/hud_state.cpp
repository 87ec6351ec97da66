/*
 * Holds the clocks and texts behind the HUD's short-lived messages, and lays out none of them.
 * Handlers set a state through show, apply or begin, and GameHudState::update then ages the timed
 * ones by the frame's dt. A missing optional means nothing is shown, so expiry simply resets it.
 * The boot screen has no clock and reports its changes through a callback instead.
 */
#include "components/game/hud/hud_state.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

void GameBannerState::show(std::string text, double seconds) {
  // The chat line is added first because the next line moves the text away.
  if (_chat != nullptr) _chat->addSystem(text);
  _text = std::move(text);
  _remaining = std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultSeconds;
}

void GameBannerState::update(double dt) {
  if (!_text || !std::isfinite(dt) || dt <= 0) return;
  _remaining -= dt;
  if (_remaining <= 0) _text.reset();
}

void InfoPopupState::show(std::string text, double seconds) {
  if (text.empty()) return;
  _text = std::move(text);
  _remaining = std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultSeconds;
}

void InfoPopupState::update(double dt) {
  if (!_text || !std::isfinite(dt) || dt <= 0) return;
  _remaining -= dt;
  if (_remaining <= 0) _text.reset();
}

void DungeonTimerState::apply(double seconds) {
  // NaN fails every comparison, so without this test first it would reach the last branch and hide
  // the timer.
  if (std::isnan(seconds)) {
    _remaining = kMaxSeconds;
  } else if (seconds > 0) {
    _remaining = std::min(seconds, kMaxSeconds);
  } else {
    _remaining.reset();
  }
}

void DungeonTimerState::update(double dt) {
  if (!_remaining || !std::isfinite(dt) || dt <= 0) return;
  // The timer counts down between the world's reports and stops at 0; the
  // world decides when the dungeon actually ends.
  _remaining = std::max(0.0, *_remaining - dt);
}

void GameBootState::begin(const std::string& characterName) {
  _active = true;
  _headline = characterName.empty() ? std::string(kDefaultHeadline) : "Entering as " + characterName + "…";
  _detail = "Preparing…";
  // Called last, so a listener already reads the new headline and detail.
  if (changed) changed();
}

void GameBootState::setDetail(const std::string& text) {
  if (!_active || text == _detail) return;
  _detail = text;
  if (changed) changed();
}

void GameBootState::end() {
  if (!_active) return;
  _active = false;
  _detail.clear();
  if (changed) changed();
}

bool HudNotifyThrottle::allow(bool force, double dt) {
  if (force) {
    _accumulated = 0;
    return true;
  }
  if (std::isfinite(dt) && dt > 0) _accumulated += dt;
  // A hair of rounding must not make the third 0.04 s step wait a fourth.
  if (_accumulated < kIntervalSeconds - 1e-9) return false;
  // The overshoot is dropped, not carried: three steps of 0.04 reach 0.12, pass, and counting
  // restarts at 0.
  _accumulated = 0;
  return true;
}

// Docking wins over touch. With scale 1 and no padding or walk offset, docked gives 12, no touch
// 154.8, and landscape touch 176, or 218 with walk arrows.
double hudInfoPopupBottomOffset(const HudInfoPopupPlacement& p) {
  const double s = p.hudScale;
  if (p.hotbarDocked) return p.bottomPadding + 6 + 6;
  if (!p.touch) return p.bottomPadding + 6 + (50 * s + 6 * s + 10 + 72 * s + 2.8) + 8;
  const double base = (p.portrait ? 36 : 16) + p.bottomPadding + 6;
  if (!p.walkArrows) return base + 14 - p.walkOffsetY + 132 * s + 8;
  return base - p.walkOffsetY + 152 * s + 36 + 8;
}

std::string formatCountdown(double seconds) {
  // Clamping before the cast keeps the integer conversion in range; 59.2 becomes 60 and reads
  // "1:00".
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, DungeonTimerState::kMaxSeconds) : 0.0;
  const auto total = static_cast<std::int64_t>(std::ceil(clamped));
  const std::int64_t h = total / 3600;
  const std::int64_t m = (total / 60) % 60;
  const std::int64_t s = total % 60;
  const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(s);
  return std::to_string(m) + ":" + two(s);
}

void GameHudState::update(double dt) {
  chat.update(dt);
  banner.update(dt);
  popup.update(dt);
  dungeonTimer.update(dt);
  friendTeleport.update(dt);
  activitySummon.update(dt);
  riteStacks.tick(dt);
  passiveCooldowns.tick(dt);
}

}  // namespace quill::client
