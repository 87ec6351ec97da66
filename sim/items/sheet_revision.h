#pragma once
// The revision counter of a stored character sheet: each write raises it, so
// a commit computed from an older sheet can be told apart.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace quill::sim {

// "sheetRevision" cut to an integer, 0 when absent; a value that is not a
// number throws std::invalid_argument.
[[nodiscard]] std::int64_t sheetRevisionFrom(const nlohmann::ordered_json& sheet);
// Writes the next revision into the sheet and returns it.
std::int64_t bumpSheetRevision(nlohmann::ordered_json& sheet);

}  // namespace quill::sim
