/*
 * Shortens whole numbers to a unit suffix with at most one decimal, in integer arithmetic
 * throughout. The sign is split off first and the magnitude formatted apart. The label builder
 * runs the same values through three formats, from full digits to the shortest, and keeps the
 * distinct results.
 */
#include "client/core/compact_number.h"

#include <algorithm>

namespace quill::client {

namespace {

std::string formatMagnitude(std::uint64_t value, std::int64_t fullBelow) {
  // The sign is tested before the cast, since a negative limit would turn into a huge unsigned
  // one. Zero or less switches the option off.
  const bool belowFull = fullBelow > 0 && value < static_cast<std::uint64_t>(fullBelow);
  if (belowFull || value < 1000) return std::to_string(value);
  std::uint64_t unit = 1000;
  const char* suffix = "k";
  if (value >= 1'000'000'000ULL) {
    unit = 1'000'000'000ULL;
    suffix = "kkk";
  } else if (value >= 1'000'000ULL) {
    unit = 1'000'000ULL;
    suffix = "kk";
  }
  // Division cuts and never rounds up: 1,999 gives 19 tenths, "1.9k", and 999,999 stays "999.9k".
  const std::uint64_t tenths = value / (unit / 10);
  const std::uint64_t whole = tenths / 10;
  const std::uint64_t tenth = tenths % 10;
  std::string out = std::to_string(whole);
  if (tenth != 0) {
    out += '.';
    out += static_cast<char>('0' + tenth);
  }
  out += suffix;
  return out;
}

}  // namespace

std::string formatCompactNumber(std::int64_t value, CompactNumberOptions options) {
  if (value < 0) {
    // The magnitude in unsigned arithmetic: negating the smallest 64-bit value would overflow.
    const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(value);
    std::string out(1, '-');
    out += formatMagnitude(magnitude, options.fullBelow);
    return out;
  }
  return formatMagnitude(static_cast<std::uint64_t>(value), options.fullBelow);
}

std::vector<std::string> resourceLabelCandidates(std::int64_t current, std::int64_t maximum,
                                                 const ResourceLabelOptions& options) {
  using Format = std::string (*)(std::int64_t);
  const Format formats[] = {
      [](std::int64_t v) { return std::to_string(v); },
      [](std::int64_t v) { return formatCompactNumber(v, {.fullBelow = 10000}); },
      [](std::int64_t v) { return formatCompactNumber(v); },
  };
  std::vector<std::string> labels;
  for (Format format : formats) {
    std::string label = format(current);
    if (options.bonus >= 1) label += " +" + format(options.bonus);
    label += options.separator + format(maximum);
    // Small values read alike in all formats: 500 of 900 yields one label.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace quill::client
