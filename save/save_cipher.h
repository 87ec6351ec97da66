#pragma once
// AES-256-GCM with a 96-bit nonce and a 128-bit tag, the one cipher of the
// local saves, and the base64url text form ("=" padded) of its bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::client {

using Bytes = std::vector<std::uint8_t>;

struct SaveCipher {
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kNonceBytes = 12;
  static constexpr std::size_t kTagBytes = 16;

  // Nonce, cipher text and tag; throws std::runtime_error for a key of the
  // wrong length or when the random source fails.
  [[nodiscard]] static Bytes seal(const Bytes& key, std::string_view plain, std::string_view associated);
  // None for a wrong key, altered bytes or other associated data.
  [[nodiscard]] static std::optional<std::string> open(const Bytes& key, const Bytes& sealed,
                                                       std::string_view associated);
  [[nodiscard]] static Bytes randomBytes(std::size_t count);
};

[[nodiscard]] std::string base64UrlEncode(const Bytes& bytes);
// None for text outside the URL-safe alphabet, with wrong padding or with
// spare bits in the last character that are not zero.
[[nodiscard]] std::optional<Bytes> base64UrlDecode(std::string_view text);

}  // namespace quill::client
