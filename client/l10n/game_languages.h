#pragma once
// The sixteen interface languages, in the order of the picker and of the
// supported locales, and the mapping of a device locale onto them.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quill::client {

enum class GameScript { latin, chineseSimplified, japanese, korean, thai, devanagari };

struct GameLanguage {
  std::string_view code;
  std::string_view nativeName;
  std::string_view englishName;
  GameScript script;
  [[nodiscard]] bool operator==(const GameLanguage& other) const { return code == other.code; }
};

class GameLanguages {
 public:
  static constexpr std::array<GameLanguage, 16> all{{
      {"en", "English", "English", GameScript::latin},
      {"zh", "简体中文", "Chinese (Simplified)", GameScript::chineseSimplified},
      {"es", "Español", "Spanish", GameScript::latin},
      {"pt", "Português (Brasil)", "Portuguese (Brazil)", GameScript::latin},
      // Cyrillic comes from the general families, not from a font loaded at run time.
      {"ru", "Русский", "Russian", GameScript::latin},
      {"ja", "日本語", "Japanese", GameScript::japanese},
      {"ko", "한국어", "Korean", GameScript::korean},
      {"de", "Deutsch", "German", GameScript::latin},
      {"fr", "Français", "French", GameScript::latin},
      {"pl", "Polski", "Polish", GameScript::latin},
      {"tr", "Türkçe", "Turkish", GameScript::latin},
      {"it", "Italiano", "Italian", GameScript::latin},
      {"id", "Bahasa Indonesia", "Indonesian", GameScript::latin},
      {"vi", "Tiếng Việt", "Vietnamese", GameScript::latin},
      {"th", "ไทย", "Thai", GameScript::thai},
      {"hi", "हिन्दी", "Hindi", GameScript::devanagari},
  }};

  [[nodiscard]] static const GameLanguage& english() { return all[0]; }
  // The language whose code equals `code` exactly; English when none does.
  [[nodiscard]] static const GameLanguage& byCode(std::string_view code);
  // Lower-cases the tag, keeps the part before the first "-" or "_", and looks it up.
  [[nodiscard]] static const GameLanguage& forDeviceLocale(std::string_view tag);
};

// The family loaded at run time for a script, if any.
[[nodiscard]] std::optional<std::string_view> scriptFontFamily(GameScript script);
// "assets/fonts/l10n/" + family + "-Regular.ttf".
[[nodiscard]] std::string scriptFontAsset(std::string_view family);

// Replaces a deprecated language subtag by its current one (iw to he, in to
// id, ji to yi, jw to jv, mo to ro), as the platform reports locales; the
// region and anything after it are kept.
[[nodiscard]] std::string canonicalLanguageTag(std::string_view tag);

}  // namespace quill::client
