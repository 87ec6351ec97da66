#pragma once
// The server log: one line per record,
//   [2026-01-02T03:04:05.000Z] [world-sim] [INFO] message key=value ...
// written to a sink (standard error by default). Lines past the budget of a
// second are counted and summed up in one line instead, so a flood of faults
// cannot stall the loop on a slow terminal. Secrets never reach it: callers
// log ids, never tokens or passwords.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace quill::sim {

class Clock;

enum class LogLevel : std::uint8_t { info, warn, error, fatal };

[[nodiscard]] std::string_view logLevelName(LogLevel level) noexcept;

using LogField = std::pair<std::string_view, std::string_view>;

// The paced kind of the refused hellos, whichever part of the server refuses them.
inline constexpr std::string_view kHelloRefusedKind = "hello refused";

// "message key=value ..."; a value with blanks, quotes or "=" is quoted.
[[nodiscard]] std::string formatLogMessage(std::string_view message, std::initializer_list<LogField> fields);

class WorldSimLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Standard error and the system clock.
  WorldSimLog();
  WorldSimLog(Sink sink, const Clock* clock, int linesPerSecond = 200, int linesPerKindPerSecond = 5);

  void write(LogLevel level, std::string_view message, std::initializer_list<LogField> fields = {});
  void info(std::string_view message, std::initializer_list<LogField> fields = {}) {
    write(LogLevel::info, message, fields);
  }
  void warn(std::string_view message, std::initializer_list<LogField> fields = {}) {
    write(LogLevel::warn, message, fields);
  }
  void error(std::string_view message, std::initializer_list<LogField> fields = {}) {
    write(LogLevel::error, message, fields);
  }

  // A line that a stranger can cause at will (a refused connection, a
  // refused hello, a failed sign-in): at most a few of each `kind` a second
  // go out, the rest are counted, and once their second is over one line
  // says how many of that kind were left out. A flood then costs the disk a
  // handful of lines a second and leaves the budget of the others alone.
  void writeLimited(std::string_view kind, LogLevel level, std::string_view message,
                    std::initializer_list<LogField> fields = {});
  // Writes the counts left out in seconds that have ended; the server's loop
  // calls it, so a flood that stopped is summed up without waiting for the
  // next line.
  void flushLeftOut();

  // The process-wide log; tests may replace its sink.
  static WorldSimLog& shared();
  void setSink(Sink sink) {
    const std::lock_guard lock(_mutex);
    _sink = std::move(sink);
  }

  // Tests look inside through these.
  // Read only: tests look at the lines the rate limit dropped through it.
  [[nodiscard]] std::int64_t droppedLines() const noexcept { return _droppedTotal; }

 private:
  [[nodiscard]] std::string line(LogLevel level, std::string_view text) const;
  void writeLocked(std::int64_t second, LogLevel level, std::string_view message,
                   std::initializer_list<LogField> fields);
  void reportLeftOutLocked(std::int64_t second);

  struct KindWindow {
    std::int64_t second = -1;
    int lines = 0;
    std::int64_t leftOut = 0;
  };

  // The account service writes from its own thread.
  std::mutex _mutex;
  Sink _sink;
  const Clock* _clock;
  int _linesPerSecond;
  std::int64_t _windowSecond = -1;
  int _linesInWindow = 0;
  std::int64_t _droppedInWindow = 0;
  std::int64_t _droppedTotal = 0;
  int _linesPerKindPerSecond;
  // Keyed by the program's own few kind names, never by a peer's text.
  std::map<std::string, KindWindow, std::less<>> _kinds;
};

}  // namespace quill::sim
