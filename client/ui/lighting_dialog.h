#pragma once
// The lighting options: the enhanced lighting switch and, while it is on, each
// of its twelve effects; and the wiki link in the player's language.
#include <QCheckBox>
#include <QDialog>
#include <QUrl>
#include <functional>

#include "client/settings/game_ui_settings.h"
#include "client/ui/ui_text.h"

namespace quill::client {

// A switch row: a translated title above a translated subtitle.
class SwitchRow : public QWidget {
 public:
  SwitchRow(QString title, QString subtitle, QWidget* parent = nullptr);
  [[nodiscard]] QCheckBox* toggle() const { return _toggle; }
  // Shows `value` without calling the setter.
  void show(bool value, bool enabled = true);
  // The setter, wrapped with the toggle sounds.
  void onToggled(std::function<void(bool)> setter);

 private:
  QCheckBox* _toggle;
  bool _refreshing = false;
};

class LightingOptionsPanel : public QWidget {
 public:
  LightingOptionsPanel(GameUiSettings& settings, std::function<void()> close, QWidget* parent = nullptr);
  void refresh();
  [[nodiscard]] SwitchRow* master() const { return _master; }
  [[nodiscard]] SwitchRow* effect(LightingEffect effect) const { return _effects[static_cast<std::size_t>(effect)]; }

 private:
  GameUiSettings& _settings;
  SwitchRow* _master;
  std::array<SwitchRow*, kLightingEffects.size()> _effects{};
  Subscription _subscription;
};

[[nodiscard]] QDialog* makeLightingOptionsDialog(QWidget* parent, GameUiSettings& settings);
void openLightingOptionsDialog(QWidget* context, GameUiSettings& settings);

// The public origin's "/wiki/", with lang=<code> unless the tables are English.
[[nodiscard]] QUrl gameWikiUri();
void openGameWiki(QWidget* context, const std::function<bool(const QUrl&)>& launch);

}  // namespace quill::client
