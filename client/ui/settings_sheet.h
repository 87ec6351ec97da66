#pragma once
// The in-game settings sheet: a modal panel rising from the bottom of the
// game view with the language, controls, sizes, volumes, zoom, display
// switches, lighting and loot entries, PvP, touch options, help, account
// actions and the buttons that leave the game. Every control writes straight
// into the settings store; the sheet redraws whenever the store notifies.
#include <QWidget>
#include <functional>
#include <memory>

#include "client/l10n/game_locale.h"
#include "client/settings/game_ui_settings.h"
#include "client/settings/settings_sheet_flows.h"
#include "client/ui/ui_text.h"

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QDialog;

namespace quill::client {

class SwitchRow;
class StepperRow;

// True from the moment the sheet opens until it is closed, whatever closed it.
[[nodiscard]] bool settingsSheetOpen();

class SettingsSheet : public QWidget {
 public:
  SettingsSheet(QWidget* gamePosition, GameUiSettings& settings, GameLocale& locale, SettingsSheetServices services);
  ~SettingsSheet() override;

  void closeSheet();
  void refresh();
  // The password dialog of "Delete account".
  [[nodiscard]] QDialog* makeDeleteAccountDialog();

  [[nodiscard]] SettingsSheetFlows& flows() { return *_flows; }
  // Fills the window above the game, the panel inset at the bottom.
  void layoutPanel();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  // A line shown over the panel for a few seconds (the refusals of its flows).
  void showNotice(const std::string& text, int seconds);
  void placeNotice();
  UiText* heading(const QString& text);
  UiText* caption(const QString& text);
  UiButton* outlined(const QString& text, char16_t glyph, const char* key);
  // A row that opens a dialog: its title above a line saying what it holds,
  // a chevron at its end.
  UiButton* linkRow(const QString& title, const QString& subtitle, const char* key);
  SwitchRow* switchRow(const QString& title, const QString& subtitle, const char* key, std::function<void(bool)> set);

  QWidget* _gamePosition;
  GameUiSettings& _settings;
  GameLocale& _locale;
  SettingsSheetServices _services;
  std::shared_ptr<SettingsSheetFlows> _flows;
  QWidget* _panel = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _column = nullptr;
  bool _viewZoomOnline = false;
  QLabel* _notice = nullptr;
  QTimer* _noticeTimer = nullptr;

  struct Rows;
  std::unique_ptr<Rows> _rows;
  Subscription _subscription;
};

// Opens the sheet over the window of `gamePosition`; a second request while
// it is open does nothing. Returns the sheet, or null when it was already open.
SettingsSheet* openSettingsSheet(QWidget* gamePosition, GameUiSettings& settings, GameLocale& locale,
                                 SettingsSheetServices services);

}  // namespace quill::client
