// The online play of the test driver: a player signs in to the server the
// account origin names, enters a world, meets another player (a second
// program running the same script), talks, walks, fights a monster beside
// it, leaves and comes back; each step prints what it saw.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/root_view.h"
#include "app/test_driver/test_script.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hud_state.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/character_select_page.h"
#include "engine/rendering/recording_canvas.h"
#include "net/sim_session.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client::test_driver {
namespace {

// A variable that is set but empty yields the empty string, not the fallback, because only a null
// from getenv selects the fallback. An empty user variable therefore gives an empty user name.
std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string(fallback);
}

// Searches the whole widget tree for the first T with that object name and returns null when it is
// absent or hidden. isVisible() is also false while a parent is hidden, so a page kept off screen
// counts as not shown and the calling step simply tries again.
template <class T>
T* shown(RootView& root, const char* name) {
  auto* w = root.findChild<T*>(QString::fromUtf8(name));
  return w != nullptr && w->isVisible() ? w : nullptr;
}

// Read once from the environment in addOnlineSteps and copied into the step lambdas. Besides the
// two phases noted below, "hand" and "register" are handled, and an unknown value runs like
// "again".
struct Online {
  std::string phase;         // "first": create the character, meet the peer; "again": enter it and look
  bool registering = false;  // the account is registered on the sign-in page first
  std::string user;
  std::string password;
  std::string character;
  std::string peer;  // the other player's character; none: play alone
  // Decides which road tile the player stands on, who sends "/monster", and whether the grants
  // step is added.
  bool admin = false;
};

// What a leave and a return must keep.
struct Kept {
  std::int64_t floor = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t gold = 0;
  std::int64_t experience = 0;
  // Equality compares the maps entry by entry, so a class present with count 0 is not equal to a
  // class that is absent.
  std::map<std::int64_t, std::int64_t> bag;  // item class -> count
  bool operator==(const Kept&) const = default;
};

// Stacks of one item class are summed, so a stack split or merged over a logout does not count as
// a change: two entries of class 288 holding 2 and 1 become 288 -> 3. The braces fill Kept by
// position, so the order here must follow the order of its fields.
Kept keptOf(const sim::HeadlessActor& hero) {
  Kept k{hero.floorId, hero.tileX(), hero.tileY(), hero.gold, hero.experience, {}};
  for (const sim::HeadlessInventoryEntry& e : hero.inventory) k.bag[e.itemClassId] += e.count;
  return k;
}

// The map is ordered by class id, so equal bags always print alike, for example "bag=[288x3
// 2151x5]".
std::string text(const Kept& k) {
  std::string bag;
  for (const auto& [id, n] : k.bag) bag += (bag.empty() ? "" : " ") + std::to_string(id) + "x" + std::to_string(n);
  return "floor=" + std::to_string(k.floor) + " tile=" + std::to_string(k.x) + "," + std::to_string(k.y) +
         " gold=" + std::to_string(k.gold) + " xp=" + std::to_string(k.experience) + " bag=[" + bag + "]";
}

// The online world once the server has placed the hero in it.
GameWorldRoot* placedRoot(RootView& root) {
  // The game view may be null here. It is first dereferenced after the null test on the world, so
  // this relies on a booted world having a game view around it.
  GameView* game = gameView(root);
  GameWorldRoot* world = bootedRoot(root);
  if (world == nullptr || game->remote() == nullptr || !game->remote()->connected()) return nullptr;
  // A connection alone is not enough: the server must also have given the hero's pose and an actor
  // id. The steps that chat, move or read the hero call this function first and try again on null,
  // which is why the helpers below use the remote and the hero without tests of their own.
  if (!game->remote()->serverHeroPose() || game->remote()->actorId().empty()) return nullptr;
  return world->solo().hero() != nullptr ? world : nullptr;
}

// Sends the line as a "say" intent of the own actor; the slash commands take this same path. It
// needs a game view with a remote, so call it only after placedRoot has returned a world.
void sendChat(RootView& root, const std::string& line) {
  NetWorldSync* net = gameView(root)->remote();
  net->link().sendIntent(sim::ChatIntent{net->actorId(), "say", line, std::nullopt});
}

// The other player in the copy of the world, by its character's name.
const sim::HeadlessActor* peerActor(GameWorldRoot& world, const std::string& name) {
  // Looks only on the hero's own floor and passes over the local actor, so the own hero is never
  // taken for the peer, even under the same name. The pointer leads into the world's state, and
  // callers read it within the same step call instead of storing it.
  sim::HeadlessDungeonState& state = world.solo().world();
  for (const sim::ActorSnapshot& a : state.actorsOnFloor(world.solo().hero()->floorId)) {
    const sim::HeadlessActor* actor = state.actorState(a.actorId);
    if (actor != nullptr && a.actorId != kLocalActorId && actor->name == name) return actor;
  }
  return nullptr;
}

// Compares the whole line exactly, with the sender in front when there is one: sender "Ada" and
// text "Hello, Bob?" match "Ada: Hello, Bob?". Nothing is consumed, so a line counts as heard for
// as long as the log holds it.
bool heard(GameWorldRoot& world, const std::string& line) {
  for (const ChatState::Line& l : world.hudState().chat.lines()) {
    if ((l.senderName.empty() ? l.text : l.senderName + ": " + l.text) == line) return true;
  }
  return false;
}

// Both players wait for each other: each does `act` every frame until it
// has seen `observed` and the peer said it has too. Each says "<what>,
// <peer>?" every two seconds until it sees, then "<what> seen, <peer>"; the
// one that hears the other's "seen" last says its own once more, so neither
// stops before the other knows.
void addHandshake(Script& script, RootView* view, const Online& o, const char* step, const std::string& what,
                  std::function<void(GameWorldRoot&)> act, std::function<bool(GameWorldRoot&)> observed) {
  // Held through a shared pointer because the step runs many times and a lambda's by-value
  // captures are const; the state behind the pointer can still change and is shared by copies of
  // the lambda.
  struct State {
    bool saw = false;
    double lastSaid = -10;
  };
  auto s = std::make_shared<State>();
  // With character Ada, peer Bob and "Hello", Ada says "Hello, Bob?", then "Hello seen, Bob", and
  // finishes on hearing "Bob: Hello seen, Ada". Each handshake needs a `what` of its own: old
  // lines stay in the log, and a reused word could match an earlier round at once.
  script.steps.push_back({step, [view, o, what, act, observed, s] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            // Goes on after this side has seen, since the peer may still be
                            // waiting to see the action. The greeting and the farewell pass null
                            // and do nothing here.
                            if (act) act(*world);
                            // Once true, `saw` stays true and `observed` is not called again, so a
                            // short glimpse is enough and messages printed inside `observed`
                            // appear once.
                            if (!s->saw && observed(*world)) {
                              s->saw = true;
                              // Makes the two-second wait below count as over, so the first "seen"
                              // goes out in this same call: at clock 5, 5 - (-10) = 15, which is
                              // at least 2.
                              s->lastSaid = -10;
                            }
                            const bool peerSaw = heard(*world, o.peer + ": " + what + " seen, " + o.character);
                            const double now = world->hudState().chat.clock();
                            // If the peer's "seen" was already in the log when this side saw, the
                            // line sent here is the only "seen" this side sends. Without it the
                            // peer would wait for good, because this step ends and stops
                            // repeating.
                            if (s->saw && peerSaw) {
                              sendChat(*view, what + " seen, " + o.peer);
                              say(what + " seen, and " + o.peer + " has seen it too");
                              return true;
                            }
                            if (now - s->lastSaid >= 2) {
                              s->lastSaid = now;
                              sendChat(*view, s->saw ? what + " seen, " + o.peer : what + ", " + o.peer + "?");
                            }
                            return false;
                          }});
}

// Adds three steps that lead from the welcome page to a chosen world. Each returns false until its
// page is visible, so slow page changes and server answers are waited out by trying again.
void addSignInSteps(Script& script, RootView* view, const Online& o) {
  script.steps.push_back({"the welcome page", [view] {
                            auto* button = shown<QPushButton>(*view, "welcome-multiplayer-button");
                            if (button == nullptr) return false;
                            button->click();
                            return true;
                          }});
  auto registering = std::make_shared<bool>(o.registering);
  script.steps.push_back({"the sign-in page", [view, o, registering] {
                            // A remembered session goes straight to the world list.
                            if (shown<QWidget>(*view, "world-selection-page") != nullptr) {
                              say("signed in as " + o.user + " (remembered)");
                              return true;
                            }
                            auto* page = shown<QWidget>(*view, "multiplayer-auth-page");
                            if (page == nullptr) return false;
                            const auto field = [page](const char* name) {
                              return page->findChild<QLineEdit*>(QString::fromUtf8(name));
                            };
                            // The e-mail field shows once the page is in its register form.
                            if (*registering && !field("auth-email")->isVisible()) {
                              page->findChild<QPushButton*>(QStringLiteral("auth-to-register"))->click();
                              return false;
                            }
                            auto* submit = page->findChild<QPushButton*>(QStringLiteral("auth-submit"));
                            field("auth-username")->clear();
                            typeInto(field("auth-username"), QString::fromStdString(o.user));
                            typeInto(field("auth-password"), QString::fromStdString(o.password));
                            if (*registering) {
                              // Derived from the user name, and the same string goes into both
                              // fields so that they agree.
                              const QString mail = QString::fromStdString(o.user) + QStringLiteral("@example.com");
                              typeInto(field("auth-email"), mail);
                              typeInto(field("auth-email-retype"), mail);
                            }
                            submit->click();
                            // Printed when the form is sent, not when the server accepts it.
                            // Success shows when the next step finds the world list; until then
                            // that step keeps waiting, and the diagnosis reports a visible
                            // "auth-error".
                            say(std::string(*registering ? "registered" : "signed in") + " as " + o.user);
                            return true;
                          }});
  script.steps.push_back({"the world list", [view] {
                            auto* page = shown<QWidget>(*view, "world-selection-page");
                            if (page == nullptr) return false;
                            // Takes the first visible row, whichever world it is. While no row is
                            // visible the step waits.
                            for (auto* row : page->findChildren<QPushButton*>(QStringLiteral("world-row"))) {
                              if (!row->isVisible()) continue;
                              row->click();
                              return true;
                            }
                            return false;
                          }});
}

// The character's card on the list, entered.
void addEnterSteps(Script& script, RootView* view, const Online& o, const char* what) {
  // Waits until the game view is gone as well as for the list, so that after a leave the step does
  // not act while the old world is still being taken down.
  script.steps.push_back({what, [view, o] {
                            CharacterSelectPage* page = listedPage(*view);
                            if (page == nullptr || gameView(*view) != nullptr) return false;
                            // Only reports where the saved character stands; the entering is done
                            // through the card below. Without a matching save nothing is printed
                            // and the search for the card goes on.
                            for (const CharacterSave& save : page->state().saves()) {
                              if (save.name != o.character) continue;
                              say("listed " + o.character + " on floor " + std::to_string(save.world.floorId) +
                                  " tile=" + std::to_string(save.world.gridX) + "," + std::to_string(save.world.gridY));
                            }
                            // Finds the card by the exact text of its name label. The button is
                            // then looked up inside that card, since the object names are shared
                            // between cards.
                            for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("character-card"))) {
                              auto* name = card->findChild<QLabel*>(QStringLiteral("character-card-name"));
                              if (name == nullptr || name->text() != QString::fromStdString(o.character)) continue;
                              card->findChild<QPushButton*>(QStringLiteral("character-card-enter"))->click();
                              return true;
                            }
                            return false;
                          }});
}

// In the world: says where the hero stands with what it holds, and over which transport.
void addArrivalStep(Script& script, RootView* view, const std::string& label, std::shared_ptr<Kept> into) {
  // Fills `into` when the step runs, long after this function has returned. A later step holding
  // the same pointer can then compare it, as the return's check does.
  script.steps.push_back({"the online world", [view, label, into] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            *into = keptOf(*world->solo().hero());
                            say(label + " as " + gameView(*view)->remote()->actorId() + " over " +
                                simSession().connectedUri.scheme().toStdString() + ": " + text(*into));
                            return true;
                          }});
}

// What the player sees once in: the world across the whole view, the HUD's
// life and purse lines drawn on it, and the keyboard with the world.
void addScreenStep(Script& script, RootView* view) {
  // Draws the world's widget tree into a recording canvas and reads the HUD from the recorded text
  // commands, so it checks what is drawn and not the state behind it. Each try starts with a new
  // canvas and empty strings.
  script.steps.push_back(
      {"the screen", [view] {
         GameWorldRoot* world = placedRoot(*view);
         if (world == nullptr) return false;
         GameView* game = gameView(*view);
         engine::RecordingCanvas canvas;
         world->renderTree(canvas);
         std::string life, purse, gold;
         bool afterPurse = false;
         for (const auto& c : canvas.commands()) {
           if (c.op != engine::RecordingCanvas::Op::drawText) continue;
           // The purse is the level, then the gold amount as a text of its own beside its coin.
           // (A text drawn twice, as a shadow and over it, is passed over.)
           if (afterPurse && c.text == purse) continue;
           // Takes the text that follows the purse line. For "Lv 3", "Lv 3", "250" the first sets
           // `purse` and the flag, the second is skipped with the flag still set, and "250"
           // becomes `gold`. This depends on the HUD drawing the gold right after the level.
           if (afterPurse && gold.empty()) gold = c.text;
           afterPurse = false;
           // The first text containing " / ", such as "40 / 50", is taken as the life line, so a
           // text of that shape drawn earlier would be picked instead.
           if (life.empty() && c.text.find(" / ") != std::string::npos) life = c.text;
           if (purse.empty() && c.text.starts_with("Lv ")) {
             purse = c.text;
             afterPurse = true;
           }
         }
         // The HUD may not have drawn all three texts yet; the step then draws again on its next
         // call.
         if (life.empty() || purse.empty() || gold.empty()) return false;
         // For example, in a view 1283 wide a window from 1 to 1281 leaves margins of 1 and 2;
         // they differ by 1, which still counts as centred.
         const engine::Rect w = world->worldWindow();
         const auto width = static_cast<std::int64_t>(w.right - w.left);
         const auto height = static_cast<std::int64_t>(w.bottom - w.top);
         // Centred to the pixel: the margins on each side differ by one at most.
         const bool centred =
             std::abs(w.left - (game->width() - w.right)) <= 1 && std::abs(w.top - (game->height() - w.bottom)) <= 1;
         // QWidget::focusWidget() gives the child that last took the focus within this widget,
         // even when the window is not the active one, so the answer does not depend on the
         // desktop.
         const bool keys = game->focusWidget() == game->findChild<QWidget*>(QStringLiteral("game-widget"));
         // These are findings, not conditions: a window off the centre or keys held elsewhere are
         // printed and the step still passes.
         say("screen: the world is drawn in a " + std::to_string(width) + "x" + std::to_string(height) + " window " +
             (centred ? "centred in" : "off the centre of") + " the " + std::to_string(game->width()) + "x" +
             std::to_string(game->height()) + " view, the HUD shows \"" + life + "\" and \"" + purse +
             "\" with \"" + gold + "\" gold, the keys are " + (keys ? "the world's" : "elsewhere"));
         return true;
       }});
}

// "/commands" answers in the chat log.
void addCommandsStep(Script& script, RootView* view) {
  // The command is sent once; later calls only look for the answer.
  auto asked = std::make_shared<bool>(false);
  script.steps.push_back({"the commands", [view, asked] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            if (!*asked) {
                              *asked = true;
                              sendChat(*view, "/commands");
                              return false;
                            }
                            // Matches the start of the text alone, whoever the sender is, because
                            // the rest lists the commands and depends on the account.
                            for (const ChatState::Line& l : world->hudState().chat.lines()) {
                              if (!l.text.starts_with("You may use: ")) continue;
                              say("commands: " + l.text);
                              return true;
                            }
                            return false;
                          }});
}

// Takes a snapshot of the hero, asks to leave, then waits for the game view to go. The snapshot
// must come before the click, as the hero can no longer be read once the world is gone, and it is
// not taken again when the logout has to be repeated.
void addLeaveSteps(Script& script, RootView* view, std::shared_ptr<Kept> left) {
  script.steps.push_back({"the way out", [view, left] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            *left = keptOf(*world->solo().hero());
                            say("left: " + text(*left));
                            gameView(*view)->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
                            return true;
                          }});
  // The world may refuse the logout for a while after a fight: the reason
  // shows over the world and the player asks again a little later.
  auto asked = std::make_shared<QElapsedTimer>();
  // The reason last printed. A banner that stays up over many calls is reported once, and a
  // different one is reported anew.
  auto refusal = std::make_shared<std::string>();
  script.steps.push_back({"the logout", [view, asked, refusal] {
                            GameView* game = gameView(*view);
                            // The end of the game view is the sign that the logout went through.
                            if (game == nullptr) return true;
                            // An unstarted QElapsedTimer has no defined elapsed time, so it is
                            // started on the first call. The first repeated click thus comes more
                            // than three seconds after this step begins.
                            if (!asked->isValid()) asked->start();
                            GameWorldRoot* world = bootedRoot(*view);
                            const std::string banner =
                                world != nullptr ? world->hudState().banner.text().value_or("") : std::string();
                            if (!banner.empty() && banner != *refusal) {
                              *refusal = banner;
                              say("the world said \"" + banner + "\" to the logout");
                            }
                            if (asked->elapsed() > 3000) {
                              // Restarting spaces the repeated clicks more than three seconds
                              // apart; without it, every later call would click.
                              asked->restart();
                              game->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
                            }
                            return false;
                          }});
}

// Both programs add the same handshakes in the same order, and each side waits in one until the
// other gets there, so a changed word or order must reach both. One of the two is expected to be
// the administrator: without one, both would head for the same road tile and neither would call a
// monster.
void addTogetherSteps(Script& script, RootView* view, const Online& o) {
  script.steps.push_back({"the other player in view", [view, o] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            const sim::HeadlessActor* peer = peerActor(*world, o.peer);
                            if (peer == nullptr) return false;
                            say("saw " + o.peer + " on floor " + std::to_string(peer->floorId) +
                                " tile=" + std::to_string(peer->tileX()) + "," + std::to_string(peer->tileY()));
                            return true;
                          }});
  // Either line proves that the peer has spoken. The second matters when the peer has already seen
  // this player and changed from asking to "Hello seen".
  addHandshake(script, view, o, "the greeting", "Hello", nullptr, [o](GameWorldRoot& w) {
    return heard(w, o.peer + ": Hello, " + o.character + "?") || heard(w, o.peer + ": Hello seen, " + o.character);
  });
  // Each walks a step east and back until the other has seen it move.
  auto start = std::make_shared<std::optional<std::pair<std::int64_t, std::int64_t>>>();
  auto east = std::make_shared<bool>(true);
  addHandshake(
      script, view, o, "the other player moving", "Moving",
      [east](GameWorldRoot& w) {
        BotGameApi api = BotGameApi::forCharacter(w);
        // A new step is asked for only when the last one has ended.
        if (!api.heroIdle()) return;
        // The direction turns only when the step was accepted, so the hero goes back and forth
        // between two tiles and does not drift. A refused step is tried again in the same
        // direction.
        if (api.step(*east ? 1 : -1, 0)) *east = !*east;
      },
      [o, start](GameWorldRoot& w) {
        const sim::HeadlessActor* peer = peerActor(w, o.peer);
        if (peer == nullptr) return false;
        const std::pair<std::int64_t, std::int64_t> at{peer->tileX(), peer->tileY()};
        if (!*start) *start = at;
        if (at == **start) return false;
        say("saw " + o.peer + " move from " + std::to_string((*start)->first) + "," + std::to_string((*start)->second) +
            " to " + std::to_string(at.first) + "," + std::to_string(at.second));
        return true;
      });
  // Out of the ward to the road below it, where fights may start: side by side.
  const std::int64_t roadX = o.admin ? 101 : 102;
  const std::int64_t roadY = 121;
  addHandshake(
      script, view, o, "the walk to the road", "On the road",
      [roadX, roadY](GameWorldRoot& w) {
        BotGameApi api = BotGameApi::forCharacter(w);
        const auto at = api.heroTile();
        // Asks while idle and off the goal, so a walk under way is left alone and one that stopped
        // short is asked for again. That retry is why the result can be ignored.
        if (api.heroIdle() && at && (at->x != roadX || at->y != roadY)) (void)api.walkTo(roadX, roadY);
      },
      [roadX, roadY](GameWorldRoot& w) {
        const auto at = BotGameApi::forCharacter(w).heroTile();
        return at && at->x == roadX && at->y == roadY;
      });
  // The administrator calls a monster up beside itself; both strike it until it falls.
  struct Fight {
    std::int64_t monster = 0;
    std::string name;
    std::int64_t xpBefore = 0;
    // Far enough back for the first "/monster" to go out at once: at clock 0, 0 - (-100) is more
    // than 8.
    double calledAt = -100;
  };
  auto fight = std::make_shared<Fight>();
  script.steps.push_back({"a monster to fight", [view, o, fight] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            BotGameApi api = BotGameApi::forCharacter(*world);
                            const auto hero = api.heroTile();
                            const double now = world->hudState().chat.clock();
                            // Called again after more than eight seconds on the chat clock if no
                            // monster could be targeted by then. The other player sends nothing
                            // and waits for one to appear.
                            if (o.admin && now - fight->calledAt > 8) {
                              fight->calledAt = now;
                              sendChat(*view, "/monster " + env("QUILL_APP_TEST_ONLINE_MONSTER", "1121"));
                            }
                            for (const BotCreatureView& m : api.monsters()) {
                              // The distance is the larger of the two axis differences: a monster
                              // 4 east and 3 south is at 4 and is taken, one 5 east is skipped.
                              if (!hero || std::max(std::abs(m.tile.x - hero->x), std::abs(m.tile.y - hero->y)) > 4)
                                continue;
                              // A monster that cannot be targeted is passed over for the next;
                              // when none is left the step tries again.
                              if (!api.target(m.netId)) continue;
                              fight->monster = m.netId;
                              fight->name = m.name;
                              // Read as the target is set, before this hero's blows at it can earn
                              // experience.
                              fight->xpBefore = world->solo().hero()->experience;
                              say("fighting " + m.name + " hp=" + std::to_string(m.hp));
                              return true;
                            }
                            return false;
                          }});
  script.steps.push_back({"the monster's fall", [view, fight] {
                            GameWorldRoot* world = placedRoot(*view);
                            if (world == nullptr) return false;
                            BotGameApi api = BotGameApi::forCharacter(*world);
                            // The fall is concluded from the monster's absence: while its netId is
                            // still listed the step waits, and it targets the monster again if the
                            // hero has lost its target.
                            for (const BotCreatureView& m : api.monsters()) {
                              if (m.netId != fight->monster) continue;
                              if (world->population().hero().target() == nullptr) (void)api.target(m.netId);
                              return false;
                            }
                            const sim::HeadlessActor* hero = world->solo().hero();
                            say(fight->name + " fell; experience " + std::to_string(fight->xpBefore) + " -> " +
                                std::to_string(hero->experience) + ", hp " + std::to_string(hero->hp) + "/" +
                                std::to_string(hero->maxHp));
                            return true;
                          }});
  if (o.admin) {
    // Gold and a stack in the bag, so the return has something to keep.
    auto before = std::make_shared<std::optional<Kept>>();
    // The first call stores the state and sends both commands; later calls compare against that
    // state. Storing it first matters, since a grant that had already arrived would not show as a
    // change.
    script.steps.push_back({"the administrator's grants", [view, before] {
                              GameWorldRoot* world = placedRoot(*view);
                              if (world == nullptr) return false;
                              Kept now = keptOf(*world->solo().hero());
                              if (!*before) {
                                *before = now;
                                sendChat(*view, "/item 2151 5");
                                sendChat(*view, "/item 288 3");
                                return false;
                              }
                              // Waits for both effects: a changed gold amount and at least three
                              // more of class 288, so a bag with 2 must reach 5. Indexing with []
                              // creates a missing entry as 0, which also makes the at(288) below
                              // find its key.
                              if (now.gold == (*before)->gold || now.bag[288] < (*before)->bag[288] + 3) return false;
                              say("granted: gold " + std::to_string((*before)->gold) + " -> " +
                                  std::to_string(now.gold) + ", draughts " + std::to_string((*before)->bag[288]) +
                                  " -> " + std::to_string(now.bag.at(288)));
                              return true;
                            }});
  }
  // There is nothing to observe, so this side says "Bye seen" at once and then waits for the
  // peer's. It keeps the other player in the world while the administrator is still busy with the
  // grants.
  addHandshake(script, view, o, "the farewell", "Bye", nullptr, [](GameWorldRoot&) { return true; });
}

}  // namespace

// Only builds the list of steps; the work happens when they run. The options are copied into the
// lambdas because `o` ends with this function, while `view` is kept as a plain pointer and must
// outlive the script.
void addOnlineSteps(Script& script, RootView* view) {
  const Online o{.phase = env("QUILL_APP_TEST_ONLINE"),
                 .registering = !env("QUILL_APP_TEST_ONLINE_REGISTER").empty(),
                 .user = env("QUILL_APP_TEST_ONLINE_USER", "tester"),
                 .password = env("QUILL_APP_TEST_ONLINE_PASSWORD", "a long test password"),
                 .character = env("QUILL_APP_TEST_ONLINE_CHARACTER", "Tester"),
                 .peer = env("QUILL_APP_TEST_ONLINE_PEER"),
                 .admin = !env("QUILL_APP_TEST_ONLINE_ADMIN").empty()};
  // Describes what is on screen: the page, visible error widgets, the fight and the latest chat.
  // It goes through bootedRoot, not placedRoot, so it can also report on a world the server has
  // not yet placed the hero in.
  script.diagnose = [view] {
    std::string shown;
    if (QWidget* page = view->currentPage()) shown += "page=" + page->objectName().toStdString() + " ";
    for (const char* name :
         {"auth-error", "auth-notice", "character-action-error", "character-list-status", "create-error-popup"}) {
      for (QWidget* w : view->findChildren<QWidget*>(QString::fromUtf8(name))) {
        if (!w->isVisible()) continue;
        // A widget that is not a label has no text to read here and is reported as "shown".
        const auto* label = qobject_cast<QLabel*>(w);
        shown += std::string(name) + "=\"" + (label != nullptr ? label->text().toStdString() : "shown") + "\" ";
      }
    }
    if (GameWorldRoot* world = bootedRoot(*view)) {
      const Character& hero = world->population().hero();
      const auto& banner = hero.creature().banner();
      shown += "attacks=" + std::to_string(hero.attacksSent()) +
               " target=" + (hero.target() != nullptr ? std::to_string(hero.target()->netId()) : std::string("none")) +
               " over-hero=\"" + (banner ? banner->text : std::string()) + "\" ";
      for (const BotCreatureView& m : BotGameApi::forCharacter(*world).monsters())
        shown += "monster=" + m.name + "@" + std::to_string(m.tile.x) + "," + std::to_string(m.tile.y) +
                 " hp=" + std::to_string(m.hp) + " ";
      const auto& lines = world->hudState().chat.lines();
      // The last eight lines: with 20 the loop starts at 12, with 5 at 0. The size is tested
      // before the subtraction because an unsigned difference would wrap round.
      for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        shown += "chat=\"" + ChatState::formattedLine(lines[i]) + "\" ";
    }
    return shown.empty() ? std::string("nothing shown") : shown;
  };
  addSignInSteps(script, view, o);
  auto arrived = std::make_shared<Kept>();
  auto left = std::make_shared<Kept>();
  if (o.phase == "first") {
    addNewCharacterSteps(script, view, QString::fromStdString(o.character), "residency-card-mainland");
    addArrivalStep(script, view, "entered", arrived);
    addScreenStep(script, view);
    addCommandsStep(script, view);
    // Playing alone leaves out everything in there, including the monster and the administrator's
    // grants.
    if (!o.peer.empty()) addTogetherSteps(script, view, o);
    addLeaveSteps(script, view, left);
    addEnterSteps(script, view, o, "the character list after leaving");
    auto back = std::make_shared<Kept>();
    addArrivalStep(script, view, "back", back);
    // Compares the state taken just before leaving with the one after the return; `arrived` plays
    // no part. The pointers are captured because both snapshots are still empty while the list is
    // being built.
    script.steps.push_back({"the return's check", [left, back] {
                              // A difference is printed as "lost" and the step still passes, so
                              // the outcome has to be read from the output.
                              say(*left == *back ? std::string("kept everything")
                                                 : "lost: left " + text(*left) + ", back " + text(*back));
                              return true;
                            }});
  } else if (o.phase == "hand") {
    // Signed in with a new character and left in the world, to be played by
    // hand beside another player.
    addNewCharacterSteps(script, view, QString::fromStdString(o.character), "residency-card-mainland");
    addArrivalStep(script, view, "entered", arrived);
    // Skips the leave and the closing of the view below, so the program stays in the world.
    return;
  } else if (o.phase == "register") {
    script.steps.push_back({"the character list", [view] {
                              CharacterSelectPage* page = listedPage(*view);
                              if (page == nullptr) return false;
                              say("listed " + std::to_string(page->state().saves().size()) + " characters");
                              // This phase ends at the character list: it enters no world and
                              // closes the view itself.
                              view->close();
                              return true;
                            }});
    return;
  } else {
    addEnterSteps(script, view, o, "the character list");
    addArrivalStep(script, view, "signed in again", arrived);
  }
  // Reached by "first", as its second leave, and by the phases that fall to the last branch. The
  // snapshot is not compared with anything, so it goes to a throwaway object.
  addLeaveSteps(script, view, std::make_shared<Kept>());
  script.steps.push_back({"the character list at the end", [view] {
                            // Closing waits until the game view is gone and the list is back, so
                            // the program does not quit in the middle of the logout.
                            if (gameView(*view) != nullptr || listedPage(*view) == nullptr) return false;
                            view->close();
                            return true;
                          }});
}

}  // namespace quill::client::test_driver
