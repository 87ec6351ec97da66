#pragma once
// The first screen: the animated backdrop, the title and tagline, the two
// ways in, and in the corners the language and sound controls, the community
// link and the build button with its update check.
#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>

#include "client/l10n/game_locale.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/ui_text.h"
#include "components/ui/welcome/welcome_model.h"

namespace quill::client {

class WelcomeScreenBackground;
class QuillmoorTitle;
class QuillmoorTitleTagline;

class WelcomePage : public QWidget {
 public:
  WelcomePage(std::string dataFolder, GameUiSettings& settings, GameLocale& locale, WelcomeServices services,
              QWidget* parent = nullptr);

  // Null when the page was given no way to open the settings.
  [[nodiscard]] UiIconButton* settingsButton() const { return _settings; }
  [[nodiscard]] QuillmoorTitle* title() const { return _title; }
  [[nodiscard]] WelcomeScreenBackground* background() const { return _background; }
  [[nodiscard]] const WelcomeServices& services() const { return _services; }

  // The dialogs of the build button; shown modal over the page.
  [[nodiscard]] QDialog* makeBuildVersionDialog();
  [[nodiscard]] QDialog* makeUpdateCheckDialog();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutChildren();

  WelcomeServices _services;
  WelcomeScreenBackground* _background;
  QWidget* _shade;
  QWidget* _column;
  QuillmoorTitle* _title;
  QuillmoorTitleTagline* _tagline;
  UiButton* _solo;
  UiButton* _multiplayer;
  QWidget* _topRight;
  UiIconButton* _settings = nullptr;
  UiButton* _discord;
  UiIconButton* _build;
};

}  // namespace quill::client
