// The social panel's friends tab fits the panel at every width the game's
// window gives it, in English and in German, whose words run longest: each
// friend's buttons lie inside the panel with their whole label, the hints
// wrap inside it, and nothing scrolls sideways.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "client/core/preferences.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/game/party/party_state.h"
#include "components/ui/social/social_panel.h"
#include "net/friend_social_service.h"
#include "net/friends_repository.h"
#include "sim/world/world_rates_parts.h"
#include "tests/net/qt_test_support.h"

namespace quill {
namespace {



QApplication& fitWidgets() {
  static int argc = 1;
  static char name[] = "social_client_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = qApp != nullptr ? qobject_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return *a;
}

client::L10nTable tableOf(const char* code) {
  client::L10nTable out;
  if (std::string(code) == "en") return out;
  std::ifstream file(std::filesystem::path(client::testsupport::dataFolder()) / "assets/l10n" /
                     (std::string(code) + ".json"));
  EXPECT_TRUE(file.good()) << code;
  const nlohmann::json table = nlohmann::json::parse(file);
  for (const auto& [key, value] : table.items()) {
    out.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
  }
  return out;
}

// The rectangle of a widget in another's coordinates.
QRect within(const QWidget* widget, const QWidget* frame) {
  return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size());
}

// Whether a rectangle lies inside another from side to side: the tab and the
// list scroll up and down, so what lies above or below is reached by them.
bool across(const QRect& inner, const QRect& outer) {
  return inner.left() >= outer.left() && inner.right() <= outer.right();
}

struct FitFixture : ::testing::Test {
  struct Restore {
    QFont font = QApplication::font();
    QPalette palette = QApplication::palette();
    QString sheet = qApp->styleSheet();
    ~Restore() {
      qApp->setStyleSheet(sheet);
      QApplication::setPalette(palette);
      QApplication::setFont(font);
      client::L10n::install(QStringLiteral("en"), {});
    }
  };
  std::unique_ptr<Restore> restore;
  client::MemoryPreferences prefs;
  client::FriendsRepository device{prefs};
  client::FriendSocialService service;
  client::CoopCardState coop;
  client::Notifier changes;

  void SetUp() override {
    QApplication& app = fitWidgets();
    restore = std::make_unique<Restore>();
    client::theme::registerBundledFonts(QString::fromStdString(client::testsupport::dataFolder()));
    client::theme::applyTheme(app);
    device.ensureLoaded();
    service.setRepository(&device);
    service.setLink({.connected = [] { return true; }, .request = nullptr});
    // A server friend who plays now (presence, teleport, message), one away,
    // and one added by code on the relay (join).
    service.applySnapshot(nlohmann::json{{"friendCode", "QRSTUVWX"},
                               {"friends", nlohmann::json::array({nlohmann::json{{"accountId", "b"}, {"displayName", "Bramwell Ashcombe"}},
                                                        nlohmann::json{{"accountId", "c"}, {"displayName", "Cleo"}}})},
                               {"onlineAccountIds", nlohmann::json::array({"b"})}});
    const std::string code = device.myCode() == "DNWX" ? "DNWY" : "DNWX";
    ASSERT_FALSE(device.addVerifiedFriend("Dana", code));
  }

  client::SocialPanelPorts ports(bool server) {
    client::SocialPanelPorts p{.friends = &service, .device = &device};
    p.mmoMode = [server] { return server; };
    p.teleportToFriend = [](const std::string&, const std::string&) {};
    p.message = [](const std::string&) {};
    p.coop = {.state = [this] { return coop; },
              .changes = &changes,
              .start = [](bool, const std::string&, std::function<void(std::optional<std::string>)>) {},
              .leave = [] {}};
    return p;
  }
};

// What lies outside the visible tab, or does not show its whole text, at
// one size of the panel; empty when all fits.
std::vector<std::string> misfits(client::SocialPanel& panel) {
  std::vector<std::string> out;
  auto* page = panel.findChild<QScrollArea*>(QStringLiteral("social-friends-scroll"));
  auto* list = panel.findChild<QScrollArea*>(QStringLiteral("friends-list"));
  if (page == nullptr || list == nullptr) return {"no friends tab"};
  if (page->widget()->width() > page->viewport()->width()) {
    out.push_back("the tab is " + std::to_string(page->widget()->width()) + " px wide in a view of " +
                  std::to_string(page->viewport()->width()));
  }
  for (const QScrollArea* area : {page, list}) {
    if (area->horizontalScrollBar()->isVisibleTo(&panel)) out.push_back(area->objectName().toStdString() + " scrolls sideways");
  }
  const QRect shown = within(page->viewport(), &panel);
  const QRect listed = within(list->viewport(), &panel);
  int buttons = 0;
  for (const QWidget* row : panel.findChildren<QWidget*>()) {
    if (!row->objectName().startsWith(QStringLiteral("friends-row-")) || !row->isVisibleTo(&panel)) continue;
    for (const QPushButton* b : row->findChildren<QPushButton*>()) {
      if (!b->isVisibleTo(&panel)) continue;
      ++buttons;
      const std::string name = row->objectName().toStdString() + " " + b->objectName().toStdString() + " \"" +
                               b->text().toStdString() + "\"";
      const QRect at = within(b, &panel);
      if (!across(at, listed) || !across(at, shown) || !within(row, &panel).contains(at)) {
        out.push_back(name + " lies outside the panel");
      }
      if (b->width() < b->sizeHint().width()) {
        out.push_back(name + " is " + std::to_string(b->width()) + " px for a label of " +
                      std::to_string(b->sizeHint().width()));
      }
    }
  }
  if (buttons == 0) out.push_back("no friend's button shown");
  // The hints wrap inside the tab; the fields show their whole hint.
  for (const char* key : {"social-add-hint", "friends-head"}) {
    const auto* hint = panel.findChild<QWidget*>(QString::fromLatin1(key));
    if (hint != nullptr && hint->isVisibleTo(&panel) && !across(within(hint, &panel), shown)) {
      out.push_back(std::string(key) + " runs out of the panel");
    }
  }
  for (const char* key : {"social-code-entry", "social-nickname-entry"}) {
    const auto* field = panel.findChild<QLineEdit*>(QString::fromLatin1(key));
    if (field == nullptr || !field->isVisibleTo(&panel)) continue;
    if (!across(within(field, &panel), shown)) out.push_back(std::string(key) + " runs out of the panel");
    const int text = QFontMetrics(field->font()).horizontalAdvance(field->placeholderText());
    // The room the style leaves for text inside the frame, less the line
    // edit's own two-pixel margin on each side.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
    if (room < text) {
      out.push_back(std::string(key) + " cuts its hint \"" + field->placeholderText().toStdString() + "\"");
    }
  }
  for (const client::UiText* text : panel.findChildren<client::UiText*>()) {
    if (!text->isVisibleTo(&panel) || !page->widget()->isAncestorOf(text)) continue;
    if (!across(within(text, &panel), shown)) {
      out.push_back("\"" + text->text().toStdString() + "\" runs out of the panel");
    }
  }
  return out;
}

TEST_F(FitFixture, EveryFriendsRowFitsThePanelAtEachWidthInEnglishAndGerman) {
  QApplication& app = fitWidgets();
  for (const char* language : {"en", "de"}) {
    client::L10n::install(QString::fromLatin1(language), tableOf(language));
    for (const bool server : {false, true}) {
      // Laid over the game's view, which gives it the window's size: from
      // the window's narrowest to the wide screens the card stops growing at.
      QWidget window;
      window.resize(1280, 720);
      client::SocialPanel panel(ports(server), &window);
      window.show();
      for (const QSize size : {QSize(640, 360), QSize(800, 600), QSize(1024, 700), QSize(1280, 720), QSize(1920, 1000)}) {
        SCOPED_TRACE(std::string(language) + (server ? " on a server" : " in co-op") + " at " +
                     std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window.resize(size);
        panel.setGeometry(QRect(QPoint(0, 0), size));
        app.processEvents();
        const std::vector<std::string> wrong = misfits(panel);
        for (const std::string& w : wrong) ADD_FAILURE() << w;
      }
    }
  }
}

// The co-op card's world rates read in the player's language, figures and
// all, and in English as they always read.
TEST_F(FitFixture, TheCoopCardsWorldRatesFollowTheLanguage) {
  (void)fitWidgets();
  struct Case {
    const char* language;
    bool host;
    sim::WorldRates rates;
    const char* shown;
  };
  const sim::WorldRates hard{.xpMultiplier = 2, .difficulty = sim::GameDifficulty::hard, .regenRate = 2.0};
  const std::vector<Case> cases = {
      {"en", true, {}, "World rates: 1x XP - 1x loot"},
      {"en", false, hard, "World rates: 2x XP - 1x loot - Hard - 2x regen (set by host)"},
      {"de", true, {}, "Weltraten: EP 1x - Beute 1x"},
      {"de", false, hard, "Weltraten: EP 2x - Beute 1x - Schwer - Regeneration 2x (vom Gastgeber)"},
      {"de", true, sim::WorldRates{.proficiencyRate = 1.5}, "Weltraten: EP 1x - Beute 1x - Fertigkeit 1.5x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.shown);
    client::L10n::install(QString::fromLatin1(c.language), tableOf(c.language));
    coop = {.active = true, .roomOnline = true, .host = c.host, .roomCode = "ABCD", .players = 2,
            .worldRates = sim::worldRatesParts(c.rates)};
    client::SocialPanel panel(ports(false));
    const auto* line = panel.findChild<client::UiText*>(QStringLiteral("coop-world-rates"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisibleTo(&panel));
    EXPECT_EQ(line->text().toStdString(), c.shown);
  }
}

// Under the friends list, top to bottom: the co-op session, the party, this
// device's own code, then the form that adds a friend by theirs.
TEST_F(FitFixture, TheCoopSessionAndThePartyComeBeforeTheOwnCodeAndTheAddForm) {
  client::PartyState party;
  client::SocialPanelPorts p = ports(false);
  p.party = &party;
  client::SocialPanel panel(p);
  panel.resize(560, 900);
  panel.show();
  QApplication::processEvents();
  const auto* page = panel.findChild<QScrollArea*>(QStringLiteral("social-friends-scroll"));
  ASSERT_NE(page, nullptr);
  std::vector<std::pair<int, std::string>> shown;
  for (const char* key : {"social-add-friend", "social-my-code-card", "social-party-card", "social-coop-card",
                          "friends-list"}) {
    const auto* w = panel.findChild<QWidget*>(QString::fromLatin1(key));
    ASSERT_NE(w, nullptr) << key;
    ASSERT_TRUE(w->isVisibleTo(&panel)) << key;
    shown.emplace_back(w->mapTo(page->widget(), QPoint(0, 0)).y(), key);
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> order;
  for (const auto& [y, key] : shown) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"friends-list", "social-coop-card", "social-party-card",
                                             "social-my-code-card", "social-add-friend"}));
}

// Every table holds the rates' templates, each with its own placeholders.
TEST(WorldRatesTables, EveryTableTranslatesTheRatesTemplates) {
  const QDir tables(QString::fromStdString(client::testsupport::dataFolder()) + "/assets/l10n");
  const QStringList files = tables.entryList({"*.json"}, QDir::Files);
  ASSERT_EQ(files.size(), 16);
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    std::ifstream in(tables.filePath(file).toStdString());
    const nlohmann::json table = nlohmann::json::parse(in);
    for (const auto& [key, marks] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"{xp} XP - {loot} loot", {"{xp}", "{loot}"}}, {"{rate} proficiency", {"{rate}"}}, {"{rate} regen", {"{rate}"}}}) {
      ASSERT_TRUE(table.contains(key)) << key;
      const std::string text = table[key].get<std::string>();
      for (const std::string& mark : marks) EXPECT_NE(text.find(mark), std::string::npos) << key << ": " << text;
      if (file != QStringLiteral("en.json")) {
        EXPECT_NE(text, key);
      }
    }
  }
}

}  // namespace
}  // namespace quill
