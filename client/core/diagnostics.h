#pragma once
// The client's diagnostic lines (the "[QUILL-DIAG]" trail of the settings
// sheet and of leaving a game, the sound side's troubles, the audio
// libraries' own chatter) are for whoever chases a fault: a normal run keeps
// standard error quiet, and QUILLMOOR_DIAG=1 turns them on.
#include <functional>
#include <string>

namespace quill::client {

inline constexpr const char* kDiagnosticsVariable = "QUILLMOOR_DIAG";

// Whether QUILLMOOR_DIAG is set to anything but empty or "0". Read at every
// call, so a run (or a test) may change it while the program runs.
[[nodiscard]] bool diagnosticsEnabled();

// A diagnostic print: the line goes to the debug output when diagnostics are
// on at the moment it is written, and nowhere otherwise.
[[nodiscard]] std::function<void(const std::string&)> diagnosticPrint();

}  // namespace quill::client
