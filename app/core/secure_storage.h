#pragma once
// Secure key-value storage (read, write and delete a text by key). The client
// keeps credentials and the save encryption key here; answers come through
// callbacks, because the platform's keychain answers asynchronously.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quill::client {

class SecureStorage {
 public:
  using ReadCallback = std::function<void(std::optional<std::string> value, std::optional<std::string> error)>;
  using DoneCallback = std::function<void(std::optional<std::string> error)>;

  virtual ~SecureStorage() = default;
  // A missing key reads as no value and no error.
  virtual void read(const std::string& key, ReadCallback done) = 0;
  virtual void write(const std::string& key, const std::string& value, DoneCallback done) = 0;
  virtual void remove(const std::string& key, DoneCallback done) = 0;
};

// The store of the tests: answers at once.
class MemorySecureStorage final : public SecureStorage {
 public:
  void read(const std::string& key, ReadCallback done) override;
  void write(const std::string& key, const std::string& value, DoneCallback done) override;
  void remove(const std::string& key, DoneCallback done) override;
  [[nodiscard]] const std::map<std::string, std::string>& values() const { return _values; }

 private:
  std::map<std::string, std::string> _values;
};

// The platform keychain through QtKeychain (the Secret Service on Linux, the
// Credential Manager on Windows), under the service name "Quillmoor".
class KeychainSecureStorage final : public SecureStorage {
 public:
  explicit KeychainSecureStorage(std::string service = "Quillmoor");
  void read(const std::string& key, ReadCallback done) override;
  void write(const std::string& key, const std::string& value, DoneCallback done) override;
  void remove(const std::string& key, DoneCallback done) override;

 private:
  std::string _service;
};

// A file for machines without a keyring service, and only when the player
// (or a test) names it with QUILLMOOR_INSECURE_KEYSTORE: its values are not
// encrypted at rest, so the file is created readable by its owner alone.
class FileSecureStorage final : public SecureStorage {
 public:
  explicit FileSecureStorage(std::string path);
  void read(const std::string& key, ReadCallback done) override;
  void write(const std::string& key, const std::string& value, DoneCallback done) override;
  void remove(const std::string& key, DoneCallback done) override;

 private:
  [[nodiscard]] std::optional<std::string> load(std::map<std::string, std::string>& values) const;
  [[nodiscard]] std::optional<std::string> store(const std::map<std::string, std::string>& values) const;
  std::string _path;
};

}  // namespace quill::client
