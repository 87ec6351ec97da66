/*
 * Implements the preferences store twice: in a typed in-memory map, and in an INI file through
 * QSettings. The map compares the stored kind with the one asked for, whereas the INI side writes
 * numbers and booleans as text and decides by parsing when it reads. So setInt of 5 followed by
 * getString gives nothing from memory but "5" from the INI store. QSettings may hold writes back
 * for a while, and sync() pushes them to the file.
 */
#include "client/core/preferences.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quill::client {

bool MemoryPreferences::containsKey(std::string_view key) const {
  return _values.find(key) != _values.end();
}

// Shared by the typed getters. An absent key and a value of another kind both give no value, so
// containsKey can be true while a getter returns nothing.
template <class T>
std::optional<T> MemoryPreferences::get(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return std::nullopt;
}

std::optional<std::string> MemoryPreferences::getString(std::string_view key) const {
  return get<std::string>(key);
}
std::optional<std::int64_t> MemoryPreferences::getInt(std::string_view key) const {
  return get<std::int64_t>(key);
}
std::optional<bool> MemoryPreferences::getBool(std::string_view key) const {
  return get<bool>(key);
}
std::optional<std::vector<std::string>> MemoryPreferences::getStringList(std::string_view key) const {
  return get<std::vector<std::string>>(key);
}

// Replaces whatever the key held, even a value of another kind, and counts as a write even when
// nothing changes.
void MemoryPreferences::setString(std::string_view key, const std::string& value) {
  _values.insert_or_assign(std::string(key), value);
  ++_writes;
}
void MemoryPreferences::setInt(std::string_view key, std::int64_t value) {
  _values.insert_or_assign(std::string(key), value);
  ++_writes;
}
void MemoryPreferences::setBool(std::string_view key, bool value) {
  _values.insert_or_assign(std::string(key), value);
  ++_writes;
}
void MemoryPreferences::setStringList(std::string_view key, const std::vector<std::string>& value) {
  _values.insert_or_assign(std::string(key), value);
  ++_writes;
}
// Counts as a write even when the key is absent.
void MemoryPreferences::remove(std::string_view key) {
  if (auto it = _values.find(key); it != _values.end()) _values.erase(it);
  ++_writes;
}

namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QString qkey(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

QSettingsPreferences::QSettingsPreferences()
    : _settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quillmoor", "quillmoor")) {}

QSettingsPreferences::QSettingsPreferences(const std::string& iniPath)
    : _settings(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {}

QSettingsPreferences::~QSettingsPreferences() = default;

// The returned function captures the path and not this object, so it stays usable after this
// handle is destroyed.
std::function<std::unique_ptr<Preferences>()> QSettingsPreferences::opener() const {
  // QSettings objects on one file share its contents within the process,
  // under a lock, from any thread.
  return [path = _settings->fileName().toStdString()]() -> std::unique_ptr<Preferences> {
    return std::make_unique<QSettingsPreferences>(path);
  };
}

void QSettingsPreferences::sync() {
  _settings->sync();
}

bool QSettingsPreferences::containsKey(std::string_view key) const {
  return _settings->contains(qkey(key));
}

std::optional<std::string> QSettingsPreferences::getString(std::string_view key) const {
  const QVariant value = _settings->value(qkey(key));
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
  return value.toString().toStdString();
}

// Blanks around the number are allowed and nothing else is: " 42 " gives 42, while "42x", "4.5",
// an empty text or a number beyond 64 bits gives no value.
std::optional<std::int64_t> QSettingsPreferences::getInt(std::string_view key) const {
  const QVariant value = _settings->value(qkey(key));
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
  bool ok = false;
  const qlonglong parsed = value.toString().trimmed().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(parsed);
}

// After trimming, only these exact lower-case words count; "1" or "True" reads as absent, not as
// false.
std::optional<bool> QSettingsPreferences::getBool(std::string_view key) const {
  const QVariant value = _settings->value(qkey(key));
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
  const QString text = value.toString().trimmed();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

// Accepts a plain text as well, so a key set to "x" by setString reads as a list with the one
// entry "x".
std::optional<std::vector<std::string>> QSettingsPreferences::getStringList(std::string_view key) const {
  const QVariant value = _settings->value(qkey(key));
  if (!value.isValid()) return std::nullopt;
  std::vector<std::string> out;
  if (value.typeId() == QMetaType::QStringList) {
    for (const QString& item : value.toStringList()) out.push_back(item.toStdString());
    return out;
  }
  // INI reads a one-entry list back as a plain text, and an empty list as an empty text.
  const QString text = value.toString();
  if (!text.isEmpty()) out.push_back(text.toStdString());
  return out;
}

void QSettingsPreferences::setString(std::string_view key, const std::string& value) {
  _settings->setValue(qkey(key), QString::fromStdString(value));
}
// Stored as text, so getInt parses the same form before and after a trip through the file.
void QSettingsPreferences::setInt(std::string_view key, std::int64_t value) {
  _settings->setValue(qkey(key), QString::number(static_cast<qlonglong>(value)));
}
void QSettingsPreferences::setBool(std::string_view key, bool value) {
  _settings->setValue(qkey(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}
void QSettingsPreferences::setStringList(std::string_view key, const std::vector<std::string>& value) {
  QStringList list;
  for (const auto& item : value) list.push_back(QString::fromStdString(item));
  _settings->setValue(qkey(key), list);
}
// QSettings also removes keys nested under this one: removing "a" takes "a/b" with it.
void QSettingsPreferences::remove(std::string_view key) {
  _settings->remove(qkey(key));
}

}  // namespace quill::client
