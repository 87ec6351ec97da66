// The interface's texts outside the HUD, in the settings sheet, the
// character creation and the bag's painted lines: translated, then cleaned
// by the one rule the HUD's text widgets follow.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <utility>

#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/settings_sheet.h"
#include "client/ui/ui_text.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/panels/panel_paint.h"
#include "components/ui/characters/character_select_page.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// The settings sheet, the character creation and the bag's painted lines
// show their texts by the same rule as the HUD's: translated, then cleaned
// of the signs the small fonts draw poorly.
TEST(InterfaceTexts, TheSettingsTheCharacterScreensAndTheBagCleanTheirTexts) {
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  const QString signs = QStringLiteral("\u00D7\u00B7\u2014\u2013\u2026\u2192\u2190\u2605\u2022");
  const auto holdsASign = [&](const QString& text) {
    return std::any_of(signs.begin(), signs.end(), [&](QChar c) { return text.contains(c); });
  };
  // The rule itself, for widgets and painters alike.
  EXPECT_EQ(displayText(QStringLiteral("3 \u00D7 4 \u2192 12\u2026"), false), QStringLiteral("3 x 4 -> 12..."));
  EXPECT_EQ(displayText(QStringLiteral("Lv {n} \u2022 {m}"), {{QStringLiteral("n"), QStringLiteral("2")},
                                                              {QStringLiteral("m"), QStringLiteral("\u2605")}}),
            QStringLiteral("Lv 2 - *"));
  MemoryPreferences prefs;
  GameUiSettings settings(prefs, [](const std::function<void()>& task) { task(); });
  GameLocale locale(GameLocaleServices{.preferences = &prefs});
  L10n::install(QStringLiteral("de"), {{QStringLiteral("Settings"), QStringLiteral("Einstellungen \u2014 Spiel")},
                                       {QStringLiteral("Cancel"), QStringLiteral("Abbrechen\u2026")}});
  QWidget window;
  window.resize(1280, 720);
  window.show();
  SettingsSheet* sheet = openSettingsSheet(&window, settings, locale, {});
  ASSERT_NE(sheet, nullptr);
  bool title = false;
  bool caption = false;
  for (UiText* text : sheet->findChildren<UiText*>()) {
    EXPECT_FALSE(holdsASign(text->text())) << text->text().toStdString();
    title = title || text->text() == QStringLiteral("Einstellungen - Spiel");
    caption = caption || text->text() == QStringLiteral("Desktop: WASD or arrow keys + hotkeys 1-0");
  }
  EXPECT_TRUE(title) << "cleaned after translating";
  EXPECT_TRUE(caption) << "the English source's own dash";
  for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>())
    EXPECT_FALSE(holdsASign(b->text() + b->toolTip())) << b->text().toStdString();
  sheet->closeSheet();

  CreateCharacterDialog dialog(true, nullptr, &window);
  bool hint = false;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    EXPECT_FALSE(holdsASign(label->text())) << label->text().toStdString();
    hint = hint || label->text() == QStringLiteral("1-3 words, 3+ letters each, max 16 characters");
  }
  EXPECT_TRUE(hint);
  bool cancel = false;
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(holdsASign(b->text())) << b->text().toStdString();
    cancel = cancel || b->text() == QStringLiteral("Abbrechen...");
  }
  EXPECT_TRUE(cancel);
  dialog.close();

  // The bag's lines: its own texts and the names it paints as given.
  EXPECT_EQ(panel_paint::uiText("Tap to inspect  \u00B7  double-tap or drag to move"),
            QStringLiteral("Tap to inspect  -  double-tap or drag to move"));
  const auto painted = [](const QString& text) {
    QImage image(220, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    panel_paint::drawLine(p, QRectF(2, 2, 216, 20), text, 13, Qt::white);
    p.end();
    return image;
  };
  EXPECT_EQ(painted(QStringLiteral("Ash \u2014 Bow \u00D7 2\u2026")), painted(QStringLiteral("Ash - Bow x 2...")));
  EXPECT_NE(painted(QStringLiteral("Ash - Bow x 2...")), painted(QStringLiteral("Ash - Bow x 3...")));
}

// The bind popup's wide button draws its words light over the dark rim every
// HUD text has, on its gold: dark letters in a dark rim ran together into a
// smudge.
TEST(InterfaceTexts, TheBindPopupsButtonWordsAreLightOverTheirRim) {
  engine::installQtEngineServices(testsupport::dataFolder());
  sim::ItemImport::load();
  sim::HeadlessActor hero{"local", 100, 0, 0};
  hero.hotbarItemIds = sim::HotbarSlots(10);
  ActionBarState bar(ActionBarState::Ports{.hero = [&hero] { return &hero; }});
  const engine::Vector2 screen(1280, 720);
  for (const auto& [id, title] : {std::pair<std::int64_t, const char*>{288, "Small Healing Draught"},
                                  std::pair<std::int64_t, const char*>{9002, "Weak Light"}}) {
    SCOPED_TRACE(title);
    HotbarBindPopupView view(bar, [screen] { return screen; }, [&hero] { return &hero; });
    view.open(id, title);
    view.update(1);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      view.render(canvas);
    }
    const engine::Rect button = HotbarBindPopupLayout::compute(screen, view.popup()->potionKind().has_value()).button;
    // Letters in the parchment colour: every channel bright, unlike the gold.
    int light = 0;
    for (int y = static_cast<int>(button.top); y < static_cast<int>(button.bottom); ++y) {
      for (int x = static_cast<int>(button.left); x < static_cast<int>(button.right); ++x) {
        const QColor c = QColor::fromRgb(image.pixel(x, y));
        light += c.red() > 200 && c.green() > 190 && c.blue() > 170 ? 1 : 0;
      }
    }
    EXPECT_GT(light, 20) << "the words are as dark as their rim";
  }
}

}  // namespace
}  // namespace quill::client
