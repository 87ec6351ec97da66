#pragma once
// What a player reads when the account service fails or refuses, and where
// the service is. Every text here is final; callers show it as plain text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "save/character_world_state.h"

namespace quill::client {

inline constexpr const char* kSessionExpiredText = "Your session expired. Please log in again.";
// Asked of an account while none is signed in; nothing was sent.
inline constexpr const char* kAccountLoginRequiredText = "Account login required.";

struct AccountError {
  std::string message;
  // The service no longer accepts the session; the sign-in page takes over.
  bool sessionExpired = false;
  // The code was "name taken" (a character name).
  bool nameTaken = false;
};

[[nodiscard]] std::string friendlyAccountError(const std::optional<std::string>& code, const std::string& fallback);
[[nodiscard]] std::string accountServerErrorMessage(int status);
[[nodiscard]] std::string tooManyAttemptsMessage(std::optional<std::int64_t> seconds);
[[nodiscard]] std::string accountServerUnreachableMessage(const std::string& host);
// The body as UTF-8 JSON; anything but an object reads as an empty object.
[[nodiscard]] SheetJson decodeAccountBody(std::string_view bytes);
// `retryAfterHeader` is the "retry-after" header's text, if any.
[[nodiscard]] AccountError accountClientError(int status, const SheetJson& body,
                                              const std::optional<std::string>& retryAfterHeader,
                                              const std::string& fallback);
[[nodiscard]] std::string parseAccountApiHost(std::string_view text);
// One path segment: every byte but letters, digits, "-", "_" and "~" percent-encoded.
[[nodiscard]] std::string percentEncodePathSegment(std::string_view segment);

}  // namespace quill::client
