// The game against the real server on loopback, offscreen: the server runs in
// this process on its own thread with free ports; one player's link opens the
// online game view over the world the server holds, a second connected
// player is drawn in it, the hero's step waits for the server's word and the
// other player sees it, and the other player's step moves it on our screen.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "app/online_flow.h"
#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/ambient/screen_overlays.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/party/player_action_menu_view.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "net/sim_session.h"
#include "save/character_save.h"
#include "server/server_app.h"
#include "server_net/live_server.h"
#include "server_net/net_clients.h"
#include "sim/map/floor_ids.h"
#include "sim/map/residence.h"
#include "sim/progression/character_vitals.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

using testing::httpCall;
using testing::LiveServer;

// The link's own waits for the connection and the welcome as long as the
// test's: on a loaded machine the welcome may take longer than a player
// would be asked to wait, and what is tested here is what follows it.
constexpr SimSessionTimings kPatientLink{.helloTimeoutMs = 20000, .connectTimeoutMs = 20000};

// A registered account with one character, and its link to the world.
struct Player {
  Player(const LiveServer& s, const std::string& user, const std::string& name,
         const testing::Json& sheet = testing::Json::object())
      : session(&prefs, kPatientLink) {
    const testing::Json reg{{"username", user}, {"password", "correct horse"}, {"email", user + "@example.org"}};
    EXPECT_EQ(httpCall(s.http(), "POST", "/auth/register", reg).status, 201);
    const auto login =
        httpCall(s.http(), "POST", "/auth/login", testing::Json{{"username", user}, {"password", "correct horse"}});
    const std::string token = login.body.value("token", "");
    const auto made = httpCall(s.http(), "POST", "/characters", testing::Json{{"name", name}, {"sheet", sheet}}, token);
    EXPECT_EQ(made.status, 201) << made.body.dump();
    save.id = made.body.value("id", "");
    save.name = name;
    session.publicOrigin = [] { return std::optional<QUrl>(); };
    options.characterId = QString::fromStdString(save.id);
    options.name = QString::fromStdString(name);
    options.token = QString::fromStdString(token);
    options.endpoint = SimEndpoint{"world-1", "127.0.0.1", s.tcp(), s.ws()};
  }
  // The land chosen at creation, sent with the first entry as the
  // character list does.
  void settleIn(const std::string& landId) { options.startingLandId = QString::fromStdString(landId); }
  bool connect() {
    std::optional<SimConnectResult> result;
    session.connect(options, [&result](SimConnectResult r) { result = r; });
    return waitFor([&] { return result.has_value(); }) && result->ok();
  }
  // Where the server last said this player stands.
  [[nodiscard]] sim::TileXY tile() const {
    const auto& actor = session.lastSnapshot->actor;
    return {actor.value("tileX", std::int64_t{0}), actor.value("tileY", std::int64_t{0})};
  }
  [[nodiscard]] std::int64_t floor() const { return session.lastSnapshot->actor.value("floorId", std::int64_t{0}); }

  MemoryPreferences prefs;
  SimSession session;
  SimConnectOptions options;
  CharacterSave save;
};

// A free neighbouring tile of the copy of the world, or none.
std::optional<sim::TileXY> freeNeighbour(const sim::HeadlessDungeonState& world, std::int64_t floor, sim::TileXY at,
                                         const std::string& self,
                                         const std::set<std::pair<std::int64_t, std::int64_t>>& taken) {
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    const sim::TileXY to{at.x + dx, at.y + dy};
    if (taken.contains({to.x, to.y})) continue;
    if (world.canWalkTile(floor, to.x, to.y, {.exceptActorId = self})) return to;
  }
  return std::nullopt;
}

const Creature* remotePlayerNamed(const CreatureManager& manager, const std::string& name) {
  for (const auto& c : manager.creatures()) {
    if (c->kind() == CreatureKind::remotePlayer && c->name() == name) return c.get();
  }
  return nullptr;
}

TEST(OnlineGame, TheServersWorldIsDrawnTheHeroWalksOnItsWordAndAnotherPlayerIsShown) {
  // As the shell does: the sprites read their images from the data folder.
  engine::installQtEngineServices(dataFolder());
  LiveServer server("online-game");
  Player ada(server, "ada_online", "Ada");
  Player bram(server, "bram_online", "Bram");
  ASSERT_TRUE(ada.connect());
  // The welcome ends the connect; the login snapshot may follow it in a later frame.
  ASSERT_TRUE(waitFor([&] { return ada.session.lastSnapshot.has_value(); }));

  std::unique_ptr<GameView> game(makeOnlineGameView(dataFolder(), ada.session, ada.save, [] {}));
  game->resize(1280, 720);
  game->show();
  game->boot();
  ASSERT_TRUE(waitFor([&] { return game->bootFailed() || (game->booted() && game->bootText().isEmpty()); }));
  ASSERT_FALSE(game->bootFailed()) << game->bootText().toStdString();
  GameWorldRoot& root = *game->worldRoot();
  SoloWorld& copy = root.solo();

  // The view shows the server's floor, with the hero where the server has it.
  EXPECT_EQ(root.floorId(), ada.floor());
  ASSERT_NE(copy.hero(), nullptr);
  EXPECT_EQ(copy.hero()->tileX(), ada.tile().x);
  EXPECT_EQ(copy.hero()->tileY(), ada.tile().y);
  EXPECT_EQ(copy.hero()->name, "Ada");
  EXPECT_FALSE(root.runtime().runsAuthority());
  // The floor is drawn from the tile art, not left blank.
  const QImage shot = game->grab().toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 7) {
    for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 20u);

  // A second player comes in and is drawn as a remote hero.
  std::vector<sim::SimEvent> bramHeard;
  bram.session.onEvents = [&bramHeard](const std::vector<sim::SimEvent>& batch) {
    bramHeard.insert(bramHeard.end(), batch.begin(), batch.end());
  };
  ASSERT_TRUE(bram.connect());
  bram.session.markGameplayReady();
  ASSERT_TRUE(waitFor([&] { return remotePlayerNamed(root.population().creatures(), "Bram") != nullptr; }));
  const Creature* drawnBram = remotePlayerNamed(root.population().creatures(), "Bram");
  EXPECT_EQ(drawnBram->tileX(), bram.tile().x);
  EXPECT_EQ(drawnBram->tileY(), bram.tile().y);

  // Ada steps: nothing moves until the server accepted the step, then the
  // hero stands where the server put it and Bram is told the same.
  const sim::TileXY from = ada.tile();
  const auto to = freeNeighbour(copy.world(), root.floorId(), from, kLocalActorId, {{bram.tile().x, bram.tile().y}});
  ASSERT_TRUE(to.has_value());
  (void)root.step(static_cast<int>(to->x - from.x), static_cast<int>(to->y - from.y));
  EXPECT_FALSE(copy.heroReadyToStep());
  const std::string adaId = *ada.session.actorId;
  ASSERT_TRUE(waitFor([&] { return copy.hero()->tileX() == to->x && copy.hero()->tileY() == to->y; }));
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(bramHeard.begin(), bramHeard.end(), [&](const sim::SimEvent& e) {
      const auto* m = e.as<sim::MoveStartedEvent>();
      return m != nullptr && m->actorId == adaId && m->toX == to->x && m->toY == to->y;
    });
  }));
  ASSERT_TRUE(waitFor([&] {
    return root.heroDrawnPosition().x == static_cast<double>(to->x) * kTilePixels &&
           root.heroDrawnPosition().y == static_cast<double>(to->y) * kTilePixels;
  }));

  // Bram steps: his hero moves on Ada's screen.
  const sim::TileXY bramFrom = bram.tile();
  const auto bramTo = freeNeighbour(copy.world(), root.floorId(), bramFrom, *bram.session.actorId, {{to->x, to->y}});
  ASSERT_TRUE(bramTo.has_value());
  bram.session.sendIntent(sim::MoveStartIntent{.floorId = bram.floor(),
                                               .fromX = bramFrom.x,
                                               .fromY = bramFrom.y,
                                               .dirX = bramTo->x - bramFrom.x,
                                               .dirY = bramTo->y - bramFrom.y,
                                               .moveSeq = 1});
  ASSERT_TRUE(waitFor([&] {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Bram");
    return c != nullptr && c->tileX() == bramTo->x && c->tileY() == bramTo->y;
  }));

  // Bram's client turns him and shoots: the server relays both to Ada's view.
  const Creature* shownBram = remotePlayerNamed(root.population().creatures(), "Bram");
  ASSERT_NE(shownBram, nullptr);
  const bool facedLeft = shownBram->faceLeft();
  bram.session.publishPose(testing::Json{{"floorId", bram.floor()},
                                         {"x", static_cast<double>(bramTo->x) * kTilePixels},
                                         {"y", static_cast<double>(bramTo->y) * kTilePixels},
                                         {"facingX", facedLeft ? 1 : -1},
                                         {"facingY", 0}});
  ASSERT_TRUE(waitFor([&] {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Bram");
    return c != nullptr && c->faceLeft() != facedLeft;
  }));
  // Counted as begun, not as flying: the short flight may land within the
  // frame it began in when frames come far apart.
  const std::uint64_t launched = root.population().projectiles().launched();
  bram.session.publishSpellFx(testing::Json{{"kind", "wand_fire"},
                                            {"floorId", bram.floor()},
                                            {"fromX", static_cast<double>(bramTo->x) * kTilePixels},
                                            {"fromY", static_cast<double>(bramTo->y) * kTilePixels},
                                            {"toX", static_cast<double>(to->x) * kTilePixels},
                                            {"toY", static_cast<double>(to->y) * kTilePixels}});
  ASSERT_TRUE(waitFor([&] { return root.population().projectiles().launched() > launched; }));
  // And Ada's client tells Bram's how she is drawn: her next step's pose
  // reaches him. (A pose that only puts her elsewhere is the moves' to show,
  // and the server does not pass it on.)
  bool heardAda = false;
  bram.session.onPose = [&](const testing::Json& pose) {
    heardAda = heardAda || pose.value("peerId", std::string()) == ada.session.actorId.value_or("");
  };
  const auto adaNext = freeNeighbour(copy.world(), root.floorId(), *to, kLocalActorId, {{bramTo->x, bramTo->y}});
  ASSERT_TRUE(adaNext.has_value());
  (void)root.step(static_cast<int>(adaNext->x - to->x), static_cast<int>(adaNext->y - to->y));
  EXPECT_TRUE(waitFor([&] { return heardAda; }));

  bram.session.disconnect();
  game.reset();
  ada.session.disconnect();
}

// A player's link signed in again, on a server started after it registered.
void signInAgain(Player& p, const LiveServer& s, const std::string& user) {
  const auto login =
      httpCall(s.http(), "POST", "/auth/login", testing::Json{{"username", user}, {"password", "correct horse"}});
  ASSERT_EQ(login.status, 200);
  p.options.token = QString::fromStdString(login.body.value("token", ""));
  p.options.endpoint = SimEndpoint{"world-1", "127.0.0.1", s.tcp(), s.ws()};
}

// A walkable tile of the copy's floor at least `far` tiles from `from` (or,
// with `far` negative, within that many tiles and not on it).
std::optional<sim::TileXY> tileAway(const sim::HeadlessDungeonState& world, std::int64_t floor, sim::TileXY from,
                                    std::int64_t far) {
  for (std::int64_t y = 1; y < 200; ++y) {
    for (std::int64_t x = 1; x < 200; ++x) {
      const std::int64_t d = std::max(std::llabs(x - from.x), std::llabs(y - from.y));
      if (far >= 0 ? d < far : (d == 0 || d > -far)) continue;
      if (world.canWalkTile(floor, x, y, {})) return sim::TileXY{x, y};
    }
  }
  return std::nullopt;
}

// The entered world holds the bag the server holds (with the ids it gave
// the items), not the character list's; another player who goes out of view
// goes from the screen, one who comes back is drawn where he stands, and one
// who goes to another floor goes from the screen with him.
TEST(OnlineGame, APlayerOutOfViewIsNotDrawnAndOneBackInViewIsDrawnWhereHeStands) {
  engine::installQtEngineServices(dataFolder());
  // Gone after both servers stopped and the players left.
  const auto dir = testing::freshDir("online-views");
  std::unique_ptr<Player> ada, cara;
  {
    // The administrator's right is given at start to an account that exists.
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_views", "Ada");
    cara = std::make_unique<Player>(first, "cara_views", "Cara");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"cara_views"}});
  signInAgain(*ada, server, "ada_views");
  signInAgain(*cara, server, "cara_views");
  ASSERT_TRUE(ada->connect());
  ASSERT_TRUE(waitFor([&] { return ada->session.lastSnapshot.has_value(); }));
  const testing::Json serverActor = ada->session.lastSnapshot->actor;

  std::unique_ptr<GameView> game(makeOnlineGameView(dataFolder(), ada->session, ada->save, [] {}));
  game->resize(1280, 720);
  game->show();
  game->boot();
  ASSERT_TRUE(waitFor([&] { return game->bootFailed() || (game->booted() && game->bootText().isEmpty()); }));
  ASSERT_FALSE(game->bootFailed()) << game->bootText().toStdString();
  GameWorldRoot& root = *game->worldRoot();
  SoloWorld& copy = root.solo();

  // The character list's copy had nothing; the server gave the new hero its kit.
  const testing::Json& bag = serverActor.at("inventory");
  const testing::Json& gear = serverActor.at("equipment");
  ASSERT_GT(bag.size() + gear.size(), 0u);
  ASSERT_EQ(copy.hero()->inventory.size(), bag.size());
  for (std::size_t i = 0; i < bag.size(); ++i) {
    EXPECT_EQ(copy.hero()->inventory[i].itemClassId, bag[i].value("itemClassId", std::int64_t{0}));
    EXPECT_EQ(copy.hero()->inventory[i].itemInstanceId.value_or(""), bag[i].value("itemInstanceId", std::string()));
  }
  EXPECT_EQ(copy.hero()->equipment.size(), gear.size());

  ASSERT_TRUE(cara->connect());
  cara->session.markGameplayReady();
  ASSERT_TRUE(waitFor([&] { return remotePlayerNamed(root.population().creatures(), "Cara") != nullptr; }));
  const std::string caraId = *cara->session.actorId;
  const sim::TileXY home = ada->tile();
  const auto jump = [&](sim::TileXY to, std::int64_t floor) {
    cara->session.sendIntent(sim::ChatIntent{.text = "/tp " + std::to_string(to.x) + " " + std::to_string(to.y) + " " +
                                                     std::to_string(floor)});
  };
  const auto gone = [&] {
    return remotePlayerNamed(root.population().creatures(), "Cara") == nullptr &&
           copy.world().actorState(caraId) == nullptr;
  };

  const auto far = tileAway(copy.world(), root.floorId(), home, 30);
  ASSERT_TRUE(far.has_value());
  jump(*far, root.floorId());
  ASSERT_TRUE(waitFor(gone));

  const auto near = tileAway(copy.world(), root.floorId(), home, -3);
  ASSERT_TRUE(near.has_value());
  jump(*near, root.floorId());
  ASSERT_TRUE(waitFor([&] {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Cara");
    return c != nullptr && c->tileX() == near->x && c->tileY() == near->y;
  }));
  const sim::HeadlessActor* held = copy.world().actorState(caraId);
  ASSERT_NE(held, nullptr);
  EXPECT_GT(held->hp, 0);

  std::optional<std::pair<std::int64_t, sim::TileXY>> elsewhere;
  for (std::int64_t z = 100; z < 400 && !elsewhere; ++z) {
    if (z == root.floorId() || !copy.world().authorityHasFloor(z)) continue;
    if (const auto t = tileAway(copy.world(), z, {0, 0}, 0)) elsewhere = std::pair{z, *t};
  }
  ASSERT_TRUE(elsewhere.has_value());
  jump(elsewhere->second, elsewhere->first);
  ASSERT_TRUE(waitFor(gone));

  cara->session.disconnect();
  game.reset();
  ada->session.disconnect();
}

// The online game view of a connected player, booted at a window's size.
std::unique_ptr<GameView> enterGame(Player& p, int width = 1280, int height = 720) {
  std::unique_ptr<GameView> game(makeOnlineGameView(dataFolder(), p.session, p.save, [] {}));
  game->resize(width, height);
  game->show();
  game->boot();
  EXPECT_TRUE(waitFor([&] { return game->bootFailed() || (game->booted() && game->bootText().isEmpty()); }));
  EXPECT_FALSE(game->bootFailed()) << game->bootText().toStdString();
  return game;
}

// The texts the world draws this frame, HUD included.
std::vector<std::string> drawnTexts(GameWorldRoot& root) {
  engine::RecordingCanvas canvas;
  root.render(canvas);
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  return texts;
}

bool drawn(GameWorldRoot& root, const std::string& text) {
  const auto texts = drawnTexts(root);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool logHas(GameWorldRoot& root, const std::string& text) {
  const auto& lines = root.hudState().chat.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const ChatState::Line& l) { return ChatState::formattedLine(l) == text; });
}

bool logHasStart(GameWorldRoot& root, const std::string& start, std::string* found = nullptr) {
  for (const ChatState::Line& l : root.hudState().chat.lines()) {
    if (const std::string shown = ChatState::formattedLine(l); shown.starts_with(start)) {
      if (found != nullptr) *found = shown;
      return true;
    }
  }
  return false;
}

// The player clicks Chat, types the line key by key and presses Enter.
void typeChat(GameView& game, const std::string& line) {
  auto* button = game.findChild<QPushButton*>(QStringLiteral("game-chat-button"));
  ASSERT_NE(button, nullptr);
  // The top bar stands hidden behind a travel's veil, which on a loaded
  // machine may still be up when the floor has changed: the player waits
  // for the button, as one at the screen would.
  ASSERT_TRUE(waitFor([&] { return button->isVisible(); })) << "the chat button stays hidden";
  button->click();
  QLineEdit* entry = game.chatEntry();
  ASSERT_TRUE(entry->isVisible());
  ASSERT_TRUE(entry->hasFocus() || game.focusWidget() == entry);
  for (const QChar c : QString::fromStdString(line)) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(entry, &press);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(entry, &enter);
}

// The keyboard is the world's: the view's focus is its game widget.
bool worldHasTheKeys(GameView& game) {
  auto* world = game.findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  return world != nullptr && game.focusWidget() == world;
}

// Two players side by side, each in its own game view: each sees the world
// in its centred window with the HUD across the whole view, showing the
// hero's life, mana, level and gold as the server has them, and a line one
// says reaches both chat logs, drawn on both screens.
TEST(OnlineGame, EachPlayerSeesTheWorldInItsWindowWithTheHudAndBothSeeALineOneSays) {
  engine::installQtEngineServices(dataFolder());
  LiveServer server("online-hud-chat");
  Player ada(server, "ada_chat", "Ada");
  Player bram(server, "bram_chat", "Bram");
  ASSERT_TRUE(ada.connect());
  ASSERT_TRUE(waitFor([&] { return ada.session.lastSnapshot.has_value(); }));
  const testing::Json adaActor = ada.session.lastSnapshot->actor;
  auto adaGame = enterGame(ada);
  ASSERT_TRUE(bram.connect());
  ASSERT_TRUE(waitFor([&] { return bram.session.lastSnapshot.has_value(); }));
  auto bramGame = enterGame(bram);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  ASSERT_TRUE(waitFor([&] { return remotePlayerNamed(adaRoot.population().creatures(), "Bram") != nullptr; }));

  // Each sees the world in a centred square of twelve tiles at its zoom
  // (times the vision scale), whatever its screen; the camera shows no more
  // of the world than that square, so nothing past it is lit or culled in.
  for (GameView* game : {adaGame.get(), bramGame.get()}) {
    GameWorldRoot& root = *game->worldRoot();
    const engine::Rect w = root.worldWindow();
    const double zoom = root.camera().viewfinder().zoom();
    const double side = std::floor(root.visionScale() * 12 * 16 * zoom + 1e-9);
    ASSERT_LT(side, 720) << "the window has margins at this zoom";
    EXPECT_EQ(w.right - w.left, side);
    EXPECT_EQ(w.bottom - w.top, side);
    EXPECT_EQ(w.left, std::round((1280 - side) / 2));
    EXPECT_EQ(w.top, std::round((720 - side) / 2));
    // The square fills the shorter side the screen's layout leaves the world.
    const GameScreenLayout& layout = game->screenLayout();
    EXPECT_EQ(side, std::floor(std::min(layout.stageRect.width(), layout.stageRect.height())));
    EXPECT_EQ(w.right - w.left, layout.worldWindow.width());
    const engine::Rect seen = root.camera().visibleWorldRect();
    EXPECT_NEAR(seen.right - seen.left, side / zoom, 1e-3);
    EXPECT_NEAR(seen.bottom - seen.top, side / zoom, 1e-3);
    EXPECT_TRUE(worldHasTheKeys(*game));
  }
  // The margins beside the square are the dark surround, not the world; the square shows the floor.
  const engine::Rect w = adaRoot.worldWindow();
  const QImage shot = adaGame->grab().toImage();
  for (const QPoint at : {QPoint(static_cast<int>(w.left) - 40, 360), QPoint(static_cast<int>(w.right) + 40, 200)}) {
    EXPECT_EQ(shot.pixelColor(at), QColor(0x12, 0x16, 0x1C)) << "margin " << at.x() << "," << at.y();
  }
  for (const QPoint at : {QPoint(static_cast<int>(w.left) + 30, static_cast<int>(w.top) + 30),
                          QPoint(static_cast<int>(w.right) - 30, static_cast<int>(w.bottom) - 30)}) {
    const QColor c = shot.pixelColor(at);
    EXPECT_GT(c.red() + c.green() + c.blue(), 40) << "window " << at.x() << "," << at.y();
  }
  // The HUD reads the server's numbers.
  const std::int64_t hp = adaActor.value("hp", std::int64_t{0});
  const std::int64_t maxHp = adaActor.value("maxHp", std::int64_t{0});
  const std::int64_t mana = adaActor.value("mana", std::int64_t{0});
  const std::int64_t maxMana = adaActor.value("maxMana", std::int64_t{0});
  const std::int64_t gold = adaActor.value("gold", std::int64_t{0});
  ASSERT_GT(maxHp, 0);
  ASSERT_GT(maxMana, 0);
  EXPECT_TRUE(drawn(adaRoot, std::to_string(hp) + " / " + std::to_string(maxHp)));
  EXPECT_TRUE(drawn(adaRoot, std::to_string(mana) + " / " + std::to_string(maxMana)));
  EXPECT_TRUE(drawn(adaRoot, "Lv 1"));
  EXPECT_TRUE(drawn(adaRoot, std::to_string(gold)));

  typeChat(*adaGame, "Well met, Bram");
  EXPECT_FALSE(adaGame->chatEntry()->isVisible());
  EXPECT_TRUE(worldHasTheKeys(*adaGame));
  EXPECT_TRUE(logHas(adaRoot, "Ada says: Well met, Bram"));
  ASSERT_TRUE(waitFor([&] { return logHas(bramRoot, "Ada says: Well met, Bram"); }));
  typeChat(*bramGame, "/y And you, Ada");
  ASSERT_TRUE(waitFor([&] { return logHas(adaRoot, "Bram yells: And you, Ada"); }));
  EXPECT_TRUE(logHas(bramRoot, "Bram yells: And you, Ada"));
  // Both lines are on both screens, not only in the logs.
  for (GameWorldRoot* root : {&adaRoot, &bramRoot}) {
    EXPECT_TRUE(drawn(*root, "Ada says: Well met, Bram"));
    EXPECT_TRUE(drawn(*root, "Bram yells: And you, Ada"));
  }

  bramGame.reset();
  bram.session.disconnect();
  adaGame.reset();
  ada.session.disconnect();
}

// "/commands" answers every player with what it may use, an administrator
// with the administrators' commands too; a player's try at one of those is
// refused in words, in the chat log as over the hero.
TEST(OnlineGame, CommandsAnswerInTheChatLogAndAPlayerIsToldWhatIsNotTheirs) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-commands");
  std::unique_ptr<Player> ada, cara;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_commands", "Ada");
    cara = std::make_unique<Player>(first, "cara_commands", "Cara");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"cara_commands"}});
  signInAgain(*ada, server, "ada_commands");
  signInAgain(*cara, server, "cara_commands");
  ASSERT_TRUE(ada->connect());
  auto adaGame = enterGame(*ada);
  ASSERT_TRUE(cara->connect());
  auto caraGame = enterGame(*cara);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& caraRoot = *caraGame->worldRoot();

  std::string answer;
  typeChat(*adaGame, "/commands");
  ASSERT_TRUE(waitFor([&] { return logHasStart(adaRoot, "You may use: ", &answer); }));
  for (const char* word : {"/y ", "/w NAME", "/invite NAME", "/leave", "/accept", "/decline"}) {
    EXPECT_NE(answer.find(word), std::string::npos) << word << " in " << answer;
  }
  EXPECT_EQ(answer.find("/item"), std::string::npos) << answer;
  const std::string playerAnswer = answer;
  typeChat(*adaGame, "/item 288 3");
  ASSERT_TRUE(waitFor([&] { return logHas(adaRoot, "That command requires an admin account."); }));
  EXPECT_TRUE(std::none_of(adaRoot.hudState().chat.lines().begin(), adaRoot.hudState().chat.lines().end(),
                           [](const ChatState::Line& l) { return l.text == "Chat was not delivered."; }));

  typeChat(*caraGame, "/commands");
  ASSERT_TRUE(waitFor([&] { return logHasStart(caraRoot, "You may use: ", &answer); }));
  for (const char* word : {"/y ", "/item", "/monster", "/tp", "/where", "/time"}) {
    EXPECT_NE(answer.find(word), std::string::npos) << word << " in " << answer;
  }
  // Both answers are read in the player's language, the command words as typed.
  {
    const auto readAsset = [](const std::string& path) {
      std::ifstream in(std::filesystem::path(dataFolder()) / path, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + path);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    L10n::install(QStringLiteral("de"), GameLocale::loadTable(readAsset, "de"));
    const QString player = L10n::render(QString::fromStdString(playerAnswer));
    const QString admin = L10n::render(QString::fromStdString(answer));
    L10n::install(QStringLiteral("en"), {});
    EXPECT_TRUE(player.startsWith(QStringLiteral("Du kannst verwenden: /y TEXT"))) << player.toStdString();
    EXPECT_TRUE(player.endsWith(QStringLiteral("Die übrigen Befehle sind für Administratoren.")))
        << player.toStdString();
    EXPECT_TRUE(admin.startsWith(QStringLiteral("Du kannst verwenden: /y TEXT"))) << admin.toStdString();
    EXPECT_TRUE(admin.contains(QStringLiteral("für eine Gruppe, /commands. Administratorbefehle: /")))
        << admin.toStdString();
  }
  typeChat(*caraGame, "/where");
  ASSERT_TRUE(waitFor([&] { return logHasStart(caraRoot, "Floor " + std::to_string(caraRoot.floorId()) + " at "); }));
  typeChat(*caraGame, "/tp nowhere");
  ASSERT_TRUE(waitFor([&] { return logHas(caraRoot, "Usage: /tp <X> <Y> <Z>"); }));
  // Commands are no chat: Ada heard none of Cara's.
  EXPECT_FALSE(logHasStart(adaRoot, "Cara says: "));

  caraGame.reset();
  cara->session.disconnect();
  adaGame.reset();
  ada->session.disconnect();
}


// Through the server and the client, what /monster calls up stands beside
// the administrator, in front or at a side where her figure hides none of
// it, and stays off her tile while it fights her, in the world's copy and
// where its body is drawn.
TEST(OnlineGame, AMonsterCalledUpStandsBesideTheAdministratorWhereHerFigureHidesNoneOfIt) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-monster-beside");
  std::unique_ptr<Player> ada;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_beside", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_beside"}});
  signInAgain(*ada, server, "ada_beside");
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  // Open grass in the Upper Ward, where fights may start.
  typeChat(*game, "/tp 121 58 101");
  const sim::HeadlessActor* hero = root.solo().hero();
  ASSERT_TRUE(waitFor([&] { return root.floorId() == 101 && hero->tileX() == 121 && hero->tileY() == 58; }));
  hero = root.solo().hero();
  std::vector<std::int64_t> called;
  for (const char* line : {"/monster 1703", "/monster 1121"}) {
    SCOPED_TRACE(line);
    const std::size_t before = root.hudState().chat.lines().size();
    typeChat(*game, line);
    std::optional<std::int64_t> entity;
    ASSERT_TRUE(waitFor([&] {
      const auto& lines = root.hudState().chat.lines();
      for (std::size_t i = before; i < lines.size(); ++i) {
        if (const auto open = lines[i].text.find("(entity "); lines[i].text.rfind("Spawned ", 0) == 0 && open != std::string::npos) {
          entity = std::stoll(lines[i].text.substr(open + 8));
        }
      }
      return entity.has_value() && root.population().creatures().find(*entity) != nullptr;
    }));
    called.push_back(*entity);
  }
  const Creature& body = root.population().hero().creature();
  // Watched for a second and a half while they turn on her and strike.
  for (int look = 0; look < 10; ++look) {
    (void)waitFor([] { return false; }, 150);
    for (const std::int64_t id : called) {
      SCOPED_TRACE(id);
      const Creature* c = root.population().creatures().find(id);
      ASSERT_NE(c, nullptr);
      const std::int64_t dx = static_cast<std::int64_t>(std::lround((c->position().x - body.position().x) / kTileSize));
      const std::int64_t dy = static_cast<std::int64_t>(std::lround((c->position().y - body.position().y) / kTileSize));
      EXPECT_EQ(std::max(std::llabs(dx), std::llabs(dy)), 1) << "beside her, never on her";
      EXPECT_GE(dy, 0) << "not on the row behind, under her figure";
      const sim::HeadlessMonsterSnapshot* m = root.solo().world().monster(id);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->tileX(), hero->tileX() + dx);
      EXPECT_EQ(m->tileY(), hero->tileY() + dy);
    }
  }
  EXPECT_NE(root.solo().world().monster(called[0])->tileX(), root.solo().world().monster(called[1])->tileX())
      << "each on a tile of its own";
  game.reset();
  ada->session.disconnect();
}

// Online the world shows in a square window; an NPC's name is read whole
// there or not shown at all. Ada stands on the NPC's row so that its figure
// is just past the window's right edge, where half of its long name would
// reach in and be cut: no name is drawn. A tile nearer, its figure at the
// edge, the whole name is drawn inside the window.
TEST(OnlineGame, AnNpcsNameIsDrawnWholeInTheWorldWindowOrNotAtAll) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-npc-names");
  std::unique_ptr<Player> ada;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_npcnames", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_npcnames"}});
  signInAgain(*ada, server, "ada_npcnames");
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  const std::string npcName = "Tobin the Bagwright";
  const auto npc = [&]() -> const Creature* {
    for (const auto& c : root.population().creatures().creatures()) {
      if (c->kind() == CreatureKind::npc && c->name() == npcName) return c.get();
    }
    return nullptr;
  };
  const sim::HeadlessActor* hero = root.solo().hero();
  const auto goTo = [&](sim::TileXY to) {
    typeChat(*game, "/tp " + std::to_string(to.x) + " " + std::to_string(to.y) + " 101");
    return waitFor([&] {
      return root.floorId() == 101 && hero->tileX() == to.x && hero->tileY() == to.y &&
             root.heroDrawnPosition() ==
                 engine::Vector2(static_cast<double>(to.x) * kTileSize, static_cast<double>(to.y) * kTileSize) &&
             npc() != nullptr;
    });
  };
  // A free tile of the column near the row, for the hero to stand on.
  const auto walkableNear = [&](std::int64_t column, std::int64_t row) -> std::optional<sim::TileXY> {
    for (const std::int64_t dy : {0, 1, -1, 2, -2, 3, -3}) {
      const sim::TileXY at{column, row + dy};
      if (root.solo().world().canWalkTile(101, at.x, at.y, {.exceptActorId = kLocalActorId})) return at;
    }
    return std::nullopt;
  };
  // Near the bagwright first, to learn where the window's right edge falls
  // from the hero.
  const auto first = walkableNear(105, 105);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(goTo(*first));
  const engine::Rect window = root.worldWindow();
  ASSERT_GT(window.left, 0) << "the window has margins at this size";
  const double reach = root.camera().visibleWorldRect().right - root.heroDrawnPosition().x;
  CombatHudNameLabel label;
  label.layout(npcName, 0xFFFFFFFF);
  // The label's half beyond the figure's tile, which reaches past the edge.
  const double overhang = (label.width() - kTileSize) / 2;
  ASSERT_GT(overhang, 4) << "a name wider than its figure";

  struct Case {
    const char* what;
    // Where the figure's left side stands from the window's right edge, in tiles at the least.
    int tilesPast;
    bool nameShown;
  };
  for (const Case& c : {Case{"just past the edge", 0, false}, Case{"at the edge", -1, true}}) {
    SCOPED_TRACE(c.what);
    const Creature* figure = npc();
    ASSERT_NE(figure, nullptr);
    // The hero's column that puts the window's right edge just short of the figure's left side.
    const double figureLeft = figure->position().x;
    const auto column = static_cast<std::int64_t>(std::ceil((figureLeft - reach + 1e-6) / kTileSize)) - c.tilesPast - 1;
    const auto stand = walkableNear(column, figure->tileY());
    ASSERT_TRUE(stand.has_value());
    ASSERT_TRUE(goTo(*stand));
    const engine::Rect seen = root.camera().visibleWorldRect();
    figure = npc();
    ASSERT_NE(figure, nullptr);
    const double left = figure->position().x;
    if (c.nameShown) {
      ASSERT_LT(left, seen.right) << "the figure reaches into the window";
      ASSERT_GT(left + kTileSize / 2 + label.width() / 2, seen.right) << "a name left in place would be cut";
    } else {
      ASSERT_GE(left, seen.right) << "the figure stands wholly past the window";
      ASSERT_LT(left + kTileSize / 2 - label.width() / 2, seen.right) << "its name would reach in";
    }
    engine::RecordingCanvas canvas;
    root.render(canvas);
    std::optional<engine::Rect> box;
    for (const auto& d : canvas.commands()) {
      if (d.op != engine::RecordingCanvas::Op::drawText || d.text != npcName) continue;
      box = box ? box->expandToInclude(d.deviceRect()) : d.deviceRect();
    }
    EXPECT_EQ(box.has_value(), c.nameShown);
    if (box) {
      EXPECT_GE(box->left, window.left);
      EXPECT_LE(box->right, window.right) << "the name is whole inside the window";
    }
  }
  game.reset();
  ada->session.disconnect();
}

// Online as in solo, a blow from peaceful ground is refused with a word over
// the hero, in the player's language: Ada, in the ward where no fight
// starts, targets a beetle called up beside her with Space and swings at it;
// the server lets none land, her client knows the peaceful ground's reason,
// her hero says "No fighting on safe ground" in German, no miss floats over
// the beetle and its life stays full.
TEST(OnlineGame, ABlowFromPeacefulGroundIsRefusedOverTheHeroInThePlayersLanguage) {
  engine::installQtEngineServices(dataFolder());
  const auto readAsset = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(dataFolder()) / path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("de"), GameLocale::loadTable(readAsset, "de"));
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  // Gone after both servers stopped and the player left.
  const auto dir = testing::freshDir("online-miss");
  std::unique_ptr<Player> ada;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_misses", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_misses"}});
  signInAgain(*ada, server, "ada_misses");
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  typeChat(*game, "/monster 1121");
  std::string spawned;
  ASSERT_TRUE(waitFor([&] { return logHasStart(root, "Spawned ", &spawned); }));
  // The entity id the server gave it, as it said.
  const auto open = spawned.find("(entity ");
  ASSERT_NE(open, std::string::npos) << spawned;
  const std::int64_t beetle = std::stoll(spawned.substr(open + 8));
  ASSERT_TRUE(waitFor([&] { return root.population().creatures().find(beetle) != nullptr; }));

  Character& hero = root.population().hero();
  (void)root.onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::space, {}}, {});
  (void)root.onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::space, {}}, {});
  ASSERT_NE(hero.target(), nullptr);
  ASSERT_EQ(hero.target()->netId(), beetle);
  // What floated over the beetle while she swung.
  std::vector<std::string> labels;
  const auto refused = [&] {
    if (const Creature* c = root.population().creatures().find(beetle)) {
      for (const DamageAnimation& n : c->numbers().numbers()) {
        if (!n.label.empty()) labels.push_back(n.label);
      }
    }
    return hero.creature().banner().has_value() && hero.attacksSent() >= 2;
  };
  ASSERT_TRUE(waitFor(refused)) << "swings " << hero.attacksSent();
  EXPECT_EQ(hero.creature().banner()->text, kSafeGroundBanner);
  EXPECT_EQ(CreatureHudOverlay::bannerShown(hero.creature()), "Kein Kampf auf sicherem Boden");
  EXPECT_EQ(std::find(labels.begin(), labels.end(), std::string(Character::kMissText)), labels.end());
  EXPECT_EQ(hero.missesShown(), 0);
  const Creature* shown = root.population().creatures().find(beetle);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->hp(), shown->maxHp());

  game.reset();
  ada->session.disconnect();
}

// A character created for a land other than the Upper Ward's enters the
// world in that land's town, and wakes there after a fall; the keyboard is
// the world's at entry and after "Start over".
// After a closing world moved the character to another, the player reads
// which one, over the world and in the chat log, in their language.
TEST(OnlineGame, APlayerMovedToAnotherWorldIsToldWhichInTheirLanguage) {
  engine::installQtEngineServices(dataFolder());
  const auto readAsset = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(dataFolder()) / path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("de"), GameLocale::loadTable(readAsset, "de"));
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  LiveServer server("online-moved");
  Player ada(server, "ada_moved", "Ada");
  ASSERT_TRUE(ada.connect());
  auto game = enterGame(ada);
  GameWorldRoot& root = *game->worldRoot();
  game->onWorldMoved("42");
  ASSERT_TRUE(root.hudState().banner.text());
  EXPECT_EQ(*root.hudState().banner.text(), "Moved to world 42.");
  const auto& lines = root.hudState().chat.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const ChatState::Line& l) { return l.text == "Moved to world 42."; }),
            1)
      << "once in the log";
  EXPECT_TRUE(waitFor([&] { return drawn(root, "In die Welt 42 gewechselt."); }));
  game.reset();
  ada.session.disconnect();
}

// A world that restarted while a player stood in it has the sky its welcome
// tells of: the rain an administrator called up in the old process stops
// on her screen once she is back, and the hour runs from the new origin.
TEST(OnlineGame, AReconnectTakesTheSkyOfTheWorldItComesBackTo) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-sky");
  const server::ServerConfig config{.dataDir = dir.string(), .admins = {"ada_skyward"}};
  std::unique_ptr<Player> ada;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_skyward", "Ada");
  }
  auto server = std::make_unique<LiveServer>(config);
  signInAgain(*ada, *server, "ada_skyward");
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  sim::HeadlessDungeonState& copy = root.solo().world();
  ASSERT_FALSE(copy.weather().isRaining("mainland"));
  typeChat(*game, "/rain start quill");
  ASSERT_TRUE(waitFor([&] { return copy.weather().isRaining("mainland"); }));

  const LiveServer::Ports ports = server->ports();
  server.reset();
  server = std::make_unique<LiveServer>(config, ports);
  ASSERT_TRUE(waitFor([&] { return ada->session.welcomeCount >= 2 && ada->session.isConnected(); }, 30000))
      << ada->session.lastError.value_or("");
  ASSERT_TRUE(ada->session.rainingLands.empty()) << "the restarted world starts dry";
  EXPECT_TRUE(waitFor([&] { return !copy.weather().isRaining("mainland"); })) << "the old world's rain lingers";
  EXPECT_EQ(copy.dayNight().originMs(), ada->session.dayNightOriginMs);
  game.reset();
  ada->session.disconnect();
}

TEST(OnlineGame, ACharacterEntersInTheLandChosenAtCreationAndRisesThereAfterAFall) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-residency");
  std::unique_ptr<Player> ylva, tarek;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ylva = std::make_unique<Player>(first, "ylva_lands", "Ylva");
    tarek = std::make_unique<Player>(first, "tarek_lands", "Tarek");
  }
  // Ylva calls up what fells her.
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ylva_lands"}});
  signInAgain(*ylva, server, "ylva_lands");
  signInAgain(*tarek, server, "tarek_lands");
  struct Case {
    Player* player;
    const char* land;
  };
  for (const Case c : {Case{ylva.get(), "niflheim"}, Case{tarek.get(), "kemet"}}) {
    const sim::RespawnDestination home = sim::RespawnDestinationAuthority::landHome(*sim::Lands::byId(c.land));
    c.player->settleIn(c.land);
    ASSERT_TRUE(c.player->connect()) << c.land;
    ASSERT_TRUE(waitFor([&] { return c.player->session.lastSnapshot.has_value(); }));
    EXPECT_EQ(c.player->floor(), home.floorId) << c.land;
    EXPECT_LE(std::max(std::llabs(c.player->tile().x - home.x), std::llabs(c.player->tile().y - home.y)), 6) << c.land;
  }
  tarek->session.disconnect();

  auto game = enterGame(*ylva);
  GameWorldRoot& root = *game->worldRoot();
  const sim::RespawnDestination home = sim::RespawnDestinationAuthority::landHome(*sim::Lands::byId("niflheim"));
  EXPECT_EQ(root.floorId(), home.floorId);
  EXPECT_TRUE(worldHasTheKeys(*game));

  // She falls on the road below the Upper Ward, where every character rose
  // before, and where fights may start.
  const sim::RespawnDestination ward = sim::RespawnDestinationAuthority::landHome(*sim::Lands::byId("mainland"));
  ASSERT_NE(ward.floorId, home.floorId);
  typeChat(*game, "/tp 101 121 " + std::to_string(ward.floorId));
  ASSERT_TRUE(waitFor([&] { return root.floorId() == ward.floorId; }));
  typeChat(*game, "/monster 1734");
  const sim::HeadlessActor* hero = root.solo().hero();
  const auto log = [&] {
    std::string all;
    for (const ChatState::Line& l : root.hudState().chat.lines()) all += l.text + " | ";
    return all;
  };
  ASSERT_TRUE(waitFor([&] { return hero->hp <= 0; }, 60000)) << "hp " << hero->hp << ": " << log();
  auto* startOver = game->findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
  ASSERT_NE(startOver, nullptr);
  ASSERT_TRUE(waitFor([&] { return startOver->isVisible(); }));
  startOver->click();
  ASSERT_TRUE(waitFor([&] { return root.floorId() == home.floorId && hero->hp > 0; }))
      << "shown floor " << root.floorId() << ", hero on " << hero->floorId << " at " << hero->tileX() << ","
      << hero->tileY() << " hp " << hero->hp << ": " << log();
  EXPECT_LE(std::max(std::llabs(hero->tileX() - home.x), std::llabs(hero->tileY() - home.y)), 6);
  ASSERT_TRUE(waitFor([&] { return !startOver->isVisible(); }));
  EXPECT_TRUE(worldHasTheKeys(*game));

  game.reset();
  ylva->session.disconnect();
}

// Ada right-clicks Bram where he stands on her screen: the menu names him,
// and its "Trade" asks the server, which hands Bram the invitation.
TEST(OnlineGame, ARightClickOnAnotherPlayerOpensHisMenuAndItsTradeReachesHim) {
  engine::installQtEngineServices(dataFolder());
  LiveServer server("online-player-menu");
  Player ada(server, "ada_menu", "Ada");
  Player bram(server, "bram_menu", "Bram");
  ASSERT_TRUE(ada.connect());
  auto adaGame = enterGame(ada);
  ASSERT_TRUE(bram.connect());
  auto bramGame = enterGame(bram);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  const Creature* seen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (seen = remotePlayerNamed(adaRoot.population().creatures(), "Bram")) != nullptr; }));
  // Where Ada's screen draws Bram's middle.
  const engine::Vector2 middle = seen->position() + engine::Vector2(8, 8);
  const engine::Vector2 screen = adaRoot.camera().viewfinder().transform().localToGlobal(middle) +
                                 adaRoot.camera().viewport().position();
  const std::optional<engine::Vector2> back = adaRoot.worldPointAtScreen(screen);
  ASSERT_TRUE(back.has_value()) << "nothing of the HUD lies over Bram";
  EXPECT_NEAR(back->x, middle.x, 0.01);
  EXPECT_NEAR(back->y, middle.y, 0.01);
  auto* widget = adaGame->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(widget, nullptr);
  const QPointF at(screen.x, screen.y);
  QMouseEvent right(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &right);
  PlayerActionMenuView* menu = adaGame->playerActionMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  ASSERT_TRUE(playerActionMenuState().target().has_value());
  EXPECT_EQ(playerActionMenuState().target()->name, "Bram");
  std::optional<std::size_t> trade;
  for (std::size_t i = 0; i < menu->rows().size(); ++i) {
    if (menu->rows()[i].action == PlayerAction::trade) trade = i;
  }
  ASSERT_TRUE(trade.has_value());
  menu->clickAt(menu->rowRect(*trade).center());
  EXPECT_FALSE(menu->isVisible());
  ASSERT_TRUE(waitFor([&] { return bramRoot.playerTrade().pendingInvite().has_value(); }));
  EXPECT_EQ(bramRoot.playerTrade().pendingInvite()->fromName, "Ada");
  // Ada is told her request went out, and has no invitation of her own.
  ASSERT_TRUE(waitFor([&] { return logHas(adaRoot, "Trade request sent to Bram."); }));
  EXPECT_FALSE(adaRoot.playerTrade().pendingInvite().has_value());


  bramGame.reset();
  bram.session.disconnect();
  adaGame.reset();
  ada.session.disconnect();
}

// A player who floods the chat is told so and the others hear only the
// first few lines: Ada types six yells as fast as the keys go, Bram hears
// four, and Ada's log says why the rest went nowhere.
TEST(OnlineGame, AFloodOfYellsReachesOthersOnlyUpToItsAllowanceAndItsSenderIsTold) {
  engine::installQtEngineServices(dataFolder());
  LiveServer server("online-chat-flood");
  Player ada(server, "ada_flood", "Ada");
  Player bram(server, "bram_flood", "Bram");
  ASSERT_TRUE(ada.connect());
  auto adaGame = enterGame(ada);
  ASSERT_TRUE(bram.connect());
  auto bramGame = enterGame(bram);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  ASSERT_TRUE(waitFor([&] { return remotePlayerNamed(adaRoot.population().creatures(), "Bram") != nullptr; }));

  for (int i = 1; i <= 6; ++i) typeChat(*adaGame, "/y flood " + std::to_string(i));
  const std::string refusal = "You are sending messages too fast. Wait a moment before the next one.";
  const auto refusals = [&] {
    const auto& lines = adaRoot.hudState().chat.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const ChatState::Line& l) { return ChatState::formattedLine(l) == refusal; });
  };
  ASSERT_TRUE(waitFor([&] { return refusals() == 2; }));
  ASSERT_TRUE(waitFor([&] { return logHas(bramRoot, "Ada yells: flood 4"); }));
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(logHas(bramRoot, "Ada yells: flood " + std::to_string(i))) << i;
  // Lines the server let through would have come right behind the fourth.
  EXPECT_FALSE(waitFor([&] { return logHas(bramRoot, "Ada yells: flood 5"); }, 1500));
  EXPECT_FALSE(logHas(bramRoot, "Ada yells: flood 6"));
  EXPECT_TRUE(drawn(adaRoot, refusal));

  bramGame.reset();
  bram.session.disconnect();
  adaGame.reset();
  ada.session.disconnect();
}

// A new character's own bars show the life the world gives it, the same
// the other players see of it, before anything has hit it.
TEST(OnlineGame, ANewCharactersOwnBarsShowTheLifeOthersSeeOfIt) {
  engine::installQtEngineServices(dataFolder());
  LiveServer server("online-new-life");
  Player ada(server, "ada_life", "Ada");
  Player bram(server, "bram_life", "Bram");
  ASSERT_TRUE(ada.connect());
  auto adaGame = enterGame(ada);
  ASSERT_TRUE(bram.connect());
  auto bramGame = enterGame(bram);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  GameWorldRoot& bramRoot = *bramGame->worldRoot();
  const Creature* adaSeen = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (adaSeen = remotePlayerNamed(bramRoot.population().creatures(), "Ada")) != nullptr; }));
  // A first-level character has 150 life; Bram's copy of Ada says so too.
  const std::int64_t life = sim::CharacterVitals::maxHitPointsFor(1, std::nullopt, nullptr);
  ASSERT_EQ(life, 150);
  ASSERT_TRUE(waitFor([&] { return adaSeen->maxHp() == life; }));
  EXPECT_EQ(adaSeen->hp(), life);
  EXPECT_EQ(ada.session.lastSnapshot->actor.value("maxHp", std::int64_t{0}), life);
  const std::string bar = std::to_string(life) + " / " + std::to_string(life);
  ASSERT_TRUE(waitFor([&] { return drawn(adaRoot, bar); })) << "Ada's own bar";
  // The combat sheet her client asks for on entering leaves the bar as it is.
  EXPECT_FALSE(waitFor([&] { return !drawn(adaRoot, bar); }, 1500));
  EXPECT_FALSE(drawn(adaRoot, "100 / 100"));

  bramGame.reset();
  bram.session.disconnect();
  adaGame.reset();
  ada.session.disconnect();
}

// A potion drunk online leaves one fewer in the bag and on the bar: Ada,
// bitten by a beetle she called up, heals with her spell's key to spend
// mana (a healer at full health is refused before paying), then drinks her
// one mana draught with E, and her copy of the bag, which the bar and the
// bag screen count from, holds none after the server's word.
TEST(OnlineGame, APotionDrunkOnlineIsCountedOffTheBagAndTheBar) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-potion-count");
  std::unique_ptr<Player> player;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    player = std::make_unique<Player>(first, "ada_potion", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_potion"}});
  signInAgain(*player, server, "ada_potion");
  Player& ada = *player;
  ASSERT_TRUE(ada.connect());
  auto adaGame = enterGame(ada);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  auto* widget = adaGame->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(widget, nullptr);
  const auto press = [&](Qt::Key key, const char* text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(widget, &up);
  };
  constexpr std::int64_t kManaDraught = 289;
  const auto hero = [&] { return adaRoot.solo().hero(); };
  ASSERT_TRUE(waitFor([&] { return hero() != nullptr && hero()->maxMana > 0; }));
  ASSERT_EQ(ActionBarState::countInInventory(*hero(), kManaDraught), 1);
  ASSERT_EQ(ActionBarState::potionCarriedCount(*hero(), sim::PotionCarryKind::mana), 1);

  // Out on the ward's fields, where monsters may bite.
  typeChat(*adaGame, "/tp 121 58 101");
  ASSERT_TRUE(waitFor([&] { return adaRoot.floorId() == 101 && hero()->tileX() == 121 && hero()->tileY() == 58; }));
  typeChat(*adaGame, "/monster 1121");
  ASSERT_TRUE(waitFor([&] { return hero()->hp < hero()->maxHp; }, 30000)) << "the beetle never bit";
  // Light Healing on the bar's first key, as its bind popup puts it there, spends mana.
  adaRoot.actionBar().bindItem(sim::spell_ids::lightHealing, 0);
  bool spent = false;
  for (int tries = 0; tries < 5 && !spent; ++tries) {
    press(Qt::Key_1, "1");
    spent = waitFor([&] { return hero()->mana < hero()->maxMana; }, 1500);
  }
  ASSERT_TRUE(spent) << "the spell spent no mana";
  // E drinks the mana draught once the cast's lockout is over, as a player would.
  bool drank = false;
  for (int tries = 0; tries < 20 && !drank; ++tries) {
    press(Qt::Key_E, "e");
    // The world's word on a drink starts the wait before the next one.
    drank = waitFor([&] { return adaRoot.population().hero().potionCooldown().running(); }, 500);
  }
  ASSERT_TRUE(drank) << "the draught was never drunk";
  ASSERT_TRUE(waitFor([&] { return ActionBarState::countInInventory(*hero(), kManaDraught) == 0; }));
  EXPECT_EQ(ActionBarState::potionCarriedCount(*hero(), sim::PotionCarryKind::mana), 0);
  EXPECT_EQ(ActionBarState::countInInventory(*hero(), 288), 3) << "the healing draughts stay";

  adaGame.reset();
  ada.session.disconnect();
}

// Online Bea, a brawler of level 150 whose bar holds six spells, learns
// Ground Slam in her skill tree: it goes to the seventh slot, the bind is
// sent once, and the save that follows the learned point at once (and the
// card's Continue) sends the bar with it, not the bar as it stood before the
// server's answer, which the server would then keep.
TEST(OnlineGame, ASpellLearnedOnlineIsBoundOnceToTheFirstFreeSlotAndTheSaveKeepsIt) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-learned-bind");
  std::unique_ptr<Player> player;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    player = std::make_unique<Player>(first, "bea_bind", "Online Bea", testing::Json{{"hunterClassId", "brawler"}});
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"bea_bind"}});
  signInAgain(*player, server, "bea_bind");
  Player& bea = *player;
  ASSERT_TRUE(bea.connect());
  // The online flow's save: the hero's bar into the sheet, and the sheet's bar to the server.
  std::vector<sim::HotbarSlots> saved;
  const auto persist = [&](const sim::HeadlessActor& hero) {
    saved.push_back(sim::HotbarAuthority::sanitize(hero.hotbarItemIds, true));
    bea.session.sendIntent(sim::SetHotbarIntent{*bea.session.actorId, saved.back(), hero.hotbarHealthPotionItemId,
                                                hero.hotbarManaPotionItemId, true});
  };
  std::unique_ptr<GameView> game(makeOnlineGameView(
      dataFolder(), bea.session, bea.save, [] {}, persist));
  game->resize(1280, 720);
  game->show();
  game->boot();
  ASSERT_TRUE(waitFor([&] { return game->bootFailed() || (game->booted() && game->bootText().isEmpty()); }));
  ASSERT_FALSE(game->bootFailed()) << game->bootText().toStdString();
  GameWorldRoot& root = *game->worldRoot();
  ActionBarState& bar = root.actionBar();
  const auto hero = [&] { return root.solo().hero(); };
  ASSERT_TRUE(waitFor([&] { return hero() != nullptr && hero()->maxMana > 0; }));
  ASSERT_EQ(hero()->hunterClassId.value_or(""), "brawler");

  typeChat(*game, "/levelup 149");
  ASSERT_TRUE(waitFor([&] { return hero()->level() == 150; })) << hero()->level();
  constexpr std::int64_t kGroundSlam = 9050;
  ASSERT_EQ(hero()->skillPoints.get("ground_slam"), nullptr);
  // The spells the levels opened went to the bar; the player makes it six
  // spells on the first six keys and nothing after them.
  // The server's answers to the bar come in until it has answered every
  // bar sent: quiet for a while, it has.
  int answers = 0;
  root.bridge().on<sim::HotbarUpdatedEvent>([&](const sim::HotbarUpdatedEvent& e) {
    if (root.bridge().isLocalActor(e.actorId)) ++answers;
  });
  const auto settle = [&] {
    for (int seen = -1; seen != answers;) {
      seen = answers;
      (void)waitFor([] { return false; }, 800);
    }
  };
  settle();
  const std::vector<std::int64_t> six{9001, 9002, 9003, 9004, 9005, 9006};
  // One change at a time, each seen on the bar before the next, as a player's clicks.
  for (int i = 0; i < ActionBarState::kSlots; ++i) {
    const std::optional<std::int64_t> want =
        i < 6 ? std::optional<std::int64_t>(six[static_cast<std::size_t>(i)]) : std::nullopt;
    if (bar.slot(i) == want) continue;
    if (want) {
      bar.bindItem(*want, i);
    } else {
      bar.clearSlot(i);
    }
    ASSERT_TRUE(waitFor(
        [&] { return sim::HotbarAuthority::sanitize(hero()->hotbarItemIds)[static_cast<std::size_t>(i)] == want; }));
  }
  spellUnlockState().clear();
  sim::HotbarSlots laid(ActionBarState::kSlots);
  for (int i = 0; i < 6; ++i) laid[static_cast<std::size_t>(i)] = six[static_cast<std::size_t>(i)];
  settle();
  ASSERT_EQ(bar.slots(), laid) << "the bar was never laid out";
  ASSERT_EQ(bar.slotIndexOf(kGroundSlam), std::nullopt);

  answers = 0;
  saved.clear();
  ASSERT_TRUE(root.skillTree().allocate("ground_slam"));
  ASSERT_TRUE(waitFor([&] {
    const sim::SpellDef* shown = spellUnlockState().pending();
    return shown != nullptr && shown->id == kGroundSlam;
  })) << "no card for the spell";
  ASSERT_TRUE(hero()->skillPoints.get("ground_slam") != nullptr);
  ASSERT_FALSE(saved.empty()) << "a learned point is saved at once";
  EXPECT_EQ(saved.front()[6], std::optional<std::int64_t>(kGroundSlam)) << "the save sent the bar without the bind";
  EXPECT_EQ(bar.slotIndexOf(kGroundSlam), std::optional<int>(6));

  // The card says where the spell went, and its Continue saves once more.
  auto* ok = game->findChild<QPushButton*>(QStringLiteral("game-acknowledgement-ok"));
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(waitFor([&] { return ok->isVisible(); }));
  ok->click();
  ASSERT_TRUE(waitFor([&] { return spellUnlockState().pending() == nullptr; }));
  // Whatever else is on its way comes in.
  const std::size_t saves = saved.size();
  ASSERT_TRUE(waitFor([&] { return answers >= static_cast<int>(saves) + 1; }));
  settle();
  for (const sim::HotbarSlots& s : saved) EXPECT_EQ(s[6], std::optional<std::int64_t>(kGroundSlam));
  // Every save is answered, and besides them one bind (a save the autosave
  // starts meanwhile is answered in turn).
  EXPECT_TRUE(waitFor([&] { return answers == static_cast<int>(saved.size()) + 1; }, 3000))
      << answers << " answers to " << saved.size() << " saves: the bind went to the server more than once";
  // The server's own answer is what the bar now shows.
  sim::HotbarSlots bound = laid;
  bound[6] = kGroundSlam;
  EXPECT_EQ(sim::HotbarAuthority::sanitize(hero()->hotbarItemIds), bound);

  game.reset();
  bea.session.disconnect();
}

// A Crypt Warden's Grave Chill stuns the hero on the server for 0.8 s:
// Ada's screen shows the gold rim while the server holds her, and the rim
// fades once the stun is over.
TEST(OnlineGame, AStunTheServerGivesTheHeroDrawsItsRimOnHerScreen) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-stun-rim");
  std::unique_ptr<Player> ada;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_stunned", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_stunned"}});
  signInAgain(*ada, server, "ada_stunned");
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  CrowdControlVignetteOverlay* rim = nullptr;
  engine::ComponentSet* children = root.world().childrenOrNull();
  ASSERT_NE(children, nullptr);
  for (std::size_t i = 0; i < children->size() && rim == nullptr; ++i) {
    rim = dynamic_cast<CrowdControlVignetteOverlay*>(children->at(i).get());
  }
  ASSERT_NE(rim, nullptr);
  // Strong enough to stand the warden's blows for the whole test.
  typeChat(*game, "/levelup 259");
  ASSERT_TRUE(waitFor([&] { return logHasStart(root, "Ada is now level 260"); }));
  // The new class's notice is put away, as the player does, so the world shows undimmed.
  QPushButton* carryOn = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QPushButton* b : game->findChildren<QPushButton*>()) {
      if (b->isVisible() && b->text() == QStringLiteral("Continue")) carryOn = b;
    }
    return carryOn != nullptr;
  }));
  carryOn->click();
  typeChat(*game, "/tp 121 58 101");
  const sim::HeadlessActor* hero = root.solo().hero();
  ASSERT_TRUE(waitFor([&] { return root.floorId() == 101 && hero->tileX() == 121 && hero->tileY() == 58; }));
  hero = root.solo().hero();
  typeChat(*game, "/monster 1703");
  ASSERT_TRUE(waitFor([&] { return logHasStart(root, "Spawned "); }));
  const Creature& body = root.population().hero().creature();
  bool held = false;
  bool stunned = false;
  const bool shown = waitFor(
      [&] {
        held = held || hero->stunSeconds > 0;
        stunned = stunned || body.stunSeconds() > 0;
        return rim->state().level(CrowdControlVignetteKind::stun) > 0.5;
      },
      30000);
  ASSERT_TRUE(shown) << "the copy held a stun: " << held << ", the hero's body was stunned: " << stunned;
  // The middle of the world window's left and right edges, as the player sees them.
  const engine::Rect window = root.worldWindow();
  const auto goldAtEdges = [&](const QImage& shot) {
    const int y = static_cast<int>((window.top + window.bottom) / 2);
    int gold = 0;
    for (const int x : {static_cast<int>(window.left) + 3, static_cast<int>(window.right) - 4}) {
      const QRgb p = shot.pixel(x, y);
      // Grass and night are low in red; the rim's gold is not.
      gold += qRed(p) - qBlue(p);
    }
    return gold;
  };
  const int stunnedGold = goldAtEdges(game->grab().toImage());
  ASSERT_TRUE(waitFor([&] { return !rim->state().isVisible(); }, 8000)) << "the rim fades after the stun";
  const int clearGold = goldAtEdges(game->grab().toImage());
  EXPECT_GT(stunnedGold, clearGold + 60) << "gold along the window's edges while stunned";
  game.reset();
  ada->session.disconnect();
}

// An Ember Tyrant struck below 60 % of its life throws Magma Burst, which
// snares the hero on the server for 1.5 s: Ada's screen shows the green rim
// along the world window's edges while she is held, and the rim fades once
// the snare is over.
TEST(OnlineGame, ATyrantsMagmaBurstSnaresTheHeroAndDrawsTheGreenRimOnHerScreen) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-snare-rim");
  std::unique_ptr<Player> ada;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_snared", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_snared"}});
  signInAgain(*ada, server, "ada_snared");
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  CrowdControlVignetteOverlay* rim = nullptr;
  engine::ComponentSet* children = root.world().childrenOrNull();
  ASSERT_NE(children, nullptr);
  for (std::size_t i = 0; i < children->size() && rim == nullptr; ++i) {
    rim = dynamic_cast<CrowdControlVignetteOverlay*>(children->at(i).get());
  }
  ASSERT_NE(rim, nullptr);
  // Blows of some hundreds against its 4,200: a few take it under 60 %
  // without killing it, and its own blows never fell her.
  typeChat(*game, "/levelup 2999");
  ASSERT_TRUE(waitFor([&] { return logHasStart(root, "Ada is now level 3000"); }));
  QPushButton* carryOn = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QPushButton* b : game->findChildren<QPushButton*>()) {
      if (b->isVisible() && b->text() == QStringLiteral("Continue")) carryOn = b;
    }
    return carryOn != nullptr;
  }));
  carryOn->click();
  // Open snow by Kaldvik's shore, outside the town's peace: white under the rim.
  typeChat(*game, "/tp 83 74 300");
  const sim::HeadlessActor* hero = root.solo().hero();
  ASSERT_TRUE(waitFor([&] { return root.floorId() == 300 && hero->tileX() == 83 && hero->tileY() == 74; }));
  hero = root.solo().hero();
  typeChat(*game, "/monster 1704");
  std::string spawned;
  ASSERT_TRUE(waitFor([&] { return logHasStart(root, "Spawned Ember Tyrant", &spawned); }));
  const auto open = spawned.find("(entity ");
  ASSERT_NE(open, std::string::npos) << spawned;
  const std::int64_t tyrant = std::stoll(spawned.substr(open + 8));
  ASSERT_TRUE(waitFor([&] { return root.population().creatures().find(tyrant) != nullptr; }));

  // Space picks the monsters in view in turn, as the player does, until the Tyrant.
  Character& her = root.population().hero();
  const auto press = [&](engine::LogicalKey key) {
    (void)root.onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, key, {}}, {});
    (void)root.onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, key, {}}, {});
  };
  for (int i = 0; i < 8 && (her.target() == nullptr || her.target()->netId() != tyrant); ++i) {
    press(engine::LogicalKey::space);
  }
  ASSERT_NE(her.target(), nullptr);
  ASSERT_EQ(her.target()->netId(), tyrant);
  const auto tyrantLife = [&]() -> double {
    const Creature* c = root.population().creatures().find(tyrant);
    return c != nullptr && c->maxHp() > 0 ? static_cast<double>(c->hp()) / static_cast<double>(c->maxHp()) : 0.0;
  };
  ASSERT_TRUE(waitFor([&] { return tyrantLife() < 0.55; }, 30000)) << "her blows left it at " << tyrantLife();
  // Escape lets it go, so it lives to throw its burst.
  press(engine::LogicalKey::escape);
  ASSERT_EQ(her.target(), nullptr);
  ASSERT_GT(tyrantLife(), 0.0) << "the Tyrant fell before it could snare";

  const Creature& body = root.population().hero().creature();
  bool held = false;
  bool snared = false;
  const bool shown = waitFor(
      [&] {
        held = held || hero->snareSeconds > 0;
        snared = snared || body.statuses().isSnared();
        return rim->state().level(CrowdControlVignetteKind::snare) > 0.9;
      },
      40000);
  ASSERT_TRUE(shown) << "the copy held a snare: " << held << ", the hero's body was snared: " << snared;
  EXPECT_EQ(rim->state().level(CrowdControlVignetteKind::stun), 0.0);
  EXPECT_EQ(rim->state().level(CrowdControlVignetteKind::freeze), 0.0);
  // The middle of the world window's left and right edges, as the player sees them.
  const engine::Rect window = root.worldWindow();
  // How much greener than red they are, on the average of a span of rows
  // (a falling flake is one pixel): snow, by day or by night, about as much
  // one as the other; the snare's green rim lifts it, the stun's gold lowers it.
  const auto greenAtEdges = [&](const QImage& shot) {
    const int middle = static_cast<int>((window.top + window.bottom) / 2);
    double green = 0;
    int n = 0;
    for (int y = middle - 20; y <= middle + 20; ++y) {
      for (const int x : {static_cast<int>(window.left) + 3, static_cast<int>(window.right) - 4}) {
        const QRgb p = shot.pixel(x, y);
        green += qGreen(p) - qRed(p);
        ++n;
      }
    }
    return green / n;
  };
  const double snaredGreen = greenAtEdges(game->grab().toImage());
  ASSERT_TRUE(waitFor([&] { return !rim->state().isVisible(); }, 8000)) << "the rim fades after the snare";
  const double clearGreen = greenAtEdges(game->grab().toImage());
  EXPECT_GT(snaredGreen, clearGreen + 10) << "green along the window's edges while snared";
  game.reset();
  ada->session.disconnect();
}

// The worn pieces and the facing of another player come with its pose, and
// its client sends none again while nothing of it changes: a player met
// later, whether the viewer signs in beside it or it walks (here: jumps)
// into the viewer's view, is drawn dressed and turned as it stands at once.
TEST(OnlineGame, APlayerMetLaterIsDrawnInHisArmourAndFacingAtOnce) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-met-later");
  std::unique_ptr<Player> ada, cara;
  {
    // The administrator's right is given at start to an account that exists.
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_met", "Ada");
    cara = std::make_unique<Player>(first, "cara_met", "Cara");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"cara_met"}});
  signInAgain(*ada, server, "ada_met");
  signInAgain(*cara, server, "cara_met");

  // Cara comes first and puts on a padded vest.
  std::vector<sim::SimEvent> caraHeard;
  cara->session.onEvents = [&caraHeard](const std::vector<sim::SimEvent>& batch) {
    caraHeard.insert(caraHeard.end(), batch.begin(), batch.end());
  };
  ASSERT_TRUE(cara->connect());
  ASSERT_TRUE(waitFor([&] { return cara->session.lastSnapshot.has_value(); }));
  cara->session.markGameplayReady();
  constexpr std::int64_t kVest = 601;
  constexpr std::int64_t kBodySlot = 2;
  cara->session.sendIntent(sim::ChatIntent{.text = "/item " + std::to_string(kVest)});
  std::optional<std::int64_t> vestRow;
  ASSERT_TRUE(waitFor([&] {
    for (const sim::SimEvent& e : caraHeard) {
      const auto* bag = e.as<sim::EquipmentChangedEvent>();
      if (bag == nullptr) continue;
      for (std::size_t i = 0; i < bag->inventory.size(); ++i) {
        if (bag->inventory[i].itemClassId == kVest) vestRow = static_cast<std::int64_t>(i);
      }
    }
    return vestRow.has_value();
  }));
  caraHeard.clear();
  cara->session.sendIntent(sim::EquipItemIntent{.inventoryIndex = *vestRow, .slotIndex = kBodySlot});
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(caraHeard.begin(), caraHeard.end(), [&](const sim::SimEvent& e) {
      const auto* gear = e.as<sim::EquipmentChangedEvent>();
      if (gear == nullptr) return false;
      const auto* body = gear->equipment.get(kBodySlot);
      return body != nullptr && body->itemClassId == kVest;
    });
  }));
  // Her client says once how she is turned: to the left.
  const sim::TileXY caraAt = cara->tile();
  const auto turn = [&](sim::TileXY at, int facingX, int facingY) {
    cara->session.publishPose(testing::Json{{"floorId", cara->floor()},
                                            {"x", static_cast<double>(at.x) * kTilePixels},
                                            {"y", static_cast<double>(at.y) * kTilePixels},
                                            {"facingX", facingX},
                                            {"facingY", facingY}});
  };
  turn(caraAt, -1, 0);
  // The pose is taken once the world has relayed it; the next chat line
  // comes after it.
  cara->session.sendIntent(sim::ChatIntent{.text = "/where"});
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(caraHeard.begin(), caraHeard.end(),
                       [](const sim::SimEvent& e) { return e.is<sim::AdminCommandAppliedEvent>(); });
  }));

  // Ada signs in beside her: Cara is drawn in the vest, turned left.
  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  const std::string caraId = *cara->session.actorId;
  const auto wears = [&](const Creature* c) {
    return c != nullptr && std::any_of(c->gearAuras().worn.begin(), c->gearAuras().worn.end(),
                                       [](const sim::WornLook& w) { return w.itemClassId == kVest; });
  };
  const auto shows = [&](int facingX, int facingY) {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Cara");
    return wears(c) && c->directionX() == facingX && c->directionY() == facingY;
  };
  ASSERT_TRUE(waitFor([&] { return remotePlayerNamed(root.population().creatures(), "Cara") != nullptr; }));
  EXPECT_TRUE(waitFor([&] { return shows(-1, 0); })) << "met at sign-in";

  // She goes far out of Ada's view, turns up there, and comes back beside her.
  const sim::TileXY home = ada->tile();
  const auto far = tileAway(root.solo().world(), root.floorId(), home, 30);
  ASSERT_TRUE(far.has_value());
  cara->session.sendIntent(sim::ChatIntent{.text = "/tp " + std::to_string(far->x) + " " + std::to_string(far->y) +
                                                   " " + std::to_string(root.floorId())});
  ASSERT_TRUE(waitFor([&] { return root.solo().world().actorState(caraId) == nullptr; }));
  turn(*far, 0, -1);
  const auto near = tileAway(root.solo().world(), root.floorId(), home, -3);
  ASSERT_TRUE(near.has_value());
  cara->session.sendIntent(sim::ChatIntent{.text = "/tp " + std::to_string(near->x) + " " +
                                                   std::to_string(near->y) + " " + std::to_string(root.floorId())});
  ASSERT_TRUE(waitFor([&] {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Cara");
    return c != nullptr && c->tileX() == near->x && c->tileY() == near->y;
  }));
  EXPECT_TRUE(waitFor([&] { return shows(0, -1); })) << "met again as she walked into view";

  game.reset();
  ada->session.disconnect();
  cara->session.disconnect();
}

// Another player is drawn in what he wears, never in what he carries: caps
// in his bag stay off his head on everyone's screen until he puts one on,
// and the one he takes off again leaves his head.
TEST(OnlineGame, APieceInAnotherPlayersBagIsNotDrawnOnHimAndOnceWornItIs) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-bag-not-worn");
  std::unique_ptr<Player> ada, cara;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    ada = std::make_unique<Player>(first, "ada_bag", "Ada");
    cara = std::make_unique<Player>(first, "cara_bag", "Cara");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"cara_bag"}});
  signInAgain(*ada, server, "ada_bag");
  signInAgain(*cara, server, "cara_bag");

  std::vector<sim::SimEvent> caraHeard;
  cara->session.onEvents = [&caraHeard](const std::vector<sim::SimEvent>& batch) {
    caraHeard.insert(caraHeard.end(), batch.begin(), batch.end());
  };
  ASSERT_TRUE(cara->connect());
  ASSERT_TRUE(waitFor([&] { return cara->session.lastSnapshot.has_value(); }));
  cara->session.markGameplayReady();
  // A riveted cap (which her class cannot wear) and a light one she can.
  constexpr std::int64_t kRivetedCap = 604;
  constexpr std::int64_t kLightCap = 600;
  constexpr std::int64_t kHeadSlot = 8;
  const auto lastBag = [&]() -> const sim::EquipmentChangedEvent* {
    const sim::EquipmentChangedEvent* last = nullptr;
    for (const sim::SimEvent& e : caraHeard) {
      if (const auto* bag = e.as<sim::EquipmentChangedEvent>()) last = bag;
    }
    return last;
  };
  const auto rowOf = [&](std::int64_t item) -> std::optional<std::int64_t> {
    const sim::EquipmentChangedEvent* bag = lastBag();
    if (bag == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < bag->inventory.size(); ++i) {
      if (bag->inventory[i].itemClassId == item) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
  };
  const auto onHead = [&]() -> std::int64_t {
    const sim::EquipmentChangedEvent* bag = lastBag();
    const auto* head = bag != nullptr ? bag->equipment.get(kHeadSlot) : nullptr;
    return head != nullptr ? head->itemClassId : 0;
  };
  cara->session.sendIntent(sim::ChatIntent{.text = "/item " + std::to_string(kRivetedCap)});
  ASSERT_TRUE(waitFor([&] { return rowOf(kRivetedCap).has_value(); }));
  cara->session.sendIntent(sim::ChatIntent{.text = "/item " + std::to_string(kLightCap)});
  ASSERT_TRUE(waitFor([&] { return rowOf(kLightCap).has_value(); }));
  // Her client says how she stands after each change of her gear, as the
  // game's own does.
  const sim::TileXY caraAt = cara->tile();
  int facing = -1;
  const auto standAgain = [&] {
    facing = -facing;
    cara->session.publishPose(testing::Json{{"floorId", cara->floor()},
                                            {"x", static_cast<double>(caraAt.x) * kTilePixels},
                                            {"y", static_cast<double>(caraAt.y) * kTilePixels},
                                            {"facingX", facing},
                                            {"facingY", 0}});
  };
  standAgain();
  const std::size_t heardBefore = caraHeard.size();
  cara->session.sendIntent(sim::ChatIntent{.text = "/where"});
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(caraHeard.begin() + static_cast<std::ptrdiff_t>(heardBefore), caraHeard.end(),
                       [](const sim::SimEvent& e) { return e.is<sim::AdminCommandAppliedEvent>(); });
  }));

  ASSERT_TRUE(ada->connect());
  auto game = enterGame(*ada);
  GameWorldRoot& root = *game->worldRoot();
  const auto drawnOnHer = [&]() -> std::optional<std::vector<std::int64_t>> {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Cara");
    if (c == nullptr) return std::nullopt;
    std::vector<std::int64_t> worn;
    for (const sim::WornLook& w : c->gearAuras().worn) worn.push_back(w.itemClassId);
    return worn;
  };
  const auto turnedTo = [&](int x) {
    const Creature* c = remotePlayerNamed(root.population().creatures(), "Cara");
    return c != nullptr && c->directionX() == x;
  };
  // Met turned as her pose has it: the pose has come, and with it no cap.
  ASSERT_TRUE(waitFor([&] { return turnedTo(facing); }));
  (void)waitFor([] { return false; }, 300);
  EXPECT_EQ(drawnOnHer(), std::optional(std::vector<std::int64_t>{})) << "caps in the bag drawn on her head";

  // She puts the light cap on: now it is drawn, the riveted one still not.
  const std::optional<std::int64_t> lightRow = rowOf(kLightCap);
  ASSERT_TRUE(lightRow.has_value());
  cara->session.sendIntent(sim::EquipItemIntent{.inventoryIndex = *lightRow, .slotIndex = kHeadSlot});
  ASSERT_TRUE(waitFor([&] { return onHead() == kLightCap; }));
  standAgain();
  EXPECT_TRUE(waitFor([&] { return drawnOnHer() == std::optional(std::vector<std::int64_t>{kLightCap}); }))
      << "the worn cap is not drawn";

  // She takes it off into the bag: her head is bare again on Ada's screen.
  cara->session.sendIntent(sim::UnequipItemIntent{.slotIndex = kHeadSlot});
  ASSERT_TRUE(waitFor([&] { return onHead() == 0 && rowOf(kLightCap).has_value(); }));
  standAgain();
  ASSERT_TRUE(waitFor([&] { return turnedTo(facing); }));
  EXPECT_TRUE(waitFor([&] { return drawnOnHer() == std::optional(std::vector<std::int64_t>{}); }))
      << "a cap taken off is still drawn on her";

  game.reset();
  ada->session.disconnect();
  cara->session.disconnect();
}

// Online Ada with 1950 gold puts 500 into the Quill Watch stash and takes
// 200 back: the stash's answer carries the purse the server left, and the
// hero's gold (the HUD's, the bag's, the Deposit button's and the trader's
// balance) follows it at once, not at the next gold event. A purchase the
// shown purse allows is then allowed.
TEST(OnlineGame, GoldPutIntoTheStashOrTakenOutLeavesThePurseAtOnce) {
  engine::installQtEngineServices(dataFolder());
  const auto dir = testing::freshDir("online-stash-gold");
  std::unique_ptr<Player> player;
  {
    LiveServer first(server::ServerConfig{.dataDir = dir.string()});
    player = std::make_unique<Player>(first, "ada_stash", "Ada");
  }
  LiveServer server(server::ServerConfig{.dataDir = dir.string(), .admins = {"ada_stash"}});
  signInAgain(*player, server, "ada_stash");
  Player& ada = *player;
  ASSERT_TRUE(ada.connect());
  auto adaGame = enterGame(ada);
  GameWorldRoot& adaRoot = *adaGame->worldRoot();
  const auto hero = [&] { return adaRoot.solo().hero(); };
  ASSERT_TRUE(waitFor([&] { return hero() != nullptr; }));
  const std::int64_t start = hero()->gold;
  typeChat(*adaGame, "/item 2151 1950");
  ASSERT_TRUE(waitFor([&] { return hero()->gold == start + 1950; }));
  const std::int64_t purse = hero()->gold;

  // Beside the Quill Watch stash.
  typeChat(*adaGame, "/tp 110 73 100");
  ASSERT_TRUE(waitFor([&] { return adaRoot.floorId() == 100 && hero()->tileX() == 110 && hero()->tileY() == 73; }));
  // Opened as the walk to the stash tile opens it: the bag beside the stash.
  StashScreenState& stash = adaRoot.stashScreen();
  adaRoot.population().hero().interactionPanels().openStash(100, 110, 72);
  ASSERT_TRUE(waitFor([&] { return stash.snapshot().has_value() && !stash.busy(); }));
  ASSERT_FALSE(stash.error().has_value()) << *stash.error();
  ASSERT_EQ(stash.snapshot()->gold, 0);

  struct Step {
    bool deposit;
    std::int64_t amount;
    std::int64_t stashGold;
  };
  for (const Step step : {Step{true, 500, 500}, Step{false, 200, 300}}) {
    ASSERT_TRUE(step.deposit ? stash.depositGold(step.amount) : stash.withdrawGold(step.amount));
    ASSERT_TRUE(waitFor([&] { return !stash.busy() && stash.snapshot()->gold == step.stashGold; }))
        << (stash.error() ? *stash.error() : std::string("no answer"));
    // Read the moment the answer is taken, before any later word of the server.
    EXPECT_EQ(hero()->gold, purse - step.stashGold) << (step.deposit ? "after the deposit" : "after the withdrawal");
  }

  // All the purse shown, put in: the server holds the same figure, so it
  // takes it; a figure the server no longer held would be refused.
  const std::int64_t shown = hero()->gold;
  ASSERT_TRUE(stash.depositGold(shown));
  ASSERT_TRUE(waitFor([&] { return !stash.busy(); }));
  EXPECT_FALSE(stash.error().has_value()) << *stash.error();
  EXPECT_EQ(stash.snapshot()->gold, 300 + shown);
  EXPECT_EQ(hero()->gold, 0);

  adaGame.reset();
  ada.session.disconnect();
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
