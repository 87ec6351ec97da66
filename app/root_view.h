#pragma once
// The root of the interface: one top-level window with a stack of pages, the
// welcome page at its bottom. Every pointer press anywhere also reaches the
// audio's unlock hook; a language change re-applies the locale and the
// toolkit's own texts.
#include <QStackedWidget>
#include <QWidget>
#include <functional>

#include "app/stock_translations.h"
#include "client/core/notifier.h"

namespace quill::client {

class RootView : public QWidget {
 public:
  static constexpr int kInitialX = 10;
  static constexpr int kInitialY = 10;
  static constexpr int kInitialWidth = 1280;
  static constexpr int kInitialHeight = 720;
  // Below this the welcome page's title and buttons no longer fit beside each other.
  static constexpr int kMinimumWidth = 640;
  static constexpr int kMinimumHeight = 360;

  explicit RootView(Notifier& localeNotifier, QWidget* parent = nullptr);
  ~RootView() override;

  void push(QWidget* page);
  // Removes the top page; the bottom page stays.
  void pop();
  [[nodiscard]] QStackedWidget* pages() const { return _pages; }
  [[nodiscard]] QWidget* currentPage() const { return _pages->currentWidget(); }

  // Called on every pointer press in any page (the page gets the press too).
  std::function<void()> onPointerDown;
  // Called once, after the first frame of the shown window has been drawn.
  std::function<void()> onFirstFrame;

  // Lays the window out and draws it once off screen, then shows it: the
  // window appears with its first frame ready.
  void showWhenReady();

  // Tests look inside through these.
  // The language of the toolkit catalog installed; empty for English or
  // a language the toolkit ships no catalog for.
  [[nodiscard]] const QString& stockTextsLanguage() const { return _stockTexts.installedLanguage(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyLocale();
  QStackedWidget* _pages;
  StockTranslations _stockTexts;
  bool _firstFrameSeen = false;
  Subscription _locale;

 public:
  // Called when the system's colours or theme change.
  std::function<void()> onSystemThemeChanged;
};

}  // namespace quill::client
