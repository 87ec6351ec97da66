/*
 * Stores secrets by key in memory, in the system keychain or in a JSON file, and answers through
 * callbacks. The memory and file stores call back before they return; a keychain job calls back
 * when it finishes. KeyringOrFileSecureStorage joins a keyring and a file: a key already in the
 * file stays with the file, other keys go to the keyring, and the first keyring error switches
 * reads and writes to the file from then on. A missing key reads as no value and no error, so
 * callers can tell it from a failure.
 */
#include "client/core/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace quill::client {

void MemorySecureStorage::read(const std::string& key, ReadCallback done) {
  auto it = _values.find(key);
  done(it == _values.end() ? std::nullopt : std::optional<std::string>(it->second), std::nullopt);
}

void MemorySecureStorage::write(const std::string& key, const std::string& value, DoneCallback done) {
  _values[key] = value;
  done(std::nullopt);
}

void MemorySecureStorage::remove(const std::string& key, DoneCallback done) {
  _values.erase(key);
  done(std::nullopt);
}

KeychainSecureStorage::KeychainSecureStorage(std::string service) : _service(std::move(service)) {}

namespace {

std::optional<std::string> errorOf(const QKeychain::Job& job) {
  if (job.error() == QKeychain::NoError) return std::nullopt;
  return job.errorString().toStdString();
}

}  // namespace

// The job deletes itself after finishing and the callback captures only done, so this storage
// object may be destroyed while the job runs.
void KeychainSecureStorage::read(const std::string& key, ReadCallback done) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(_service));
  job->setAutoDelete(true);
  job->setKey(QString::fromStdString(key));
  QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
    auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(finished);
    // Tested before errorOf, which would report a missing entry as a failure.
    if (readJob->error() == QKeychain::EntryNotFound) {
      done(std::nullopt, std::nullopt);
    } else if (auto error = errorOf(*readJob)) {
      done(std::nullopt, error);
    } else {
      done(readJob->textData().toStdString(), std::nullopt);
    }
  });
  job->start();
}

void KeychainSecureStorage::write(const std::string& key, const std::string& value, DoneCallback done) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(_service));
  job->setAutoDelete(true);
  job->setKey(QString::fromStdString(key));
  job->setTextData(QString::fromStdString(value));
  QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) { done(errorOf(*finished)); });
  job->start();
}

void KeychainSecureStorage::remove(const std::string& key, DoneCallback done) {
  auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(_service));
  job->setAutoDelete(true);
  job->setKey(QString::fromStdString(key));
  QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
    // Deleting a key that is not there leaves the store as asked.
    done(finished->error() == QKeychain::EntryNotFound ? std::nullopt : errorOf(*finished));
  });
  job->start();
}

FileSecureStorage::FileSecureStorage(std::string path, bool privateFolder)
    : _path(std::move(path)), _privateFolder(privateFolder) {}

// A file that cannot be loaded counts as not holding the key, so its error shows only once the
// file itself is used.
bool FileSecureStorage::holds(const std::string& key) const {
  std::map<std::string, std::string> values;
  if (load(values)) return false;
  return values.count(key) != 0;
}

// Returns an error text, or nothing on success. A file that does not exist is an empty store, but
// an existing file of zero length is damaged, since it holds no JSON object.
std::optional<std::string> FileSecureStorage::load(std::map<std::string, std::string>& values) const {
  QFile file(QString::fromStdString(_path));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return file.errorString().toStdString();
  const auto parsed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  if (!parsed.is_object()) return std::string("the key store file is damaged");
  for (const auto& [k, v] : parsed.items()) {
    if (v.is_string()) values[k] = v.get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> FileSecureStorage::store(const std::map<std::string, std::string>& values) const {
  if (_privateFolder) {
    const QString folder = QFileInfo(QString::fromStdString(_path)).absolutePath();
    if (!QDir().mkpath(folder)) return "cannot make the folder " + folder.toStdString();
    // Tightened on every write: a folder made earlier by another program may be open to others.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
      return "cannot make the folder " + folder.toStdString() + " private";
    }
  }
  // QSaveFile writes to a temporary file and replaces the old one at commit(), so a failure leaves
  // the earlier keys in place. commit() also fails after a failed write, which is why write() is
  // not checked.
  QSaveFile file(QString::fromStdString(_path));
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  // Narrowed to the owner before the content is written, not afterwards.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(QByteArray::fromStdString(nlohmann::json(values).dump()));
  if (!file.commit()) return file.errorString().toStdString();
  return std::nullopt;
}

void FileSecureStorage::read(const std::string& key, ReadCallback done) {
  std::map<std::string, std::string> values;
  if (auto error = load(values)) return done(std::nullopt, error);
  const auto it = values.find(key);
  done(it == values.end() ? std::nullopt : std::optional<std::string>(it->second), std::nullopt);
}

// Loads every key first because store replaces the whole file. If loading fails nothing is
// written, so a damaged file is not overwritten with this one key.
void FileSecureStorage::write(const std::string& key, const std::string& value, DoneCallback done) {
  std::map<std::string, std::string> values;
  if (auto error = load(values)) return done(error);
  values[key] = value;
  done(store(values));
}

void FileSecureStorage::remove(const std::string& key, DoneCallback done) {
  std::map<std::string, std::string> values;
  if (auto error = load(values)) return done(error);
  // With nothing to delete, store is skipped, so removing an unknown key creates neither file nor
  // folder.
  if (values.erase(key) == 0) return done(std::nullopt);
  done(store(values));
}

KeyringOrFileSecureStorage::KeyringOrFileSecureStorage(std::unique_ptr<SecureStorage> keyring, std::string filePath,
                                                       FellBack fellBack)
    : _keyring(std::move(keyring)), _file(std::move(filePath), true), _fellBack(std::move(fellBack)) {}

KeyringOrFileSecureStorage::~KeyringOrFileSecureStorage() {
  *_alive = false;
}

// Reports only the first failure. The flag is set before _fellBack runs, so a read or write made
// from that callback already goes to the file.
void KeyringOrFileSecureStorage::fallBack(const std::string& error) {
  if (_usingFile) return;
  _usingFile = true;
  if (_fellBack) _fellBack(_file.path(), error);
}

void KeyringOrFileSecureStorage::read(const std::string& key, ReadCallback done) {
  if (_usingFile || _file.holds(key) || !_keyring) {
    if (!_keyring) fallBack("no keyring");
    return _file.read(key, std::move(done));
  }
  std::weak_ptr<bool> alive = _alive;
  // alive is tested before any member is touched, because the keyring may answer after this object
  // is destroyed; _alive has then been released and the weak pointer has expired.
  _keyring->read(key, [this, alive, key, done](std::optional<std::string> value, std::optional<std::string> error) {
    if (alive.expired()) return done(std::nullopt, std::string("the key store was closed"));
    if (!error) return done(std::move(value), std::nullopt);
    fallBack(*error);
    _file.read(key, done);
  });
}

// Makes the same choice as read. If a key held by the file were written to the keyring, read would
// go on returning the old value from the file.
void KeyringOrFileSecureStorage::write(const std::string& key, const std::string& value, DoneCallback done) {
  if (_usingFile || _file.holds(key) || !_keyring) {
    if (!_keyring) fallBack("no keyring");
    return _file.write(key, value, std::move(done));
  }
  std::weak_ptr<bool> alive = _alive;
  _keyring->write(key, value, [this, alive, key, value, done](std::optional<std::string> error) {
    if (alive.expired()) return done(std::string("the key store was closed"));
    if (!error) return done(std::nullopt);
    // The captured value is written again here, and the caller gets the file's result instead of
    // the keyring's error.
    fallBack(*error);
    _file.write(key, value, done);
  });
}

void KeyringOrFileSecureStorage::remove(const std::string& key, DoneCallback done) {
  std::optional<std::string> fileError;
  // The file store calls back before it returns, so fileError is settled by the next line. If it
  // holds an error, the keyring is left untouched.
  _file.remove(key, [&fileError](std::optional<std::string> error) { fileError = std::move(error); });
  if (fileError || _usingFile || !_keyring) return done(fileError);
  std::weak_ptr<bool> alive = _alive;
  _keyring->remove(key, [this, alive, done](std::optional<std::string> error) {
    if (alive.expired()) return done(std::string("the key store was closed"));
    // A keychain that does not answer holds nothing this client can reach.
    if (error) fallBack(*error);
    done(std::nullopt);
  });
}

}  // namespace quill::client
