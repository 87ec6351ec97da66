/*
 * Converts between ISO-8601 text and UTC instants. Parsing walks the trimmed text once with a
 * cursor, checks date and clock, then builds seconds since 1970 by arithmetic when a zone is
 * given, or through the C library for local time. Writing goes the other way into a caller's
 * buffer, and formatIsoTimestamp wraps that in a string.
 */
#include "sim/core/timestamp.h"

#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "sim/core/text.h"
#include "sim/core/timestamp_text.h"

namespace quill::sim {
namespace {

using namespace std::chrono;

// A reading position that only moves forward. peek gives a zero character at the end, so accept
// fails there without a bounds check of its own. A failed digits call may already have consumed
// characters, so its callers give up instead of trying another form.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  [[nodiscard]] bool done() const { return i >= s.size(); }
  [[nodiscard]] char peek() const { return done() ? '\0' : s[i]; }
  bool digits(int count, int& out) {
    out = 0;
    for (int k = 0; k < count; ++k) {
      if (done() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
      out = out * 10 + (s[i++] - '0');
    }
    return true;
  }
  bool accept(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
};

}  // namespace

std::optional<Timestamp> parseIsoTimestamp(std::string_view text) {
  Cursor c{trimAscii(text)};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  bool negativeYear = c.accept('-');
  if (!c.digits(4, y) || !c.accept('-') || !c.digits(2, mo) || !c.accept('-') || !c.digits(2, d)) return std::nullopt;
  if (negativeYear) y = -y;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Refuses days such as 30 February before the arithmetic below uses them.
  if (!ymd.ok()) return std::nullopt;
  std::int64_t micros = 0;
  bool hasZone = false;
  std::int64_t offsetSeconds = 0;
  if (c.accept('T') || c.accept('t') || c.accept(' ')) {
    if (!c.digits(2, h)) return std::nullopt;
    if (c.accept(':')) {
      if (!c.digits(2, mi)) return std::nullopt;
      if (c.accept(':') && !c.digits(2, sec)) return std::nullopt;
    }
    if (c.accept('.') || c.accept(',')) {
      int digitsRead = 0;
      std::int64_t frac = 0;
      while (!c.done() && std::isdigit(static_cast<unsigned char>(c.peek()))) {
        // Digits past the sixth are read but dropped, not rounded, and shorter fractions are
        // scaled up below: .5 becomes 500000 and .1234567 becomes 123456.
        if (digitsRead < 6) frac = frac * 10 + (c.peek() - '0');
        ++digitsRead;
        ++c.i;
      }
      if (digitsRead == 0) return std::nullopt;
      for (int k = digitsRead; k < 6; ++k) frac *= 10;
      micros = frac;
    }
    // Hour 24 is taken only as the exact end of the day: 2026-01-02T24:00Z comes out as
    // 2026-01-03T00:00Z.
    if (h > 24 || mi > 59 || sec > 59 || (h == 24 && (mi != 0 || sec != 0 || micros != 0))) return std::nullopt;
  }
  if (c.accept('Z') || c.accept('z')) {
    hasZone = true;
  } else if (c.peek() == '+' || c.peek() == '-') {
    const int sign = c.peek() == '-' ? -1 : 1;
    ++c.i;
    int oh = 0, om = 0;
    if (!c.digits(2, oh)) return std::nullopt;
    if (c.accept(':')) {
      if (!c.digits(2, om)) return std::nullopt;
    } else if (!c.done()) {
      if (!c.digits(2, om)) return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    hasZone = true;
    offsetSeconds = sign * (oh * 3600 + om * 60);
  }
  // Anything left over after the zone makes the whole text unparseable.
  if (!c.done()) return std::nullopt;

  const auto days = sys_days{ymd}.time_since_epoch().count();
  std::int64_t seconds = static_cast<std::int64_t>(days) * 86400 + h * 3600 + mi * 60 + sec;
  if (hasZone) {
    // A zone's clock is UTC plus its offset, so the offset is taken away: 12:00+02:00 is 10:00
    // UTC.
    seconds -= offsetSeconds;
  } else {
    // Local wall time: let the C library apply the zone and daylight rules.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    // -1 asks mktime to work out whether daylight time applies.
    tm.tm_isdst = -1;
    const std::time_t local = std::mktime(&tm);
    if (local == static_cast<std::time_t>(-1)) return std::nullopt;
    seconds = static_cast<std::int64_t>(local);
  }
  return Timestamp{microseconds{seconds * 1'000'000 + micros}};
}

// The buffer needs kIsoTimestampMaxBytes. No terminating zero is written, so the returned end is
// the only mark of the length.
char* writeIsoTimestamp(Timestamp t, char* out) {
  // The calendar and the clock from the date library; the digits written
  // here, since its stream formatting cost the server's event writer more
  // than the rest of a timestamp's work, and it writes a year before 1 BC as
  // "00-1" where the reader wants a sign and four digits.
  const auto day = date::floor<date::days>(t);
  const date::year_month_day ymd{day};
  // The day was floored, so the clock part is never negative: one microsecond before 1970 is
  // 23:59:59.999999 on 1969-12-31.
  const date::hh_mm_ss<microseconds> clock{t - day};
  const int y = static_cast<int>(ymd.year());
  const auto micro = static_cast<unsigned>(clock.subseconds().count());
  char* p = out;
  // Fills from the right, so 7 in two places becomes 07.
  const auto digits = [&p](unsigned v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
    p += width;
  };
  if (y < 0) *p++ = '-';
  const auto year = static_cast<unsigned>(y < 0 ? -y : y);
  if (year < 10000) {
    digits(year, 4);
  } else {
    p = std::to_chars(p, out + 16, year).ptr;
  }
  *p++ = '-';
  digits(static_cast<unsigned>(ymd.month()), 2);
  *p++ = '-';
  digits(static_cast<unsigned>(ymd.day()), 2);
  *p++ = 'T';
  digits(static_cast<unsigned>(clock.hours().count()), 2);
  *p++ = ':';
  digits(static_cast<unsigned>(clock.minutes().count()), 2);
  *p++ = ':';
  digits(static_cast<unsigned>(clock.seconds().count()), 2);
  *p++ = '.';
  // Milliseconds always; microseconds only when they are not a whole millisecond.
  if (micro % 1000 == 0) {
    digits(micro / 1000, 3);
  } else {
    digits(micro, 6);
  }
  *p++ = 'Z';
  return p;
}

std::string formatIsoTimestamp(Timestamp t) {
  char buf[kIsoTimestampMaxBytes];
  return std::string(buf, writeIsoTimestamp(t, buf));
}

Timestamp timestampFromMillis(std::int64_t ms) { return Timestamp{microseconds{ms * 1000}}; }
// The cast cuts toward zero: 1999 microseconds give 1 and -1999 give -1.
std::int64_t timestampToMillis(Timestamp t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }

}  // namespace quill::sim
