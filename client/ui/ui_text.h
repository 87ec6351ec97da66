#pragma once
// Interface texts that follow the language: each keeps its English source
// text and shows `L10n.render` of it, again whenever the language changes,
// cleaned of the signs the interface's small fonts draw poorly. Always plain
// text, never rich text: player-supplied names pass here too.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <string>
#include <string_view>

#include "client/core/notifier.h"
#include "client/l10n/l10n.h"

namespace quill::client {

// The typographic signs the small fonts draw poorly become plain ones:
// "×" x, "·" "—" "–" "•" -, "…" ..., "→" ->, "←" <-, "★" *. Applied after
// translating, so the tables may use the signs freely; every interface text
// of the client, drawn by a widget or painted, shows through it.
[[nodiscard]] std::string cleanDisplayText(std::string_view text);
[[nodiscard]] QString cleanDisplayText(const QString& text);
// An interface text as shown: translated (unless already final) and cleaned.
[[nodiscard]] QString displayText(const QString& source, bool translate = true);
// The same with its placeholders filled (`L10n.trf`).
[[nodiscard]] QString displayText(const QString& source, const L10nValues& values);

// Calls `refresh` now and on every language change, until the owner dies.
class L10nScope {
 public:
  explicit L10nScope(std::function<void()> refresh);

 private:
  Subscription _subscription;
};

class UiText : public QLabel {
 public:
  explicit UiText(QString source, QWidget* parent = nullptr, bool translate = true);
  void setSource(const QString& source);
  [[nodiscard]] const QString& source() const { return _source; }

 private:
  void refresh();
  QString _source;
  bool _translate;
  L10nScope _scope;
};

// A push button with a translated label, an optional icon glyph before it and
// a translated tooltip.
class UiButton : public QPushButton {
 public:
  explicit UiButton(QString source, QWidget* parent = nullptr, char16_t glyph = 0);
  void setSource(const QString& source);
  void setTooltipSource(const QString& source);
  // The icon glyph before the label; 0 for none.
  void setGlyph(char16_t glyph);
  [[nodiscard]] const QString& source() const { return _source; }
  // Marks the button for the theme's style sheet: "filled", "outlined", "warning", "flat", "segment".
  void setKind(const char* kind);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QString _source;
  QString _tooltip;
  char16_t _glyph;
  bool _busy = false;
  L10nScope _scope;

 public:
  // Shows a small progress mark in place of the label.
  void setBusy(bool busy);
  [[nodiscard]] bool busy() const { return _busy; }
};

// A round icon button with a translated tooltip and spoken label.
class UiIconButton : public QToolButton {
 public:
  UiIconButton(char16_t glyph, QString tooltipSource, QWidget* parent = nullptr);
  void setGlyph(char16_t glyph);
  void setTooltipSource(const QString& source);

 private:
  void refresh();
  QString _tooltip;
  L10nScope _scope;
};

}  // namespace quill::client
