/*
 * Turns blows into shakes, flashes and brief freezes on a borrowed ScreenFx, which must stay alive
 * while attached. The switch is asked again at each blow that qualifies, so turning it off takes
 * effect at once.
 */
#include "components/game/ambient/impact_feedback.h"

#include <algorithm>

#include "components/game/ambient/screen_fx.h"

namespace quill::client {

void ImpactFeedback::attach(ScreenFx* screenFx, std::function<bool()> enabled) {
  _screenFx = screenFx;
  _enabled = std::move(enabled);
}

void ImpactFeedback::playerHit(std::int64_t damage, std::int64_t maxHp) const {
  if (damage <= 0 || maxHp <= 0 || !wanted()) return;
  const double r = static_cast<double>(damage) / static_cast<double>(maxHp);
  // Scratches below an eighth of the hero's life pass without a jolt.
  if (r < 0.12) return;
  // Runs from 0 at 12% of full life to 1 at 42%: 24% gives 0.4, a shake of 0.51 and no freeze.
  const double v = std::clamp((r - 0.12) / 0.3, 0.0, 1.0);
  _screenFx->shake(0.35 + 0.4 * v);
  _screenFx->flash(kPlayerHitArgb, 0.08 + 0.1 * v, 0.22);
  if (v > 0.5) _screenFx->freeze(0.06);
}

void ImpactFeedback::monsterHit(bool byLocalPlayer, bool critical) const {
  if (!byLocalPlayer || !critical || !wanted()) return;
  _screenFx->freeze(0.05);
  _screenFx->shake(0.3);
  _screenFx->flash(kCriticalArgb, 0.1, 0.14);
}

void ImpactFeedback::groundSlam() const {
  if (!wanted()) return;
  _screenFx->shake(0.65);
}

}  // namespace quill::client
