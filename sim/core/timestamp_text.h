#pragma once
// A time's ISO-8601 text written into a buffer of the caller's, for a writer
// that copies it straight into its own text instead of through a string.
#include <cstddef>

#include "sim/core/timestamp.h"

namespace quill::sim {

// Room enough for any time's text.
inline constexpr std::size_t kIsoTimestampMaxBytes = 48;

// The text formatIsoTimestamp gives, written at out; its end is returned.
char* writeIsoTimestamp(Timestamp t, char* out);

}  // namespace quill::sim
