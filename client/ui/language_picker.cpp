/*
 * Connects the language controls to GameLocale: both build their entries from the same choice list
 * and pass the picked value to chooseLanguage. The drop-down refills itself through its
 * subscription when the locale changes, while the button builds a new menu on each click. An empty
 * string stands for the device's language throughout, both in the entries and in the current
 * choice.
 */
#include "client/ui/language_picker.h"

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"

namespace quill::client {

// Tests the preference and not the language in use: a player who follows a German device gets the
// empty value, not "de".
std::string currentLanguageChoice(const GameLocale& locale) {
  if (!locale.preference()) return {};
  return std::string(locale.language().code);
}

// No value at all means nothing was picked and leaves the locale as it is, unlike an empty string,
// which clears the preference.
void chooseLanguage(GameLocale& locale, const std::optional<std::string>& value) {
  if (!value) return;
  locale.choose(value->empty() ? std::nullopt : value);
}

std::vector<LanguageChoice> languageChoicesFor(const GameLocale& locale) {
  return languageChoices(std::string(locale.deviceLanguage().nativeName));
}

LanguagePicker::LanguagePicker(GameLocale& locale, QWidget* parent)
    : QComboBox(parent), _locale(locale), _subscription(locale, [this] { refresh(); }) {
  setObjectName(QStringLiteral("language-picker"));
  setMinimumHeight(40);
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (_refreshing || index < 0) return;
    // The value is copied out of the item first, because the choice can rebuild the list through
    // the subscription.
    const std::string value = itemData(index).toString().toStdString();
    GameSfx::withClickOn<std::string>([this](std::string v) { chooseLanguage(_locale, v); })(value);
  });
  refresh();
}

void LanguagePicker::refresh() {
  // Clearing and refilling moves the current index, so the flag makes the activation handler
  // ignore anything raised meanwhile.
  _refreshing = true;
  clear();
  const std::string current = currentLanguageChoice(_locale);
  for (const auto& choice : languageChoicesFor(_locale)) {
    addItem(QString::fromStdString(choice.label), QString::fromStdString(choice.value));
    // The first item added to an empty combo box becomes current by itself, so a code that matches
    // no row leaves the device row selected.
    if (choice.value == current) setCurrentIndex(count() - 1);
  }
  _refreshing = false;
}

LanguageButton::LanguageButton(GameLocale& locale, QWidget* parent)
    : UiIconButton(theme::icon::language, QStringLiteral("Language"), parent), _locale(locale) {
  setObjectName(QStringLiteral("language-button"));
  connect(this, &QToolButton::clicked, this, [this] {
    QMenu* menu = buildMenu();
    // A new menu is built per click, so each must delete itself on closing or they would pile up
    // under the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
  });
}

QMenu* LanguageButton::buildMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("language-menu"));
  const std::string current = currentLanguageChoice(_locale);
  for (const auto& choice : languageChoicesFor(_locale)) {
    QAction* action = menu->addAction(QString::fromStdString(choice.label));
    action->setCheckable(true);
    action->setChecked(choice.value == current);
    action->setData(QString::fromStdString(choice.value));
    // The lambda outlives this loop, so it captures its own copy of the value.
    const std::string value = choice.value;
    connect(action, &QAction::triggered, this, [this, value] {
      GameSfx::withClickOn<std::string>([this](std::string v) { chooseLanguage(_locale, v); })(value);
    });
  }
  return menu;
}

}  // namespace quill::client
