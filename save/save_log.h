#pragma once
// One line on the standard error stream for a part of a save that could not be
// used as stored and was dropped or left alone, so a player's report of a
// missing record can be traced.
#include <string_view>

namespace quill::client {

void logSaveRepair(std::string_view what);

}  // namespace quill::client
