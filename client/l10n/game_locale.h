#pragma once
// The current interface language. Boot picks the stored choice or the
// device's language; a choice stores it; either way the language's table is
// installed into L10n, the listeners are told once, and the script font is
// loaded when the script needs one.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "client/core/notifier.h"
#include "client/core/preferences.h"
#include "client/l10n/game_languages.h"
#include "client/l10n/l10n.h"

namespace quill::client {

struct GameLocaleServices {
  // None: the store could not be had, and the device language is followed.
  Preferences* preferences = nullptr;
  // The device's first preferred locale tag, such as "pt-BR".
  std::function<std::string()> deviceLocaleTag;
  // Reads a text asset by its path under the data folder; throws on failure.
  std::function<std::string(const std::string& path)> readTextAsset;
  // Registers the font file of `assetPath` under `family`; throws on failure.
  std::function<void(const std::string& family, const std::string& assetPath)> loadFont;
  std::function<void(const std::string& line)> debugLog;
};

class GameLocale final : public Notifier {
 public:
  static constexpr const char* kPreferenceKey = "ui_language_v1";

  explicit GameLocale(GameLocaleServices services);

  // The one instance the interface watches; made on first use when none was installed.
  [[nodiscard]] static GameLocale& instance();
  static void setInstance(GameLocale* locale);

  void boot();
  // A code, or none to follow the device.
  void choose(const std::optional<std::string>& code);

  [[nodiscard]] const std::optional<std::string>& preference() const { return _preference; }
  [[nodiscard]] const GameLanguage& language() const { return *_language; }
  // The device language as the picker names it.
  [[nodiscard]] const GameLanguage& deviceLanguage() const;

  // The table of one language in file order; throws std::runtime_error when
  // the file is missing, is not JSON, is not an object or has a value that is not a string.
  [[nodiscard]] static L10nTable loadTable(const std::function<std::string(const std::string&)>& readTextAsset,
                                           const std::string& code);

  // Tests look inside through these.
  // Families loaded or being loaded in this run (shared by every instance, as the fonts are).
  [[nodiscard]] static const std::set<std::string>& loadedFonts();
  static void forgetLoadedFontsForTests();

 private:
  [[nodiscard]] const GameLanguage& resolve() const;
  void apply(const GameLanguage& language);
  void loadScriptFont(GameScript script);
  void log(const std::string& line) const;

  GameLocaleServices _services;
  std::optional<std::string> _preference;
  const GameLanguage* _language = &GameLanguages::english();
};

}  // namespace quill::client
