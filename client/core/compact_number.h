#pragma once
// Compact labels for resource values on narrow interface elements:
// thousands as "k", millions as "kk", billions as "kkk", truncated to tenths.
#include <cstdint>
#include <string>
#include <vector>

namespace quill::client {

struct CompactNumberOptions {
  std::int64_t fullBelow = 1000;
};

[[nodiscard]] std::string formatCompactNumber(std::int64_t value, CompactNumberOptions options = {});

struct ResourceLabelOptions {
  std::int64_t bonus = 0;
  std::string separator = " / ";
};

// The labels for current of maximum, most detailed first, each text once.
[[nodiscard]] std::vector<std::string> resourceLabelCandidates(std::int64_t current, std::int64_t maximum,
                                                               const ResourceLabelOptions& options = {});

}  // namespace quill::client
