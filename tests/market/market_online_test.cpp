// The Auction House played by hand between two players on the real server,
// in this process on loopback and offscreen: Ada talks to the Auctioneer,
// lists gems from her bag by clicks and typed keys; Bram finds them in the
// ledger, buys them from the order book and collects them from his Mailbox;
// Ada collects the price less the fee. Each screen is photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <chrono>
#include <memory>
#include <thread>

#include "app/online_flow.h"
#include "client/core/preferences.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/player_trade_view.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "net/sim_session.h"
#include "save/character_save.h"
#include "server/stores.h"
#include "server_net/live_server.h"
#include "server_net/loopback_players.h"
#include "sim/world/headless_actor.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;
using testing::Json;
using testing::LiveServer;

constexpr SimSessionTimings kPatientLink{.helloTimeoutMs = 20000, .connectTimeoutMs = 20000};
// Gems the market takes, which stack in the bag.
constexpr std::int64_t kGem = 8505;

// One signed-up player's link to the world, as the character list makes it.
struct Seat {
  Seat(const LiveServer& s, const testing::Player& p, const std::string& name) : session(&prefs, kPatientLink) {
    save.id = p.characterId;
    save.name = name;
    session.publicOrigin = [] { return std::optional<QUrl>(); };
    options.characterId = QString::fromStdString(p.characterId);
    options.name = QString::fromStdString(name);
    options.token = QString::fromStdString(p.token);
    options.endpoint = SimEndpoint{"world-1", "127.0.0.1", s.tcp(), s.ws()};
  }
  bool connect() {
    std::optional<SimConnectResult> result;
    session.connect(options, [&result](SimConnectResult r) { result = r; });
    return waitFor([&] { return result.has_value(); }) && result->ok();
  }
  std::unique_ptr<GameView> enter() {
    std::unique_ptr<GameView> game(makeOnlineGameView(dataFolder(), session, save, [] {}));
    game->resize(1280, 720);
    game->show();
    game->boot();
    EXPECT_TRUE(waitFor([&] { return game->bootFailed() || (game->booted() && game->bootText().isEmpty()); }));
    EXPECT_FALSE(game->bootFailed()) << game->bootText().toStdString();
    return game;
  }
  MemoryPreferences prefs;
  SimSession session;
  SimConnectOptions options;
  CharacterSave save;
};

void keepPicture(const QImage& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_MARKET_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

MarketplaceOverlay* marketOf(GameView& game) {
  return game.findChild<MarketplaceOverlay*>(QStringLiteral("marketplace-overlay"));
}

// A click on a named control where the player sees it.
template <class View>
bool clickOn(View& view, const QRectF& at) {
  if (at.isEmpty()) return false;
  const QPointF p = at.center();
  QMouseEvent down(QEvent::MouseButtonPress, p, view.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, p, view.mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &up);
  return true;
}

bool click(MarketplaceOverlay& market, const std::string& name) {
  (void)market.grab().toImage();
  return clickOn(market, market.controlRect(name));
}

bool click(PlayerTradeView& view, const std::string& name) {
  (void)view.grab().toImage();
  return clickOn(view, view.controlRect(name));
}

void typeKeys(QWidget& w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&w, &press);
  }
}

void pressKey(QWidget& w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

// Escape as the player presses it in that game's window: to whatever holds
// its keyboard, or to the window itself.
void pressEscapeIn(GameView& game) {
  QApplication::setActiveWindow(&game);
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr || target->window() != game.window()) target = &game;
  pressKey(*target, Qt::Key_Escape);
}

// E beside the Auctioneer, then its service: the Auction House opens.
bool openAuctionHouse(GameView& game) {
  GameWorldRoot& root = *game.worldRoot();
  (void)root.onKeyEvent(testsupport::press(engine::LogicalKey::keyE), {});
  if (!waitFor([&] { return root.npcs().dialogue().isOpen(); })) return false;
  (void)root.onKeyEvent(testsupport::press(testsupport::digit(1)), {});
  MarketplaceOverlay* market = marketOf(game);
  return market != nullptr && waitFor([&] { return market->isPanelOpen() && market->state().snapshot().has_value(); });
}

std::int64_t gemsIn(const sim::HeadlessActor* hero) {
  std::int64_t n = 0;
  if (hero == nullptr) return 0;
  for (const auto& e : hero->inventory) n += e.itemClassId == kGem ? e.count : 0;
  return n;
}

bool noticeSays(MarketplaceOverlay& market, const std::string& text) {
  const auto n = market.state().notice();
  return n && n->text == text;
}

TEST(MarketOnline, OnePlayerListsGemsByHandAnotherBuysThemAndBothCollect) {
  engine::installQtEngineServices(dataFolder());
  testing::TempDir dir("market-online");
  const auto [ada, bram] = testing::signUpBeforeTheAdministratorIsNamed(dir.path());
  {
    // Both stand beside the Auctioneer; Ada carries ten gems, Bram a purse.
    auto store = server::openSqliteStore((dir.path() / "quillmoor.sqlite").string());
    ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                 Json{{"floorId", 101},
                                      {"tileX", 99},
                                      {"tileY", 101},
                                      {"gold", 0},
                                      {"inventory", Json::array({Json{{"itemClassId", kGem}, {"count", 10}}})}}));
    ASSERT_TRUE(store->saveSheet(bram.accountId, bram.characterId,
                                 Json{{"floorId", 101}, {"tileX", 101}, {"tileY", 101}, {"gold", 6000}}));
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.path().string()});
  Seat adaSeat(server, ada, "Ada");
  Seat bramSeat(server, bram, "Bram");
  ASSERT_TRUE(adaSeat.connect());
  auto adaGame = adaSeat.enter();
  ASSERT_TRUE(bramSeat.connect());
  auto bramGame = bramSeat.enter();
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  ASSERT_TRUE(waitFor([&] { return gemsIn(adaRoot.solo().hero()) == 10; }));

  // Ada: the Auction House, its ledger empty but for the coins.
  ASSERT_TRUE(openAuctionHouse(*adaGame));
  MarketplaceOverlay& adaMarket = *marketOf(*adaGame);
  keepPicture(adaMarket.grab().toImage(), "market-browse-empty.png");
  EXPECT_TRUE(adaMarket.state().browseRows().size() == 1) << "only Quill Coins before anyone trades";

  // My Offers, "List from bag", the gems, five of them at 100 each.
  ASSERT_TRUE(click(adaMarket, "market-tab-mine"));
  ASSERT_TRUE(click(adaMarket, "market-list-from-bag"));
  keepPicture(adaMarket.grab().toImage(), "market-list-from-bag.png");
  const auto& bag = adaRoot.solo().hero()->inventory;
  std::size_t gemSlot = 0;
  while (gemSlot < bag.size() && bag[gemSlot].itemClassId != kGem) ++gemSlot;
  ASSERT_LT(gemSlot, bag.size());
  ASSERT_TRUE(click(adaMarket, "market-picker-" + std::to_string(gemSlot)));
  const auto* draft = std::get_if<MarketCreateOfferDialog>(&adaMarket.state().dialog());
  ASSERT_NE(draft, nullptr) << "the sell dialog";
  EXPECT_EQ(draft->quantity, 10) << "the whole stack to start with";
  EXPECT_EQ(adaMarket.focusedField(), MarketplaceOverlay::Field::price);
  typeKeys(adaMarket, QStringLiteral("1x00"));
  EXPECT_EQ(draft->unitPrice(), 100) << "digits only";
  ASSERT_TRUE(click(adaMarket, "market-create-quantity"));
  pressKey(adaMarket, Qt::Key_Backspace);
  pressKey(adaMarket, Qt::Key_Backspace);
  typeKeys(adaMarket, QStringLiteral("4"));
  ASSERT_TRUE(click(adaMarket, "market-create-quantity-more"));
  EXPECT_EQ(draft->quantity, 5);
  EXPECT_EQ(draft->quote().fee(), 15);
  keepPicture(adaMarket.grab().toImage(), "market-post-sell-offer.png");
  ASSERT_TRUE(click(adaMarket, "market-create-confirm"));
  ASSERT_TRUE(waitFor([&] { return noticeSays(adaMarket, "Sell offer posted for " + MarketItemVisuals::name(
                                                                                     sim::MarketplaceItemKey::item(kGem))); }));
  ASSERT_TRUE(waitFor([&] { return gemsIn(adaRoot.solo().hero()) == 5; })) << "five went into escrow";
  EXPECT_EQ(adaMarket.state().ownOfferCount(), 1);
  keepPicture(adaMarket.grab().toImage(), "market-my-offers.png");

  // Bram: the gems are in the ledger; their order book; buy all five.
  ASSERT_TRUE(openAuctionHouse(*bramGame));
  MarketplaceOverlay& bramMarket = *marketOf(*bramGame);
  const auto rows = bramMarket.state().browseRows();
  std::size_t gemRow = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == sim::MarketplaceItemKey::item(kGem)) gemRow = i;
  }
  ASSERT_LT(gemRow, rows.size()) << "the ledger lists the gems";
  EXPECT_EQ(rows[gemRow].lowestSellPrice, 100);
  ASSERT_TRUE(click(bramMarket, "market-row-" + std::to_string(gemRow)));
  keepPicture(bramMarket.grab().toImage(), "market-item-detail.png");
  // The offer's Buy button is sized to its label, at the row's right end.
  const QRectF buy = bramMarket.controlRect("market-book-sell-0");
  const MarketButton buyButton{.label = "Buy", .compact = true};
  EXPECT_GE(buy.width(), buyButton.naturalWidth());
  EXPECT_LT(buy.width(), buyButton.naturalWidth() + 1);
  EXPECT_FALSE(buyButton.shownLabel(buy.width()).endsWith(QChar(0x2026))) << "the whole word shows";
  EXPECT_DOUBLE_EQ(buy.height(), 30);
  ASSERT_TRUE(click(bramMarket, "market-book-sell-0"));
  const auto* fill = std::get_if<MarketFillOfferDialog>(&bramMarket.state().dialog());
  ASSERT_NE(fill, nullptr) << "the buy dialog";
  EXPECT_EQ(fill->quantity, 5);
  keepPicture(bramMarket.grab().toImage(), "market-buy-from-offer.png");
  ASSERT_TRUE(click(bramMarket, "market-fill-confirm"));
  ASSERT_TRUE(waitFor([&] { return noticeSays(bramMarket, "Purchase complete - collect it from your Mailbox"); }));
  ASSERT_TRUE(waitFor([&] { return bramRoot.solo().hero()->gold == 5500; }));

  // Bram's Mailbox holds the gems; Collect All brings them to the bag.
  ASSERT_TRUE(click(bramMarket, "market-tab-mailbox"));
  ASSERT_TRUE(waitFor([&] { return bramMarket.state().snapshot()->inbox.size() == 1; }));
  keepPicture(bramMarket.grab().toImage(), "market-mailbox.png");
  ASSERT_TRUE(click(bramMarket, "market-collect-all"));
  ASSERT_TRUE(waitFor([&] { return gemsIn(bramRoot.solo().hero()) == 5; }));
  EXPECT_TRUE(waitFor([&] { return noticeSays(bramMarket, "All parcels collected"); }));

  // Ada, who kept her window open on My Offers and pressed nothing: the sold
  // offer is gone and her proceeds, 500 less the 3 % fee, are in the Mailbox.
  ASSERT_TRUE(waitFor([&] { return adaMarket.state().ownOfferCount() == 0; })) << "My Offers moved by itself";
  ASSERT_TRUE(click(adaMarket, "market-tab-mailbox"));
  ASSERT_TRUE(waitFor([&] { return !adaMarket.state().snapshot()->inbox.empty(); })) << "the Mailbox moved by itself";
  ASSERT_EQ(adaMarket.state().snapshot()->inbox.size(), 1u);
  EXPECT_EQ(adaMarket.state().snapshot()->inbox.front().gold, 485);
  // One parcel's own Collect takes it, as Collect All would.
  ASSERT_TRUE(click(adaMarket, "market-collect-0"));
  ASSERT_TRUE(waitFor([&] { return adaRoot.solo().hero()->gold == 485; }));
  EXPECT_TRUE(waitFor([&] { return adaMarket.state().snapshot()->inbox.empty(); })) << "the parcel left the Mailbox";
  EXPECT_TRUE(waitFor([&] { return noticeSays(adaMarket, "Parcel collected"); }));
  // Escape closes the panel and the world has the keys again.
  pressKey(adaMarket, Qt::Key_Escape);
  EXPECT_FALSE(adaMarket.isPanelOpen());

  bramGame.reset();
  bramSeat.session.disconnect();
  adaGame.reset();
  adaSeat.session.disconnect();
}

// The draughts on the hero's bar go into escrow with an offer and come back
// from the Mailbox: slot 3 and the R key count them again once collected.
TEST(MarketOnline, DraughtsWithdrawnAndCollectedShowAgainOnTheBarAndTheRKey) {
  engine::installQtEngineServices(dataFolder());
  testing::TempDir dir("market-bar");
  const auto [ada, bram] = testing::signUpBeforeTheAdministratorIsNamed(dir.path());
  constexpr std::int64_t kHealingDraught = 288;
  {
    auto store = server::openSqliteStore((dir.path() / "quillmoor.sqlite").string());
    ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                 Json{{"floorId", 101},
                                      {"tileX", 99},
                                      {"tileY", 101},
                                      {"gold", 0},
                                      {"inventory", Json::array({Json{{"itemClassId", kHealingDraught}, {"count", 3}}})}}));
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.path().string()});
  Seat adaSeat(server, ada, "Ada");
  ASSERT_TRUE(adaSeat.connect());
  auto adaGame = adaSeat.enter();
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  // The device's bar goes to the world as the game sends it: the draughts on
  // slot 3 and on the R key.
  ASSERT_TRUE(adaSeat.session.actorId.has_value());
  adaSeat.session.sendIntent(sim::SetHotbarIntent{*adaSeat.session.actorId,
                                                  {9001, 9007, kHealingDraught, std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                                  kHealingDraught, std::nullopt, true});
  const auto slotThree = [&] { return hotbarRowOf(*adaRoot.solo().hero())[2]; };
  const auto rKey = [&] {
    return ActionBarState::potionCarriedCount(*adaRoot.solo().hero(), sim::PotionCarryKind::health);
  };
  ASSERT_TRUE(waitFor([&] { return adaRoot.solo().hero() != nullptr && slotThree().count == 3; }))
      << "slot 3 holds " << slotThree().entryId.value_or(-1) << " x" << slotThree().count << ", the bag "
      << adaRoot.solo().hero()->inventory.size() << " stacks";
  EXPECT_EQ(slotThree().entryId, kHealingDraught);
  EXPECT_EQ(rKey(), 3);

  // All three listed: the bar and the key have none to drink.
  ASSERT_TRUE(openAuctionHouse(*adaGame));
  MarketplaceOverlay& market = *marketOf(*adaGame);
  ASSERT_TRUE(click(market, "market-tab-mine"));
  ASSERT_TRUE(click(market, "market-list-from-bag"));
  ASSERT_TRUE(click(market, "market-picker-0"));
  ASSERT_NE(std::get_if<MarketCreateOfferDialog>(&market.state().dialog()), nullptr);
  typeKeys(market, QStringLiteral("12"));
  ASSERT_TRUE(click(market, "market-create-confirm"));
  ASSERT_TRUE(waitFor([&] { return slotThree().count == 0; }));
  EXPECT_EQ(rKey(), 0);
  EXPECT_EQ(slotThree().entryId, kHealingDraught) << "the slot keeps its bind while the draughts are away";

  // Withdrawn, then collected from the Mailbox: three again on both.
  ASSERT_TRUE(waitFor([&] { return market.state().ownOfferCount() == 1; }));
  ASSERT_TRUE(click(market, "market-withdraw-0"));
  ASSERT_TRUE(click(market, "market-cancel-withdraw"));
  ASSERT_TRUE(click(market, "market-tab-mailbox"));
  ASSERT_TRUE(waitFor([&] { return market.state().snapshot() && market.state().snapshot()->inbox.size() == 1; }));
  ASSERT_TRUE(click(market, "market-collect-0"));
  ASSERT_TRUE(waitFor([&] { return slotThree().count == 3; }));
  EXPECT_EQ(rKey(), 3);
  EXPECT_TRUE(slotThree().usable);
  pressKey(market, Qt::Key_Escape);
  EXPECT_FALSE(market.isPanelOpen());
  EXPECT_EQ(slotThree().count, 3) << "and still once the panel is shut";
  EXPECT_EQ(rKey(), 3);

  adaGame.reset();
  adaSeat.session.disconnect();
}

// Both beside the Auctioneer again: Ada with her gems, Bram with his purse.
struct TwoTraders {
  TwoTraders() {
    const auto [a, b] = testing::signUpBeforeTheAdministratorIsNamed(dir.path());
    ada = a;
    bram = b;
    auto store = server::openSqliteStore((dir.path() / "quillmoor.sqlite").string());
    EXPECT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                 Json{{"floorId", 101},
                                      {"tileX", 99},
                                      {"tileY", 101},
                                      {"gold", 0},
                                      {"inventory", Json::array({Json{{"itemClassId", kGem}, {"count", 10}}})}}));
    EXPECT_TRUE(store->saveSheet(bram.accountId, bram.characterId,
                                 Json{{"floorId", 101}, {"tileX", 101}, {"tileY", 101}, {"gold", 6000}}));
  }
  testing::TempDir dir{"market-trade"};
  testing::Player ada;
  testing::Player bram;
};

PlayerTradeView* tradeView(GameView& game, const char* name) {
  return game.findChild<PlayerTradeView*>(QString::fromLatin1(name));
}

TEST(TradeOnline, AnInvitationIsAcceptedGemsAndGoldAreOfferedByHandAndBothConfirm) {
  engine::installQtEngineServices(dataFolder());
  TwoTraders two;
  LiveServer server(server::ServerConfig{.dataDir = two.dir.path().string()});
  Seat adaSeat(server, two.ada, "Ada");
  Seat bramSeat(server, two.bram, "Bram");
  ASSERT_TRUE(adaSeat.connect());
  auto adaGame = adaSeat.enter();
  ASSERT_TRUE(bramSeat.connect());
  auto bramGame = bramSeat.enter();
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  ASSERT_TRUE(waitFor([&] { return gemsIn(adaRoot.solo().hero()) == 10 && bramRoot.solo().hero()->gold == 6000; }));

  // Ada asks; Bram sees the invitation over his game and accepts it.
  adaRoot.playerTrade().requestTrade(bramRoot.bridge().actorIdForLocal());
  PlayerTradeView& invite = *tradeView(*bramGame, "player-trade-invite");
  ASSERT_TRUE(waitFor([&] { return invite.isVisible(); }));
  EXPECT_EQ(bramRoot.playerTrade().pendingInvite()->fromName, "Ada");
  keepPicture(bramGame->grab().toImage(), "trade-invite.png");
  ASSERT_TRUE(click(invite, "trade-invite-accept"));
  PlayerTradeView& adaPanel = *tradeView(*adaGame, "player-trade-panel");
  PlayerTradeView& bramPanel = *tradeView(*bramGame, "player-trade-panel");
  ASSERT_TRUE(waitFor([&] { return adaPanel.isVisible() && bramPanel.isVisible(); }));
  EXPECT_FALSE(invite.isVisible());
  EXPECT_EQ(adaRoot.playerTrade().partnerName(), "Bram");

  // Ada puts the gems in; Bram sees them and offers 1,000 gold by the gold dialog.
  ASSERT_TRUE(click(adaPanel, "trade-own-0"));
  ASSERT_TRUE(waitFor([&] { return bramRoot.playerTrade().partnerItems().size() == 1; }));
  EXPECT_EQ(bramRoot.playerTrade().partnerItems().front().quantity, 10);
  // Resting on the plus beside his gold, Bram is told what it opens.
  const QRectF plus = bramPanel.controlRect("trade-gold-plus");
  ASSERT_FALSE(plus.isEmpty());
  EXPECT_EQ(bramPanel.tooltipAt(plus.center()), QStringLiteral("Set gold offer"));
  EXPECT_EQ(bramPanel.tooltipAt(QPointF(plus.left() - 40, plus.center().y())), QString()) << "beside it nothing speaks";
  ASSERT_TRUE(click(bramPanel, "trade-gold-plus"));
  ASSERT_TRUE(bramPanel.goldDialogOpen());
  typeKeys(bramPanel, QStringLiteral("1a000"));
  EXPECT_EQ(bramPanel.goldText(), "1000") << "digits only";
  keepPicture(bramGame->grab().toImage(), "trade-gold-dialog.png");
  pressKey(bramPanel, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return adaRoot.playerTrade().partnerGold() == 1000; })) << [&] {
    std::string lines;
    for (const auto& l : bramRoot.hudState().chat.lines()) lines += ChatState::formattedLine(l) + "\n";
    return lines + " rev " + std::to_string(bramRoot.playerTrade().offerRevision()) + " gold " +
           std::to_string(bramRoot.playerTrade().selfGold());
  }();
  keepPicture(adaGame->grab().toImage(), "trade-panel.png");

  // Both confirm; the swap is the world's.
  ASSERT_TRUE(click(adaPanel, "trade-confirm"));
  ASSERT_TRUE(waitFor([&] { return bramRoot.playerTrade().partnerConfirmed(); }));
  ASSERT_TRUE(waitFor([&] { return adaRoot.playerTrade().selfConfirmed(); }));
  ASSERT_TRUE(click(bramPanel, "trade-confirm"));
  ASSERT_TRUE(waitFor([&] { return !adaPanel.isVisible() && !bramPanel.isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return adaRoot.solo().hero()->gold == 1000; }));
  ASSERT_TRUE(waitFor([&] { return gemsIn(bramRoot.solo().hero()) == 10; }));
  EXPECT_EQ(gemsIn(adaRoot.solo().hero()), 0);
  EXPECT_EQ(bramRoot.solo().hero()->gold, 5000);

  // A second trade, ended by Escape: in the gold dialog it closes the dialog
  // only; then it closes the trade window, and the trade ends for both.
  adaRoot.playerTrade().requestTrade(bramRoot.bridge().actorIdForLocal());
  ASSERT_TRUE(waitFor([&] { return invite.isVisible(); }));
  ASSERT_TRUE(click(invite, "trade-invite-accept"));
  ASSERT_TRUE(waitFor([&] { return adaPanel.isVisible() && bramPanel.isVisible(); }));
  ASSERT_TRUE(click(bramPanel, "trade-gold-plus"));
  ASSERT_TRUE(bramPanel.goldDialogOpen());
  pressEscapeIn(*bramGame);
  EXPECT_FALSE(bramPanel.goldDialogOpen());
  EXPECT_TRUE(bramRoot.playerTrade().active()) << "Escape in the dialog keeps the trade";
  // A click on the window's own face leaves the keyboard with the world.
  ASSERT_TRUE(clickOn(bramPanel, QRectF(10, 10, 4, 4)));
  QApplication::setActiveWindow(bramGame.get());
  EXPECT_NE(QApplication::focusWidget(), &bramPanel);
  const auto focusName = [&] {
    const QWidget* f = QApplication::focusWidget();
    std::string open;
    for (TopPanel panel : kTopPanelCloseOrder) {
      if (bramGame->topOverlay()->manager().isOpen(panel)) open += " " + std::to_string(static_cast<int>(panel));
    }
    return (f == nullptr ? std::string(" (no focus)")
                         : " (focus on " + f->objectName().toStdString() + " " + f->metaObject()->className() + ")") +
           " open:" + open;
  };
  const std::string focusBefore = focusName();
  pressEscapeIn(*bramGame);
  ASSERT_TRUE(waitFor([&] { return !bramPanel.isVisible() && !adaPanel.isVisible(); })) << "Escape ends the trade" << focusBefore << focusName();
  EXPECT_FALSE(bramRoot.playerTrade().active());
  EXPECT_FALSE(adaRoot.playerTrade().active());
  EXPECT_EQ(bramRoot.solo().hero()->gold, 5000) << "nothing changed hands";

  bramGame.reset();
  bramSeat.session.disconnect();
  adaGame.reset();
  adaSeat.session.disconnect();
}

bool chatHas(GameWorldRoot& root, const std::string& text) {
  const auto& lines = root.hudState().chat.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const auto& l) { return ChatState::formattedLine(l).find(text) != std::string::npos; });
}

// The server restarts while Ada has confirmed and waits for Bram: the new
// process knows no trade, so each reconnected game closes its window, says
// why, and no trade panel is left to hold the keys.
TEST(TradeOnline, AServerRestartMidTradeClosesBothWindowsOnReconnectAndSaysSo) {
  engine::installQtEngineServices(dataFolder());
  TwoTraders two;
  const server::ServerConfig config{.dataDir = two.dir.path().string()};
  auto server = std::make_unique<LiveServer>(config);
  Seat adaSeat(*server, two.ada, "Ada");
  Seat bramSeat(*server, two.bram, "Bram");
  ASSERT_TRUE(adaSeat.connect());
  auto adaGame = adaSeat.enter();
  ASSERT_TRUE(bramSeat.connect());
  auto bramGame = bramSeat.enter();
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  ASSERT_TRUE(waitFor([&] { return gemsIn(adaRoot.solo().hero()) == 10 && bramRoot.solo().hero()->gold == 6000; }));

  adaRoot.playerTrade().requestTrade(bramRoot.bridge().actorIdForLocal());
  PlayerTradeView& invite = *tradeView(*bramGame, "player-trade-invite");
  ASSERT_TRUE(waitFor([&] { return invite.isVisible(); }));
  ASSERT_TRUE(click(invite, "trade-invite-accept"));
  PlayerTradeView& adaPanel = *tradeView(*adaGame, "player-trade-panel");
  PlayerTradeView& bramPanel = *tradeView(*bramGame, "player-trade-panel");
  ASSERT_TRUE(waitFor([&] { return adaPanel.isVisible() && bramPanel.isVisible(); }));
  ASSERT_TRUE(click(adaPanel, "trade-confirm"));
  ASSERT_TRUE(
      waitFor([&] { return bramRoot.playerTrade().partnerConfirmed() && adaRoot.playerTrade().selfConfirmed(); }));

  const LiveServer::Ports ports = server->ports();
  server.reset();
  server = std::make_unique<LiveServer>(config, ports);
  ASSERT_TRUE(waitFor(
      [&] {
        return adaSeat.session.welcomeCount >= 2 && bramSeat.session.welcomeCount >= 2 && !adaSeat.session.recovering &&
               !bramSeat.session.recovering;
      },
      40000))
      << adaSeat.session.lastError.value_or("") << " / " << bramSeat.session.lastError.value_or("");
  ASSERT_TRUE(waitFor([&] { return !adaPanel.isVisible() && !bramPanel.isVisible(); }));
  EXPECT_FALSE(adaRoot.playerTrade().active());
  EXPECT_FALSE(bramRoot.playerTrade().active());
  EXPECT_TRUE(chatHas(adaRoot, PlayerTradeState::kForgottenText));
  EXPECT_TRUE(chatHas(bramRoot, PlayerTradeState::kForgottenText));
  EXPECT_EQ(gemsIn(adaRoot.solo().hero()), 10) << "nothing changed hands";
  EXPECT_EQ(bramRoot.solo().hero()->gold, 6000);

  // No trade panel is left among the open ones, so the world has the keys again.
  EXPECT_FALSE(adaGame->topOverlay()->manager().isOpen(TopPanel::playerTrade));
  EXPECT_FALSE(bramGame->topOverlay()->manager().isOpen(TopPanel::playerTrade));

  bramGame.reset();
  bramSeat.session.disconnect();
  adaGame.reset();
  adaSeat.session.disconnect();
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
