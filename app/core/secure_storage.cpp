/*
 * Three stores behind one callback interface, where success is an empty error and a missing key
 * reads as neither value nor error. The memory and file stores run the callback before the call
 * returns, while the keychain store starts a job and answers when that job finishes, so callers
 * must not count on either timing. The file store keeps nothing between calls: each operation
 * loads the JSON file again, and a change writes the entire map back.
 */
#include "app/core/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QFile>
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

// Turns a finished job's outcome into the interface's form, with the keychain's own message as the
// error text. A missing entry still counts as an error here, so read and remove test for it
// themselves.
std::optional<std::string> errorOf(const QKeychain::Job& job) {
  if (job.error() == QKeychain::NoError) return std::nullopt;
  return job.errorString().toStdString();
}

}  // namespace

void KeychainSecureStorage::read(const std::string& key, ReadCallback done) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(_service));
  job->setAutoDelete(true);
  job->setKey(QString::fromStdString(key));
  // Captures only the callback, so the answer does not depend on this storage object still being
  // alive.
  QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
    auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(finished);
    // Must come before the general error test, or a key that was never stored would be reported as
    // a failure.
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

FileSecureStorage::FileSecureStorage(std::string path) : _path(std::move(path)) {}

// Fills `values` from the file and returns the error, if there is one. A file that does not exist
// yet counts as an empty store, so the first write can create it.
std::optional<std::string> FileSecureStorage::load(std::map<std::string, std::string>& values) const {
  QFile file(QString::fromStdString(_path));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return file.errorString().toStdString();
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends in the error below.
  const auto parsed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  if (!parsed.is_object()) return std::string("the key store file is damaged");
  for (const auto& [k, v] : parsed.items()) {
    // Entries that are not strings are skipped, and the next store() drops them from the file.
    if (v.is_string()) values[k] = v.get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> FileSecureStorage::store(const std::map<std::string, std::string>& values) const {
  // QSaveFile writes to a temporary file and replaces the real one at commit, so a failed save
  // leaves the earlier keys in place.
  QSaveFile file(QString::fromStdString(_path));
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  // Set before the values are written, so the access is narrowed ahead of the content.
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

void FileSecureStorage::write(const std::string& key, const std::string& value, DoneCallback done) {
  std::map<std::string, std::string> values;
  // Stopping here keeps an unreadable or damaged file from being replaced by one holding just this
  // key.
  if (auto error = load(values)) return done(error);
  values[key] = value;
  done(store(values));
}

void FileSecureStorage::remove(const std::string& key, DoneCallback done) {
  std::map<std::string, std::string> values;
  if (auto error = load(values)) return done(error);
  // Nothing was erased, so the file is neither rewritten nor created.
  if (values.erase(key) == 0) return done(std::nullopt);
  done(store(values));
}

}  // namespace quill::client
