#pragma once
// Signed session tokens: base64url(claims JSON) "." base64url(HMAC-SHA-256).
// The signature covers the claims text as sent; it is checked in constant
// time before a single claim is read. A token names its key id, so a secret
// can be rotated while tokens signed with the previous one stay valid.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {
class Clock;
}

namespace quill::server {

struct TokenClaims {
  std::string accountId;
  std::string characterId = "*";  // "*": any character of the account
  std::string sessionId;
  std::int64_t issuedAtMs = 0;
  std::int64_t expiresAtMs = 0;
  std::string keyId;
};

class SessionTokenSigner {
 public:
  // The secret must hold at least 32 bytes. Throws std::invalid_argument otherwise.
  SessionTokenSigner(std::string keyId, std::string secret, const sim::Clock& clock);

  // Signs with the current key; iat and kid are filled in.
  [[nodiscard]] std::string issue(TokenClaims claims) const;
  // None for a forged, malformed or expired token, or one of an unknown key.
  [[nodiscard]] std::optional<TokenClaims> verify(std::string_view token) const;

  [[nodiscard]] const std::string& keyId() const noexcept { return _keyId; }

 private:
  std::string _keyId;
  std::map<std::string, std::string> _secrets;
  const sim::Clock* _clock;
};

// The signing secret: the setting when given; else the file, which must be
// readable by its owner only (0600); else a new random secret written to
// that file with mode 0600, so tokens survive a restart. Throws
// std::runtime_error with the reason; the secret itself is never in a message.
[[nodiscard]] std::string loadTokenSecret(const std::string& setting, const std::string& path);

[[nodiscard]] std::string base64UrlEncode(std::string_view bytes);
[[nodiscard]] std::optional<std::string> base64UrlDecode(std::string_view text);
// Lower-case hex of n secure random bytes.
[[nodiscard]] std::string randomHex(std::size_t bytes);

}  // namespace quill::server
