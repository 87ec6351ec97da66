#include "sim/server/world_sim_log.h"

#include <cstdio>

#include "sim/core/clock.h"
#include "sim/core/timestamp.h"

namespace quill::sim {
namespace {

bool needsQuotes(std::string_view v) {
  if (v.empty()) return true;
  for (const char c : v) {
    if (c == ' ' || c == '"' || c == '=' || c == '\n' || c == '\r' || c == '\t') return true;
  }
  return false;
}

void appendValue(std::string& out, std::string_view v) {
  if (!needsQuotes(v)) {
    out += v;
    return;
  }
  out += '"';
  for (const char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  out += '"';
}

const SystemClock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace

std::string_view logLevelName(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::info:
      return "INFO";
    case LogLevel::warn:
      return "WARN";
    case LogLevel::error:
      return "ERROR";
    case LogLevel::fatal:
      return "FATAL";
  }
  return "INFO";
}

std::string formatLogMessage(std::string_view message, std::initializer_list<LogField> fields) {
  std::string out(message);
  for (const auto& [key, value] : fields) {
    out += ' ';
    out += key;
    out += '=';
    appendValue(out, value);
  }
  // One record is one line, whatever a peer put into a value.
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

WorldSimLog::WorldSimLog()
    : WorldSimLog(
          [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
          },
          &systemClock()) {}

WorldSimLog::WorldSimLog(Sink sink, const Clock* clock, int linesPerSecond)
    : _sink(std::move(sink)), _clock(clock ? clock : &systemClock()), _linesPerSecond(linesPerSecond) {}

std::string WorldSimLog::line(LogLevel level, std::string_view text) const {
  std::string out = "[";
  out += formatIsoTimestamp(_clock->now());
  out += "] [world-sim] [";
  out += logLevelName(level);
  out += "] ";
  out += text;
  return out;
}

void WorldSimLog::write(LogLevel level, std::string_view message, std::initializer_list<LogField> fields) {
  const std::lock_guard lock(_mutex);
  const std::int64_t second = _clock->nowMillis() / 1000;
  if (second != _windowSecond) {
    if (_droppedInWindow > 0 && _sink) {
      _sink(line(LogLevel::warn, formatLogMessage("log lines dropped", {{"count", std::to_string(_droppedInWindow)}})));
    }
    _windowSecond = second;
    _linesInWindow = 0;
    _droppedInWindow = 0;
  }
  // A fatal line always goes out: it is the last thing the operator sees.
  if (_linesInWindow >= _linesPerSecond && level != LogLevel::fatal) {
    ++_droppedInWindow;
    ++_droppedTotal;
    return;
  }
  ++_linesInWindow;
  if (_sink) _sink(line(level, formatLogMessage(message, fields)));
}

WorldSimLog& WorldSimLog::shared() {
  static WorldSimLog log;
  return log;
}

}  // namespace quill::sim
