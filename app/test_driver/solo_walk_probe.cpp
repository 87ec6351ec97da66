/*
 * Drives the running program from a 100 ms timer whose ticks call Probe::step, a state machine
 * that looks at the live widgets and makes its next small move. Input goes in as Qt events sent
 * straight to the widgets, while progress is read from the solo world's hero, not from the screen.
 * Moving on through next restarts the stage's time limit, and both the taken stair and fail end in
 * the done stage, where later ticks do nothing.
 */
#include "app/test_driver/solo_walk_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

// Searches the whole application, dialogs included, and returns the first visible widget with this
// object name and type, or null. Callers take null as "not there yet" and look again on a later
// tick.
template <class T = QWidget>
T* findNamed(const char* name) {
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible()) {
      if (auto* t = dynamic_cast<T*>(w)) return t;
    }
  }
  return nullptr;
}

// The point is in the widget's own coordinates. sendEvent delivers at once, so the handlers for
// press and release have run when this returns.
void click(QWidget* w, QPointF local) {
  const QPointF global = w->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void click(QWidget* w) {
  click(w, QPointF(w->width() / 2.0, w->height() / 2.0));
}

// The text matters for typing: a line edit inserts the event's text, not its key code. Keys that
// only steer leave it empty.
void key(QWidget* w, Qt::Key k, bool down, const QString& text = {}) {
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, k, Qt::NoModifier, text);
  QApplication::sendEvent(w, &e);
}

// Flushed line by line, since output to a pipe is otherwise held back in a buffer.
void say(const std::string& line) {
  std::printf("quillmoor solo walk: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string tile(std::int64_t x, std::int64_t y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

class Probe {
 public:
  explicit Probe(QWidget& window) : _window(&window) {}

  void step() {
    if (!_window) return;
    ++_ticks;
    switch (_stage) {
      case Stage::welcome:
        if (auto* solo = findNamed<QAbstractButton>("welcome-solo-button")) {
          click(solo);
          next(Stage::characters, "opened solo play");
        }
        break;
      // The order of these tests matters: a widget covered by a dialog still counts as visible, so
      // the screens reached later are looked for first. An existing character's enter button comes
      // before the create button, so a new one is made only when there is none to enter.
      case Stage::characters:
        // A new character enters the world as soon as it is made.
        if (findNamed<GameView>("game-view") != nullptr) {
          next(Stage::boot, "made a character");
        } else if (auto* confirm = findNamed<QAbstractButton>("residency-confirm")) {
          // A new character lives in Quill Watch, whose home is the start floor's start tile.
          if (auto* home = findNamed<QAbstractButton>("residency-card-mainland")) click(home);
          click(confirm);
        } else if (auto* enter = findNamed<QAbstractButton>("character-card-enter")) {
          click(enter);
          next(Stage::boot, "entered a character");
        } else if (auto* field = findNamed<QLineEdit>("create-name-field")) {
          field->setFocus();
          // Typed only into an empty field, so a dialog that stays open for several ticks does not
          // get the name twice.
          if (field->text().isEmpty()) {
            for (const QChar ch : QStringLiteral("Probe Walker")) {
              // Works for the letters a to z and the space: 'P' becomes 'p', 15 after 'a', which
              // gives Key_A + 15, Key_P.
              const auto k =
                  ch == u' ' ? Qt::Key_Space : static_cast<Qt::Key>(Qt::Key_A + (ch.toLower().unicode() - u'a'));
              key(field, k, true, QString(ch));
              key(field, k, false, QString(ch));
            }
          }
          if (auto* submit = findNamed<QAbstractButton>("create-submit")) click(submit);
        } else if (auto* create = findNamed<QAbstractButton>("character-create-button")) {
          click(create);
        }
        break;
      case Stage::boot:
        if (auto* view = findNamed<GameView>("game-view"); view != nullptr && view->bootFailed()) {
          return fail("the world did not boot");
        } else if (view != nullptr && view->booted()) {
          _view = view;
          const sim::HeadlessActor* hero = view->worldRoot()->solo().hero();
          // Kept because a changed floor is how the stair stage knows that a stair was taken.
          _startFloor = hero->floorId;
          say("entered the world on floor " + std::to_string(hero->floorId) + " at " +
              tile(hero->tileX(), hero->tileY()));
          next(Stage::keys, nullptr);
        }
        break;
      case Stage::keys:
        walkByKeys();
        break;
      case Stage::stair:
        clickTowardsStair();
        break;
      case Stage::done:
        break;
    }
    // Checked after the stage has acted, so a stage finished on this very tick is not failed. The
    // limit covers the whole stage: all clicks towards the stair share one 40 s.
    if (_stage != Stage::done && _ticks - _stageTicks > kStageTicks) fail(stageName());
  }

 private:
  enum class Stage { welcome, characters, boot, keys, stair, done };
  static constexpr int kStageTicks = 400;  // 40 s at 10 ticks a second

  [[nodiscard]] const char* stageName() const {
    switch (_stage) {
      case Stage::welcome:
        return "the welcome page showed no solo button";
      case Stage::characters:
        return "no character could be entered";
      case Stage::boot:
        return "the world did not boot in time";
      case Stage::keys:
        return "the hero did not walk by keys";
      case Stage::stair:
        return "the hero did not reach a stair";
      case Stage::done:
        return "";
    }
    return "";
  }

  void next(Stage stage, const char* line) {
    if (line != nullptr) say(line);
    _stage = stage;
    _stageTicks = _ticks;
  }

  engine::GameWidget* gameWidget() const {
    return _view ? _view->findChild<engine::GameWidget*>(QStringLiteral("game-widget")) : nullptr;
  }

  // The first call presses a key and leaves it down; later calls wait for the hero's tile to
  // change. From (10, 7) with east blocked and west open, Left is held until the hero stands
  // elsewhere, say on (9, 7).
  void walkByKeys() {
    GameWorldRoot* root = _view ? _view->worldRoot() : nullptr;
    engine::GameWidget* widget = gameWidget();
    if (root == nullptr || widget == nullptr) return fail("the game view went away");
    const sim::HeadlessActor* hero = root->solo().hero();
    if (_heldKey == Qt::Key_unknown) {
      _keyFrom = {hero->tileX(), hero->tileY()};
      // The first direction the floor lets the hero walk.
      const std::pair<Qt::Key, sim::TileXY> keys[] = {
          {Qt::Key_Right, {1, 0}}, {Qt::Key_Left, {-1, 0}}, {Qt::Key_Down, {0, 1}}, {Qt::Key_Up, {0, -1}}};
      for (const auto& [k, d] : keys) {
        if (root->solo().world().canWalkTile(hero->floorId, hero->tileX() + d.x, hero->tileY() + d.y)) {
          _heldKey = k;
          break;
        }
      }
      if (_heldKey == Qt::Key_unknown) return fail("the start tile is boxed in");
      key(widget, _heldKey, true);
      return;
    }
    if (hero->tileX() != _keyFrom.x || hero->tileY() != _keyFrom.y) {
      // Released before the stair stage, or the key would still be down while clicks steer the
      // hero.
      key(widget, _heldKey, false);
      say("walked by keys from " + tile(_keyFrom.x, _keyFrom.y) + " to " + tile(hero->tileX(), hero->tileY()));
      next(Stage::stair, nullptr);
    }
  }

  // Clicks the farthest tile of the way to the nearest stair that the view
  // shows, each time the hero stands still, until a stair takes it.
  void clickTowardsStair() {
    GameWorldRoot* root = _view ? _view->worldRoot() : nullptr;
    engine::GameWidget* widget = gameWidget();
    if (root == nullptr || widget == nullptr) return fail("the game view went away");
    const sim::HeadlessActor* hero = root->solo().hero();
    if (hero->floorId != _startFloor) {
      say("took the stair from floor " + std::to_string(_startFloor) + " to floor " + std::to_string(hero->floorId) +
          ", now at " + tile(hero->tileX(), hero->tileY()));
      _stage = Stage::done;
      // Closing waits for the event loop, after this step has returned. The window is also the
      // timer's context, so nothing runs if it is gone by then.
      QTimer::singleShot(300, _window, [w = _window] {
        if (w) w->close();
      });
      return;
    }
    if (root->walkingRoute() || !root->solo().heroReadyToStep()) return;
    const sim::HeadlessFloorEntry* floor = root->solo().floor(hero->floorId);
    if (floor == nullptr || floor->stairs.empty()) return fail("the floor has no stair");
    std::vector<sim::TileXY> best;
    for (const sim::HeadlessStairLink& s : floor->stairs) {
      // walkTo serves as the planner here, and its route is read back from routePath. A route that
      // stops short of the stair's own tile does not count.
      if (!root->walkTo(s.x, s.y)) continue;
      const auto& path = root->routePath();
      if (path.empty() || path.back().x != s.x || path.back().y != s.y) continue;
      // Copied, as the next walkTo plans another route. Of paths 12, 9 and 9 tiles long the first
      // 9 wins.
      if (best.empty() || path.size() < best.size()) best.assign(path.begin(), path.end());
    }
    if (best.empty()) return fail("no stair can be reached from here");
    // The planning above started routes; a click decides where the hero goes.
    const engine::Viewfinder& view = root->camera().viewfinder();
    const double zoom = view.zoom();
    const engine::Vector2 centre(widget->width() / 2.0, widget->height() / 2.0);
    // A player clicks the world, not the action bar laid over its foot.
    const double foot = std::max(
        40.0,
        HotbarView::reservedHeight(engine::Rect::fromLTWH(0, 0, widget->width(), widget->height()), root->hudScale()));
    QPointF target;
    bool found = false;
    // From the stair's end backwards, so the first tile inside the margins is the farthest one in
    // view.
    for (auto it = best.rbegin(); it != best.rend() && !found; ++it) {
      const engine::Vector2 world((static_cast<double>(it->x) + 0.5) * kTilePixels,
                                  (static_cast<double>(it->y) + 0.5) * kTilePixels);
      // The camera's position lies at the widget's centre: in a widget 800 wide at zoom 2, a point
      // 100 world pixels to its right lands at x = 400 + 200 = 600.
      const engine::Vector2 screen = centre + (world - view.position()) * zoom;
      if (screen.x > 40 && screen.y > 60 && screen.x < widget->width() - 40 && screen.y < widget->height() - foot) {
        target = QPointF(screen.x, screen.y);
        found = true;
      }
    }
    if (!found) return fail("the way to the stair leaves the view");
    click(widget, target);
    ++_clicks;
    if (_clicks == 1) say("clicked towards the stair");
  }

  // Reports only the first failure; exit merely asks the event loop to end, so the done stage
  // keeps any further ticks quiet.
  void fail(const char* what) {
    if (_stage == Stage::done) return;
    say(std::string("FAILED: ") + what);
    _stage = Stage::done;
    QCoreApplication::exit(1);
  }

  QPointer<QWidget> _window;
  QPointer<GameView> _view;
  Stage _stage = Stage::welcome;
  int _ticks = 0;
  int _stageTicks = 0;
  int _clicks = 0;
  std::int64_t _startFloor = 0;
  // Key_unknown means that no key has been pressed yet.
  Qt::Key _heldKey = Qt::Key_unknown;
  sim::TileXY _keyFrom;
};

}  // namespace

void startSoloWalkProbe(QWidget& window) {
  // The connection's lambda holds the probe, so it lives as long as the timer, which the window
  // owns.
  auto probe = std::make_shared<Probe>(window);
  auto* timer = new QTimer(&window);
  QObject::connect(timer, &QTimer::timeout, timer, [probe] { probe->step(); });
  timer->start(100);
}

}  // namespace quill::client
