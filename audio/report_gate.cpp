/*
 * Times each line from its last admission; refused repeats leave that time alone, so steady
 * repetition cannot keep a line silent.
 */
#include "audio/report_gate.h"

namespace quill::audio {

bool ReportGate::admit(const std::string& line, double nowMs, bool repeats) {
  const auto said = _saidAt.find(line);
  if (said != _saidAt.end()) {
    if (!repeats || nowMs - said->second < kRepeatAfterMs) return false;
    said->second = nowMs;
    return true;
  }
  if (_saidAt.size() >= kRemembered) _saidAt.clear();
  _saidAt.emplace(line, nowMs);
  return true;
}

}  // namespace quill::audio
