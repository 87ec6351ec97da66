/*
 * Turns a message and its fields into one timestamped line and hands it to a sink, within limits
 * per second. Both write paths take the mutex, report what earlier seconds left out, and end in
 * `writeLocked`, which applies the overall limit; `writeLimited` first applies a limit per kind.
 * The methods ending in `Locked` read and change the shared counters, so their caller must already
 * hold the mutex. The sink is called under that lock too.
 */
#include "sim/server/world_sim_log.h"

#include <cstdio>

#include "sim/core/clock.h"
#include "sim/core/timestamp.h"

namespace quill::sim {
namespace {

// The length of a steering code point's UTF-8 form at `i` (a C1 control,
// a bidirectional mark, override or isolate, a line or paragraph
// separator), or 0.
std::size_t steeringSequence(std::string_view v, std::size_t i) {
  // Reading past the end gives 0, which fits none of the patterns, so a sequence cut off at the
  // end of the text is never matched.
  const auto b = [&](std::size_t k) { return k < v.size() ? static_cast<unsigned char>(v[k]) : 0u; };
  if (b(i) == 0xC2 && b(i + 1) >= 0x80 && b(i + 1) <= 0x9F) return 2;
  if (b(i) == 0xD8 && b(i + 1) == 0x9C) return 2;
  if (b(i) == 0xE2 && b(i + 1) == 0x80 && (b(i + 2) == 0x8E || b(i + 2) == 0x8F)) return 3;
  // Covers U+2028 to U+202E: the two separators and the bidirectional embeddings and overrides.
  if (b(i) == 0xE2 && b(i + 1) == 0x80 && b(i + 2) >= 0xA8 && b(i + 2) <= 0xAE) return 3;
  if (b(i) == 0xE2 && b(i + 1) == 0x81 && b(i + 2) >= 0xA6 && b(i + 2) <= 0xA9) return 3;
  return 0;
}

bool needsQuotes(std::string_view v) {
  // An empty value is written as `key=""`, so it can be told from a missing one.
  if (v.empty()) return true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c == ' ' || c == '"' || c == '=' || c < 0x20 || c == 0x7F || steeringSequence(v, i) > 0) return true;
  }
  return false;
}

// A player's text reaches the operator's terminal: its escape codes, bells
// and direction overrides are written as escapes, never as themselves.
void appendValue(std::string& out, std::string_view v) {
  if (!needsQuotes(v)) {
    out += v;
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    const auto u = static_cast<unsigned char>(c);
    // Escaped so that a quote inside the value can't end it early and pass the rest off as further
    // fields.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      // The two hex digits are the high and low four bits: 0x1B becomes \x1b.
      out += hex[u >> 4];
      out += hex[u & 15];
    } else if (const std::size_t n = steeringSequence(v, i); n > 0) {
      // Each byte is escaped by itself: U+202E, stored as E2 80 AE, becomes \xe2\x80\xae.
      for (std::size_t k = 0; k < n; ++k) {
        const auto byte = static_cast<unsigned char>(v[i + k]);
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 15];
      }
      // The loop adds the last step itself, so only n - 1 bytes are skipped here.
      i += n - 1;
    } else {
      out += c;
    }
  }
  out += '"';
}

const SystemClock& systemClock() {
  // Static, so the pointer that logs keep to it stays valid after this call.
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
  std::string out;
  // The message is the program's own, but it may carry a peer's words too.
  for (const char c : message) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += ' ';
    } else {
      out += c;
    }
  }
  for (const auto& [key, value] : fields) {
    out += ' ';
    out += key;
    out += '=';
    appendValue(out, value);
  }
  // One record is one line, whatever a peer put into a value.
  for (char& c : out) {
    // Message and values have lost their line breaks by now; only a key could still bring one.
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

// A null clock selects the system clock. A clock passed in is kept by pointer and must outlive the
// log. An empty sink is allowed: lines are counted but go nowhere.
WorldSimLog::WorldSimLog(Sink sink, const Clock* clock, int linesPerSecond, int linesPerKindPerSecond)
    : _sink(std::move(sink)),
      _clock(clock ? clock : &systemClock()),
      _linesPerSecond(linesPerSecond),
      _linesPerKindPerSecond(linesPerKindPerSecond) {}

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
  // The clock is read under the lock, so threads take their second in the order they write.
  const std::int64_t second = _clock->nowMillis() / 1000;
  reportLeftOutLocked(second);
  writeLocked(second, level, message, fields);
}

void WorldSimLog::writeLimited(std::string_view kind, LogLevel level, std::string_view message,
                               std::initializer_list<LogField> fields) {
  const std::lock_guard lock(_mutex);
  const std::int64_t second = _clock->nowMillis() / 1000;
  // Must run before the kind's window moves on: once `w.second` is the current second, an older
  // count would look like part of a flood still going on.
  reportLeftOutLocked(second);
  auto it = _kinds.find(kind);
  if (it == _kinds.end()) it = _kinds.emplace(std::string(kind), KindWindow{}).first;
  KindWindow& w = it->second;
  // Any change of second opens a new window, even if the clock steps back. `leftOut` is not reset
  // here, as the report above owns that.
  if (w.second != second) {
    w.second = second;
    w.lines = 0;
  }
  if (w.lines >= _linesPerKindPerSecond) {
    ++w.leftOut;
    return;
  }
  // Counted against the kind even if the overall limit then drops the line.
  ++w.lines;
  writeLocked(second, level, message, fields);
}

// Without a call here, a count waits for the next write. Counts from the current second still stay
// behind until a later call.
void WorldSimLog::flushLeftOut() {
  const std::lock_guard lock(_mutex);
  reportLeftOutLocked(_clock->nowMillis() / 1000);
}

void WorldSimLog::reportLeftOutLocked(std::int64_t second) {
  for (auto& [kind, w] : _kinds) {
    // Counted until the second of the flood is over, then told once.
    if (w.leftOut == 0 || w.second == second) continue;
    if (_sink) {
      // Goes straight to the sink, so the report neither uses up the overall limit nor is dropped
      // by it.
      _sink(line(LogLevel::warn,
                 formatLogMessage("log lines left out", {{"kind", kind}, {"count", std::to_string(w.leftOut)}})));
    }
    w.leftOut = 0;
  }
}

void WorldSimLog::writeLocked(std::int64_t second, LogLevel level, std::string_view message,
                              std::initializer_list<LogField> fields) {
  if (second != _windowSecond) {
    // The drop count is told by the first line of a later second. With a limit of 2, five info
    // lines in second 10 give two lines and three drops; the next line in second 11 is preceded by
    // count=3.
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
  // Fatal lines count too, so they use up room for ordinary lines in the same second.
  ++_linesInWindow;
  if (_sink) _sink(line(level, formatLogMessage(message, fields)));
}

WorldSimLog& WorldSimLog::shared() {
  // Built on first use, and the language makes that construction happen once even if several
  // threads arrive together.
  static WorldSimLog log;
  return log;
}

}  // namespace quill::sim
