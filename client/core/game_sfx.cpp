/*
 * Sends interface sounds to an installed player and wraps control callbacks so that they sound.
 * The player, the request counter and the time of the last slider tick are shared by the whole
 * program.
 */
#include "client/core/game_sfx.h"

#include <chrono>

namespace quill::client {

namespace {
GameSfx::Player gPlayer;
std::function<std::uint64_t()> gRequests;
std::uint64_t gPlayed = 0;
std::int64_t gLastTick = 0;
bool gTicked = false;
}  // namespace

void GameSfx::setPlayer(Player player) {
  gPlayer = std::move(player);
}
void GameSfx::setRequestCount(std::function<std::uint64_t()> count) {
  gRequests = std::move(count);
}

std::uint64_t GameSfx::requests() {
  // An installed counter replaces gPlayed altogether, so it has to count interface sounds too, or
  // nested clicks would sound twice.
  return gRequests ? gRequests() : gPlayed;
}

std::int64_t GameSfx::now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void GameSfx::ui(std::string_view key) {
  ++gPlayed;
  if (gPlayer) gPlayer(key);
}

std::function<void()> GameSfx::withClick(std::function<void()> action) {
  if (!action) return {};
  return [action] {
    const std::uint64_t before = requests();
    try {
      action();
    } catch (...) {
      if (requests() == before) ui("ui/click");
      throw;
    }
    if (requests() == before) ui("ui/click");
  };
}

std::function<void(bool)> GameSfx::withToggle(std::function<void(bool)> setter) {
  if (!setter) return {};
  return [setter](bool value) {
    ui(value ? "ui/toggle_on" : "ui/toggle_off");
    setter(value);
  };
}

void GameSfx::sliderTick() {
  const std::int64_t t = now();
  // A dropped tick leaves gLastTick alone: ticks at 0, 50 and 80 ms sound at 0 and 80.
  if (gTicked && t - gLastTick < 70) return;
  gTicked = true;
  gLastTick = t;
  ui("ui/slider_tick");
}

}  // namespace quill::client
