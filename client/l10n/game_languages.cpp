/*
 * Maps language codes and device locale tags onto the built-in language list, and scripts onto
 * their fonts. The lookups return references into the constant list, so a caller may keep them,
 * and an unlisted code gives English instead of a failure.
 */
#include "client/l10n/game_languages.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quill::client {

const GameLanguage& GameLanguages::byCode(std::string_view code) {
  for (const auto& language : all) {
    if (language.code == code) return language;
  }
  return english();
}

const GameLanguage& GameLanguages::forDeviceLocale(std::string_view tag) {
  std::string lower(tag);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Without a separator this is npos and substr keeps the whole tag. "PT_br" becomes "pt", and an
  // empty tag ends at English.
  const auto cut = lower.find_first_of("-_");
  return byCode(std::string_view(lower).substr(0, cut));
}

std::optional<std::string_view> scriptFontFamily(GameScript script) {
  switch (script) {
    case GameScript::chineseSimplified:
      return "NotoSansSC";
    case GameScript::japanese:
      return "NotoSansJP";
    case GameScript::korean:
      return "NotoSansKR";
    default:
      return std::nullopt;
  }
}

std::string scriptFontAsset(std::string_view family) {
  return "assets/fonts/l10n/" + std::string(family) + "-Regular.ttf";
}

std::string canonicalLanguageTag(std::string_view tag) {
  static constexpr std::pair<std::string_view, std::string_view> kReplaced[] = {
      {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
  };
  const auto cut = tag.find_first_of("-_");
  std::string language(tag.substr(0, cut));
  std::string lower = language;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only the comparison ignores case: "IW-IL" gives "he-IL", while "EN_us" matches no entry and
  // comes back unchanged.
  for (const auto& [old, current] : kReplaced) {
    if (lower == old) language = current;
  }
  if (cut == std::string_view::npos) return language;
  return language + std::string(tag.substr(cut));
}

}  // namespace quill::client
