#pragma once
// The key-value preferences store. Keys are the exact preference key texts.
// A stored value of another kind than the one asked for reads as absent, so a
// hand-edited or foreign file never makes a read fail.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QSettings;

namespace quill::client {

class Preferences {
 public:
  virtual ~Preferences() = default;

  [[nodiscard]] virtual bool containsKey(std::string_view key) const = 0;
  [[nodiscard]] virtual std::optional<std::string> getString(std::string_view key) const = 0;
  [[nodiscard]] virtual std::optional<std::int64_t> getInt(std::string_view key) const = 0;
  [[nodiscard]] virtual std::optional<bool> getBool(std::string_view key) const = 0;
  [[nodiscard]] virtual std::optional<std::vector<std::string>> getStringList(std::string_view key) const = 0;

  virtual void setString(std::string_view key, const std::string& value) = 0;
  virtual void setInt(std::string_view key, std::int64_t value) = 0;
  virtual void setBool(std::string_view key, bool value) = 0;
  virtual void setStringList(std::string_view key, const std::vector<std::string>& value) = 0;
  virtual void remove(std::string_view key) = 0;
  // Hands pending writes to the disk; saves call it so a crash after a write
  // loses nothing the player was told is stored.
  virtual void flush() {}
  // Opens another handle on the same store, to be called on (and used only
  // by) another thread; each handle sees the others' writes at once. None
  // where the store has no such handles.
  [[nodiscard]] virtual std::function<std::unique_ptr<Preferences>()> opener() const { return nullptr; }
};

// Keeps every value in memory with its kind; the store of the tests.
class MemoryPreferences final : public Preferences {
 public:
  using Value = std::variant<std::string, std::int64_t, bool, std::vector<std::string>>;

  [[nodiscard]] bool containsKey(std::string_view key) const override;
  [[nodiscard]] std::optional<std::string> getString(std::string_view key) const override;
  [[nodiscard]] std::optional<std::int64_t> getInt(std::string_view key) const override;
  [[nodiscard]] std::optional<bool> getBool(std::string_view key) const override;
  [[nodiscard]] std::optional<std::vector<std::string>> getStringList(std::string_view key) const override;
  void setString(std::string_view key, const std::string& value) override;
  void setInt(std::string_view key, std::int64_t value) override;
  void setBool(std::string_view key, bool value) override;
  void setStringList(std::string_view key, const std::vector<std::string>& value) override;
  void remove(std::string_view key) override;

  // Tests look inside through these.
  [[nodiscard]] int writeCount() const { return _writes; }
  [[nodiscard]] const std::map<std::string, Value, std::less<>>& values() const { return _values; }

 private:
  template <class T>
  [[nodiscard]] std::optional<T> get(std::string_view key) const;

  std::map<std::string, Value, std::less<>> _values;
  int _writes = 0;
};

// QSettings in the INI format. INI keeps no kinds: an integer is any text that
// parses whole as a decimal integer, a boolean is "true" or "false", and a
// list is written as QSettings writes a string list.
class QSettingsPreferences final : public Preferences {
 public:
  // The user's config folder ("Quillmoor/quillmoor.ini").
  QSettingsPreferences();
  // A given INI file (tests).
  explicit QSettingsPreferences(const std::string& iniPath);
  ~QSettingsPreferences() override;

  [[nodiscard]] bool containsKey(std::string_view key) const override;
  [[nodiscard]] std::optional<std::string> getString(std::string_view key) const override;
  [[nodiscard]] std::optional<std::int64_t> getInt(std::string_view key) const override;
  [[nodiscard]] std::optional<bool> getBool(std::string_view key) const override;
  [[nodiscard]] std::optional<std::vector<std::string>> getStringList(std::string_view key) const override;
  void setString(std::string_view key, const std::string& value) override;
  void setInt(std::string_view key, std::int64_t value) override;
  void setBool(std::string_view key, bool value) override;
  void setStringList(std::string_view key, const std::vector<std::string>& value) override;
  void remove(std::string_view key) override;
  void flush() override { sync(); }
  void sync();
  [[nodiscard]] std::function<std::unique_ptr<Preferences>()> opener() const override;

 private:
  std::unique_ptr<QSettings> _settings;
};

}  // namespace quill::client
