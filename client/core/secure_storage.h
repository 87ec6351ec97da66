#pragma once
// Secure key-value storage (read, write and delete a text by key). The client
// keeps credentials and the save encryption key here; answers come through
// callbacks, because the platform's keychain answers asynchronously.
#include <functional>
#include <map>
#include <memory>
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

// A file for machines without a keyring service: the one the player (or a
// test) names with QUILLMOOR_INSECURE_KEYSTORE, or the one in the user's data
// folder that KeyringOrFileSecureStorage falls back to. Its values are not
// encrypted at rest, so the file is created readable by its owner alone, and
// with `privateFolder` its folder is made and kept open to its owner alone.
class FileSecureStorage final : public SecureStorage {
 public:
  explicit FileSecureStorage(std::string path, bool privateFolder = false);
  void read(const std::string& key, ReadCallback done) override;
  void write(const std::string& key, const std::string& value, DoneCallback done) override;
  void remove(const std::string& key, DoneCallback done) override;

 private:
  [[nodiscard]] std::optional<std::string> load(std::map<std::string, std::string>& values) const;
  [[nodiscard]] std::optional<std::string> store(const std::map<std::string, std::string>& values) const;
  std::string _path;
  bool _privateFolder;

 public:
  [[nodiscard]] const std::string& path() const { return _path; }
  // Whether the file holds `key`; a file that cannot be read holds nothing.
  [[nodiscard]] bool holds(const std::string& key) const;
};

// The keychain, and the private file when no keychain answers (a bare window
// manager or a minimal install runs no Secret Service): solo play needs its
// save key, and refusing to play for want of a keyring helps no one. Once the
// keychain has failed, this run keeps to the file. A key the file holds is
// read and written there even when a keychain answers later, since the saves
// it opens were sealed with it.
class KeyringOrFileSecureStorage final : public SecureStorage {
 public:
  // Told once per run, when the file takes over: its path and the keychain's error.
  using FellBack = std::function<void(const std::string& path, const std::string& keyringError)>;

  KeyringOrFileSecureStorage(std::unique_ptr<SecureStorage> keyring, std::string filePath, FellBack fellBack);
  ~KeyringOrFileSecureStorage() override;
  void read(const std::string& key, ReadCallback done) override;
  void write(const std::string& key, const std::string& value, DoneCallback done) override;
  void remove(const std::string& key, DoneCallback done) override;

 private:
  void fallBack(const std::string& error);
  std::unique_ptr<SecureStorage> _keyring;
  FileSecureStorage _file;
  FellBack _fellBack;
  bool _usingFile = false;
  // The keychain answers later; its answers must not reach a store that is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::client
