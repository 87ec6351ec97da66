/*
 * Turns account claims into a signed text token and back, and finds the secret that signs it.
 * Issuing dumps the claims to JSON, encodes that text and signs the encoded form. Verifying splits
 * the token at its dot, decodes both halves, uses the key id from the still unproven claims only
 * to pick a secret, and reads the other claims once the signature matches. No token is remembered
 * here, so whether its session was revoked is a question for the server store.
 */
#include "server/session_tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "sim/core/clock.h"

namespace quill::server {
namespace {

// The result is the raw digest, 32 bytes for SHA-256. It may contain NUL bytes, so its length
// comes from len and not from a terminator.
std::string hmac(const std::string& key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
           data.size(), out, &len) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return {reinterpret_cast<const char*>(out), len};
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length libsodium asks for counts a terminating NUL: a 32-byte digest needs 44 bytes here,
  // of which 43 are text.
  std::string out(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kVariant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  // Refuses padding, other alphabets and spare bits that are not zero, so a
  // text has one spelling only.
  std::string out(text.size() / 4 * 3 + 2, '\0');
  std::size_t length = 0;
  // No end pointer is passed, so trailing characters that cannot be decoded fail the call. The
  // buffer fits a digest exactly: 43 characters give 43 / 4 * 3 + 2 = 32 bytes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no secure random bytes");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

SessionTokenSigner::SessionTokenSigner(std::string keyId, std::string secret, const sim::Clock& clock)
    : _keyId(std::move(keyId)), _clock(&clock) {
  if (secret.size() < 32) throw std::invalid_argument("the token secret must hold at least 32 bytes");
  _secrets[_keyId] = std::move(secret);
}

std::string SessionTokenSigner::issue(TokenClaims claims) const {
  claims.keyId = _keyId;
  // Only a zero issue time is filled in. expiresAtMs is signed as given, so a caller that leaves
  // it at 0 gets a token verify refuses as expired.
  if (claims.issuedAtMs == 0) claims.issuedAtMs = _clock->nowMillis();
  nlohmann::ordered_json j;
  j["acc"] = claims.accountId;
  j["chr"] = claims.characterId;
  j["sid"] = claims.sessionId;
  j["iat"] = claims.issuedAtMs;
  j["exp"] = claims.expiresAtMs;
  j["kid"] = claims.keyId;
  const std::string payload = base64UrlEncode(j.dump());
  return payload + "." + base64UrlEncode(hmac(_secrets.at(_keyId), payload));
}

std::optional<TokenClaims> SessionTokenSigner::verify(std::string_view token) const {
  if (token.size() > 4096) return std::nullopt;
  const std::size_t dot = token.find('.');
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view payload = token.substr(0, dot);
  const auto signature = base64UrlDecode(token.substr(dot + 1));
  const auto claimsText = base64UrlDecode(payload);
  // The decoder takes only the canonical text, so a token has one spelling.
  if (!signature || !claimsText) return std::nullopt;
  // With exceptions off, text that is not JSON gives a discarded value, which the is_object test
  // below turns away.
  nlohmann::json j = nlohmann::json::parse(*claimsText, nullptr, false);
  if (!j.is_object() || !j.contains("kid") || !j["kid"].is_string()) return std::nullopt;
  const auto key = _secrets.find(j["kid"].get<std::string>());
  if (key == _secrets.end()) return std::nullopt;
  const std::string expected = hmac(key->second, payload);
  // The sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both
  // sides.
  if (signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const auto text = [&j](const char* k) -> std::optional<std::string> {
    return j.contains(k) && j[k].is_string() ? std::optional(j[k].get<std::string>()) : std::nullopt;
  };
  const auto number = [&j](const char* k) -> std::optional<std::int64_t> {
    return j.contains(k) && j[k].is_number_integer() ? std::optional(j[k].get<std::int64_t>()) : std::nullopt;
  };
  const auto acc = text("acc"), chr = text("chr"), sid = text("sid");
  const auto iat = number("iat"), exp = number("exp");
  if (!acc || !chr || !sid || !iat || !exp || acc->empty() || sid->empty()) return std::nullopt;
  // The expiry instant itself is too late: a token with exp 5000 is refused when the clock reads
  // 5000.
  if (*exp <= _clock->nowMillis()) return std::nullopt;
  return TokenClaims{*acc, *chr, *sid, *iat, *exp, key->first};
}

std::string loadTokenSecret(const std::string& setting, const std::string& path) {
  if (!setting.empty()) return setting;
  if (path.empty()) throw std::runtime_error("no token secret setting and no secret file");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // The mask keeps the group and other bits: 0640 & 077 is 040 and refused, 0600 & 077 is 0 and
    // accepted.
    if ((st.st_mode & 077) != 0) {
      throw std::runtime_error("the token secret file " + path + " must be readable by its owner only (chmod 600)");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string secret = ss.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    if (secret.size() < 32) throw std::runtime_error("the token secret file " + path + " holds under 32 bytes");
    return secret;
  }
  // 32 random bytes become 64 hex characters, well over the 32 the signer demands.
  const std::string secret = randomHex(32);
  // The mask is narrowed before the file is created, so it is private from its first moment. It
  // belongs to the whole process and is put back at once.
  const mode_t old = ::umask(077);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ::umask(old);
  if (!out) throw std::runtime_error("cannot write the token secret file " + path);
  out << secret << '\n';
  out.close();
  ::chmod(path.c_str(), 0600);
  return secret;
}

}  // namespace quill::server
