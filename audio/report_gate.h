#pragma once
// Which diagnostic lines of the sound side reach standard error. Without a
// sound device every later need tries the engine again, and each try failed
// with the same line: a normal run says each line once, and with
// diagnostics on a line is said again after a pause, so a fault being
// chased still shows it keeps happening.
#include <cstddef>
#include <string>
#include <unordered_map>

namespace quill::audio {

class ReportGate {
 public:
  static constexpr double kRepeatAfterMs = 10000;
  // Distinct lines remembered; past that the memory starts afresh, so a
  // stream of ever new lines costs no more than this.
  static constexpr std::size_t kRemembered = 256;

  // Whether the line is to be said now, at `nowMs` on a steady clock.
  [[nodiscard]] bool admit(const std::string& line, double nowMs, bool repeats);

 private:
  std::unordered_map<std::string, double> _saidAt;
};

}  // namespace quill::audio
