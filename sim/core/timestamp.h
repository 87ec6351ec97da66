#pragma once
// UTC instants with microsecond precision, and their ISO-8601 text form.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

using Timestamp = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// Date, optional "T" or space and time with optional fraction, optional "Z" or
// numeric offset (+hh, +hhmm, +hh:mm). Text without a zone is local time.
// Surrounding white space is trimmed. Unparseable text gives no value.
[[nodiscard]] std::optional<Timestamp> parseIsoTimestamp(std::string_view text);

// 2026-01-02T03:04:05.000Z; three more digits when the microseconds are not 0.
[[nodiscard]] std::string formatIsoTimestamp(Timestamp t);

[[nodiscard]] Timestamp timestampFromMillis(std::int64_t ms);
[[nodiscard]] std::int64_t timestampToMillis(Timestamp t);

}  // namespace quill::sim
