#pragma once
// Passwords are kept only as Argon2id hashes (libsodium's encoded form,
// which carries its own salt and cost), and compared by libsodium.
#include <string>
#include <string_view>

namespace quill::server {

struct PasswordCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
  // libsodium's interactive cost: about a tenth of a second and 64 MiB.
  static PasswordCost interactive();
  // The least libsodium allows; for tests only.
  static PasswordCost minimum();
};

// Throws std::runtime_error when libsodium cannot start or runs out of memory.
[[nodiscard]] std::string hashPassword(std::string_view password, const PasswordCost& cost);
[[nodiscard]] bool verifyPassword(std::string_view password, const std::string& hash);

}  // namespace quill::server
