#pragma once
// The two language controls: the drop-down of the settings sheet and the
// round globe button of the welcome screen. Both offer the device's language
// and the sixteen languages, redraw on every language change and hand the
// choice to GameLocale.
#include <QComboBox>
#include <QMenu>
#include <optional>
#include <string>

#include "client/l10n/game_locale.h"
#include "client/settings/settings_models.h"
#include "client/ui/ui_text.h"

namespace quill::client {

// The choice the controls show as selected: empty for "follow the device".
[[nodiscard]] std::string currentLanguageChoice(const GameLocale& locale);
// An empty value follows the device; a code is an explicit choice.
void chooseLanguage(GameLocale& locale, const std::optional<std::string>& value);
[[nodiscard]] std::vector<LanguageChoice> languageChoicesFor(const GameLocale& locale);

class LanguagePicker : public QComboBox {
 public:
  explicit LanguagePicker(GameLocale& locale, QWidget* parent = nullptr);

 private:
  void refresh();
  GameLocale& _locale;
  bool _refreshing = false;
  Subscription _subscription;
};

class LanguageButton : public UiIconButton {
 public:
  explicit LanguageButton(GameLocale& locale, QWidget* parent = nullptr);
  // The menu the button opens, built afresh (tests use it without showing it).
  [[nodiscard]] QMenu* buildMenu();

 private:
  GameLocale& _locale;
};

}  // namespace quill::client
