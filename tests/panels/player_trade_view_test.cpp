// The player trade window's gold row, painted offscreen: each side's figure
// is named, in the player's language.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/player_trade_view.h"
#include "sim/world/headless_actor.h"
#include "tests/support/painted_text.h"

namespace quill::client {
namespace {

struct TradeGoldRow : ::testing::Test {
  TradeGoldRow() {
    hero.gold = 5'000'000;
    state.setPorts({.hero = [this] { return &hero; },
                    .online = [] { return true; },
                    .canSubmit = [] { return true; },
                    .submit = [](const sim::SimIntent&) {},
                    .actorId = [] { return std::string("ada-1"); },
                    .nowMicros = [] { return std::int64_t{1}; },
                    .banner = [](const std::string&) {},
                    .isLocal = nullptr});
    host.resize(1280, 720);
  }
  void TearDown() override { L10n::install(QStringLiteral("en"), {}); }

  std::vector<QString> painted(std::int64_t selfGold, std::int64_t partnerGold) {
    PlayerTradeView view(PlayerTradeView::Part::panel, state, ".", &host);
    state.applyUpdated({.actorId = "ada-1",
                        .tradeId = "t",
                        .offerRevision = 1,
                        .selfGold = selfGold,
                        .partnerGold = partnerGold});
    EXPECT_FALSE(view.geometry().isEmpty()) << "the window opens with the trade";
    std::vector<QString> texts;
    for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(view)) texts.push_back(t.text);
    return texts;
  }
  static bool has(const std::vector<QString>& texts, const QString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  sim::HeadlessActor hero{"local", 101, 0, 0};
  PlayerTradeState state;
  QWidget host;
};

TEST_F(TradeGoldRow, EachSidesGoldIsNamedAndThePartnersOnlyWhileOffered) {
  const std::vector<QString> both = painted(1'234'567, 6);
  EXPECT_TRUE(has(both, QStringLiteral("Gold: 1,234,567")));
  EXPECT_TRUE(has(both, QStringLiteral("Partner: 6")));
  const std::vector<QString> own = painted(6, 0);
  EXPECT_TRUE(has(own, QStringLiteral("Gold: 6")));
  // "Partner" alone heads the partner's column; the figure is gone.
  for (const QString& t : own) EXPECT_FALSE(t.startsWith(QStringLiteral("Partner: "))) << t.toStdString();
}

TEST_F(TradeGoldRow, TheNamesFollowTheLanguage) {
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("es"), GameLocale::loadTable(read, "es"));
  const std::vector<QString> texts = painted(6, 6);
  EXPECT_TRUE(has(texts, QStringLiteral("Oro: 6")));
  EXPECT_TRUE(has(texts, QString::fromUtf8("Compañero: 6")));
}

}  // namespace
}  // namespace quill::client
