/*
 * Seals and opens save texts with OpenSSL and turns the bytes into base64url text with libsodium.
 * A sealed save is laid out as nonce, cipher text, tag; seal() writes that order and open() cuts
 * at the same offsets, so the two must change together. The associated data is authenticated but
 * not stored, so both calls need the same value. Sealing reports failure by throwing, while input
 * that does not authenticate or decode gives none.
 */
#include "save/save_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>

namespace quill::client {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw std::runtime_error("cannot allocate a cipher context");
  return ctx;
}

const auto* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Bytes SaveCipher::randomBytes(std::size_t count) {
  Bytes out(count);
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the secure random source failed");
  }
  return out;
}

Bytes SaveCipher::seal(const Bytes& key, std::string_view plain, std::string_view associated) {
  if (key.size() != kKeyBytes) throw std::runtime_error("the save key is not 32 bytes long");
  Bytes out = randomBytes(kNonceBytes);
  // GCM adds no padding, so the cipher text is as long as the plain text: 100 bytes become 12 +
  // 100 + 16 = 128, with the tag at offset 112.
  out.resize(kNonceBytes + plain.size() + kTagBytes);
  CipherContext ctx = newContext();
  int len = 0;
  // The cipher is chosen first, without key or nonce, so that the nonce length is set before the
  // nonce is read from the front of out. The update without an output buffer feeds in the
  // associated data, which has to come before the text.
  bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(associated), static_cast<int>(associated.size())) == 1;
  ok = ok && EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &len, bytesOf(plain),
                               static_cast<int>(plain.size())) == 1;
  int tail = 0;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + len, &tail) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                                 out.data() + kNonceBytes + plain.size()) == 1;
  if (!ok) throw std::runtime_error("sealing the save failed");
  return out;
}

std::optional<std::string> SaveCipher::open(const Bytes& key, const Bytes& sealed, std::string_view associated) {
  // The shortest input accepted is 28 bytes, nonce and tag alone, which opens to an empty text.
  // The check also keeps the subtraction below from wrapping.
  if (key.size() != kKeyBytes || sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::size_t textBytes = sealed.size() - kNonceBytes - kTagBytes;
  std::string plain(textBytes, '\0');
  CipherContext ctx = newContext();
  int len = 0;
  Bytes tag(sealed.end() - static_cast<std::ptrdiff_t>(kTagBytes), sealed.end());
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), sealed.data()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(associated), static_cast<int>(associated.size())) == 1;
  ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                               sealed.data() + kNonceBytes, static_cast<int>(textBytes)) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1;
  int tail = 0;
  // The tag is checked here: altered bytes, another key or other associated
  // data all fail at this step, and nothing of the plain text is returned.
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

std::string base64UrlEncode(const Bytes& bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE;
  // The length sodium reports includes the NUL: 32 bytes need 44 characters plus one, 45.
  std::string out(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), kVariant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<Bytes> base64UrlDecode(std::string_view text) {
  // Unpadded text is accepted too; padding, when present, must complete the group.
  const int variant = !text.empty() && text.back() == '=' ? sodium_base64_VARIANT_URLSAFE
                                                          : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // Room for the whole groups plus the 2 bytes a partial group can hold: 43 unpadded characters
  // give 10 * 3 + 2 = 32 bytes.
  Bytes out(text.size() / 4 * 3 + 2);
  std::size_t length = 0;
  // With no end pointer given, sodium fails on text it cannot read to the last character.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr, variant) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace quill::client
