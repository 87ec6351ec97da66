#pragma once
// The interface sounds of the shell's controls. The audio engine installs the
// player; until then the sounds are counted but silent, so the rules of when
// a click plays hold (and are tested) without sound.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quill::client {

class GameSfx {
 public:
  using Player = std::function<void(std::string_view key)>;

  static void setPlayer(Player player);
  // Counts every sound the program asked for, interface or not: a click
  // stays silent after an action that asked for any sound of its own.
  static void setRequestCount(std::function<std::uint64_t()> count);

  // Plays an interface sound ("ui/click", "ui/toggle_on", ...).
  static void ui(std::string_view key);

  // Runs the action, then the click unless the action played an interface
  // sound itself; a failing action still clicks, and its failure passes on.
  [[nodiscard]] static std::function<void()> withClick(std::function<void()> action);
  template <class T>
  [[nodiscard]] static std::function<void(T)> withClickOn(std::function<void(T)> action) {
    if (!action) return {};
    return [action](T value) { withClick([&] { action(value); })(); };
  }
  // Plays the toggle sound for the new value, then calls the setter.
  [[nodiscard]] static std::function<void(bool)> withToggle(std::function<void(bool)> setter);
  // "ui/slider_tick", at most once per 70 milliseconds.
  static void sliderTick();
  static void tabSwitch() { ui("ui/tab_switch"); }
  static void toggled(bool on) { ui(on ? "ui/toggle_on" : "ui/toggle_off"); }

 private:
  static std::int64_t now();
  static std::uint64_t requests();
};

}  // namespace quill::client
