/*
 * Decides which interface language is in force and puts it into effect. boot() and choose() both
 * set the preference, turn it into a language with resolve() and pass that to apply(), which loads
 * the table, installs it, notifies the listeners and loads the font. Failures on the way are
 * absorbed: a broken store means the device language, a broken table means English. The set of
 * loaded fonts is shared by all instances.
 */
#include "client/l10n/game_locale.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quill::client {

namespace {

GameLocale* gInstance = nullptr;
std::set<std::string> gLoadedFonts;

// Where a language's table lies among the assets.
std::string tableAsset(const std::string& code) { return "assets/l10n/" + code + ".json"; }

}  // namespace

GameLocale::GameLocale(GameLocaleServices services) : _services(std::move(services)) {}

GameLocale& GameLocale::instance() {
  // Installing a null instance leads back here, and the same static fallback is used again.
  if (gInstance == nullptr) {
    static GameLocale fallback(GameLocaleServices{});
    gInstance = &fallback;
  }
  return *gInstance;
}

void GameLocale::setInstance(GameLocale* locale) {
  gInstance = locale;
}

const std::set<std::string>& GameLocale::loadedFonts() {
  return gLoadedFonts;
}
void GameLocale::forgetLoadedFontsForTests() {
  gLoadedFonts.clear();
}

void GameLocale::log(const std::string& line) const {
  if (_services.debugLog) _services.debugLog(line);
}

const GameLanguage& GameLocale::deviceLanguage() const {
  // Without a tag source the device counts as English.
  const std::string tag = _services.deviceLocaleTag ? _services.deviceLocaleTag() : std::string("en");
  // Old subtags are replaced before the lookup: "in-ID" becomes "id-ID" and finds Indonesian,
  // where "in" alone would end at English.
  return GameLanguages::forDeviceLocale(canonicalLanguageTag(tag));
}

const GameLanguage& GameLocale::resolve() const {
  if (!_preference) return deviceLanguage();
  return GameLanguages::byCode(*_preference);
}

void GameLocale::boot() {
  _preference.reset();
  if (_services.preferences != nullptr) {
    try {
      _preference = _services.preferences->getString(kPreferenceKey);
    } catch (...) {
      // An unreadable store counts as no choice, so resolve() follows the device.
      _preference.reset();
    }
  }
  apply(resolve());
}

void GameLocale::choose(const std::optional<std::string>& code) {
  // Set before the store is touched, so a failing write cannot undo the choice.
  _preference = code;
  if (_services.preferences != nullptr) {
    try {
      if (code) {
        _services.preferences->setString(kPreferenceKey, *code);
      } else {
        _services.preferences->remove(kPreferenceKey);
      }
    } catch (...) {
      // The choice stays in effect for this run only.
    }
  }
  apply(resolve());
}

L10nTable GameLocale::loadTable(const std::function<std::string(const std::string&)>& readTextAsset,
                                const std::string& code) {
  if (!readTextAsset) throw std::runtime_error("no asset reader");
  const std::string text = readTextAsset(tableAsset(code));
  const auto decoded = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions turned off, the parser reports bad input as a discarded value, which has to be
  // tested before the value is used.
  if (decoded.is_discarded()) throw std::runtime_error("not valid JSON");
  if (!decoded.is_object()) throw std::runtime_error("not a JSON object");
  L10nTable table;
  table.reserve(decoded.size());
  for (const auto& [key, value] : decoded.items()) {
    if (!value.is_string()) throw std::runtime_error("the value of \"" + key + "\" is not a string");
    table.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
  }
  return table;
}

void GameLocale::apply(const GameLanguage& requested) {
  const GameLanguage* language = &requested;
  L10nTable table;
  // The source texts are English already, so English installs an empty table and reads no file.
  if (language->code != "en") {
    try {
      table = loadTable(_services.readTextAsset, std::string(language->code));
    } catch (const std::exception& error) {
      log("l10n: no table for " + std::string(language->code) + ": " + error.what());
      table.clear();
      // The language changes together with the table, so the installed code, language() and the
      // font choice below agree on English.
      language = &GameLanguages::english();
    }
  }
  // Set before the notification, so that a listener asking for language() gets the new one. It
  // points into the constant language list and stays valid.
  _language = language;
  L10n::install(QString::fromUtf8(language->code.data(), static_cast<qsizetype>(language->code.size())), table);
  notifyListeners();
  loadScriptFont(language->script);
}

void GameLocale::loadScriptFont(GameScript script) {
  const auto family = scriptFontFamily(script);
  if (!family) return;
  const std::string name(*family);
  if (gLoadedFonts.count(name) != 0) return;
  // Entered before the loader runs, so a nested request for the same family returns early.
  gLoadedFonts.insert(name);
  try {
    if (!_services.loadFont) throw std::runtime_error("no font loader");
    _services.loadFont(name, scriptFontAsset(name));
  } catch (const std::exception& error) {
    // Forgotten, so that the next language with this script tries again.
    gLoadedFonts.erase(name);
    log("l10n: font " + name + " failed: " + error.what());
  }
}

}  // namespace quill::client
