// The game widget's keys: what the system sends its window reaches the game
// while the widget holds that window's keyboard, active or not, and never
// while a text field or a button over the game holds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/dispatchers.h"
#include "engine/qt/game_widget.h"

namespace quill::engine {
namespace {

// Keeps every key it is handed, as the world would walk the hero on them.
class KeyRecordingGame final : public QuarryGame {
 public:
  KeyRecordingGame() : QuarryGame(std::make_shared<CameraComponent>(), std::make_shared<World>()) {}
  KeyEventResult onKeyEvent(const KeyEvent& event, const KeySet&) override {
    // Only downs are kept. A keyClick sends a press and a release, so each click adds one entry
    // and four clicks can be compared with a list of four keys.
    if (event.type == KeyEventType::down) downs.push_back(event.logicalKey);
    return KeyEventResult::handled;
  }
  std::vector<LogicalKey> downs;
};

// The game screen's shape: the game filling the window, a text field and a
// button laid over it as its siblings.
struct GameWindow {
  GameWindow() : game(std::make_shared<KeyRecordingGame>()) {
    window.resize(480, 320);
    // Siblings stack in the order they are created, so the game widget comes first. Made later, it
    // would cover the field and the button, as it fills the window.
    widget = new GameWidget(game, &window);
    widget->setGeometry(0, 0, 480, 320);
    line = new QLineEdit(&window);
    line->setGeometry(10, 280, 200, 30);
    button = new QPushButton(QStringLiteral("OK"), &window);
    button->setGeometry(400, 10, 60, 30);
    window.show();
    window.activateWindow();
  }
  std::shared_ptr<KeyRecordingGame> game;
  // Declared after the game, so destroyed before it: the window deletes its child widgets while
  // this struct still holds the game.
  QWidget window;
  GameWidget* widget = nullptr;
  QLineEdit* line = nullptr;
  QPushButton* button = nullptr;
};

// A dialog of the game's own, closed where no window manager hands the
// activation back: the window keeps its focus widget, Qt reports none.
void leaveInactiveByADialog(QWidget& window) {
  auto* dialog = new QDialog(&window);
  dialog->show();
  dialog->activateWindow();
  // Closing the dialog takes the activation from the window only if the dialog had it, hence the
  // wait of up to 3000 ms. A timeout returns from this helper alone; the dialog then stays a child
  // of the window, which deletes it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 3000));
  delete dialog;
  // Handles the events the deletion left pending, so the caller looks at the focus after the
  // activation has changed and not halfway through.
  QApplication::processEvents();
}

// Each case builds a fresh window, gives one widget the focus, optionally takes the window's
// activation away, then sends four keys to the window. The game must log all four if its widget is
// the holder, and none otherwise.
TEST(GameWidgetKeys, TheWindowsKeysReachTheGameWhileItHoldsTheWindowsKeyboard) {
  enum class Holder { game, line, button };
  struct Case {
    const char* where;
    bool active;
    Holder holder;
  };
  const Case cases[] = {
      {"the game, the window active", true, Holder::game},
      {"the game, a closed dialog left the window inactive", false, Holder::game},
      {"a text field, the window active", true, Holder::line},
      {"a text field, a closed dialog left the window inactive", false, Holder::line},
      {"a button, a closed dialog left the window inactive", false, Holder::button},
  };
  const std::vector<LogicalKey> walk{LogicalKey::arrowLeft, LogicalKey::keyW, LogicalKey::arrowDown, LogicalKey::keyD};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    GameWindow w;
    // QApplication::focusWidget() names a widget only in an active window, so the activation must
    // have arrived before the focus is set and checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // The casts give the three arms one type: the widget classes share the base QWidget but do not
    // convert to each other.
    QWidget* holder = c.holder == Holder::game   ? static_cast<QWidget*>(w.widget)
                      : c.holder == Holder::line ? static_cast<QWidget*>(w.line)
                                                 : static_cast<QWidget*>(w.button);
    holder->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), holder);
    if (!c.active) {
      leaveInactiveByADialog(w.window);
      // The two focus checks pin down the state under test: no focus for the application, yet one
      // remembered by the window. Without them an inactive case could pass while merely repeating
      // an active one.
      ASSERT_EQ(QApplication::focusWidget(), nullptr) << "Qt reports no focus";
      ASSERT_EQ(w.window.focusWidget(), holder) << "the window keeps its own";
    }
    // As the system sends them: to the window, which gives them to its focus widget.
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_W, Qt::Key_Down, Qt::Key_D}) {
      // Sent to the QWindow and not to a widget, so the window's own routing decides who gets the
      // key. A click aimed at the holder would pass that routing by.
      QTest::keyClick(w.window.windowHandle(), key);
    }
    if (c.holder == Holder::game) {
      EXPECT_EQ(w.game->downs, walk) << "the keys walk the hero";
      // The rest is for the other holders. The extra Left sent below would rightly reach a game
      // that holds the keyboard.
      continue;
    }
    EXPECT_TRUE(w.game->downs.empty()) << "the keys are the " << (c.holder == Holder::line ? "field's" : "button's");
    if (c.holder == Holder::line) {
      // Of Left, W, Down and D only the letters leave text, and without Shift they are lower case:
      // "w", then "wd".
      EXPECT_EQ(w.line->text(), QStringLiteral("wd"));
    }
    // A key that reaches the game anyway while another widget holds the
    // keyboard is not the game's.
    QTest::keyClick(w.widget, Qt::Key_Left);
    // This click went straight to the game widget, past the window's routing, so an empty list
    // here shows that the widget itself turns the key away.
    EXPECT_TRUE(w.game->downs.empty());
  }
}

// Notes every key event with the keys held when it arrived.
class KeyLogGame final : public QuarryGame {
 public:
  KeyLogGame() : QuarryGame(std::make_shared<CameraComponent>(), std::make_shared<World>()) {}
  KeyEventResult onKeyEvent(const KeyEvent& event, const KeySet& keysPressed) override {
    // Seen holds the set by value, so each entry keeps the keys as they were at that event,
    // whatever is pressed or let go later.
    events.push_back({event.type, event.logicalKey, keysPressed});
    return KeyEventResult::handled;
  }
  struct Seen {
    KeyEventType type;
    LogicalKey key;
    KeySet held;
    // Compares type, key and held set together, so one vector comparison checks the events, their
    // order and what was held at each.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> events;
};

// GoogleTest finds this by its name and argument type and uses it when a comparison fails; without
// it a Seen would be printed as raw bytes.
void PrintTo(const KeyLogGame::Seen& s, std::ostream* out) {
  *out << "{type " << static_cast<int>(s.type) << ", key " << static_cast<std::uint32_t>(s.key) << ", held";
  for (const LogicalKey k : s.held) *out << " " << static_cast<std::uint32_t>(k);
  *out << "}";
}

// In each case a physical key keeps its scan code while its Qt::Key may change: 1 goes down as
// Key_1 with scan code 10 and comes up as Key_Exclam, still with 10. The game must hear digit1
// both times, or the 1 would stay held for good.
TEST(GameWidgetKeys, AKeyComesUpUnderTheNameItWentDownWithWhateverShiftOrAltGrDidMeanwhile) {
  struct Press {
    QEvent::Type type;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
    bool repeat = false;
  };
  using Seen = KeyLogGame::Seen;
  constexpr auto down = QEvent::KeyPress;
  constexpr auto up = QEvent::KeyRelease;
  const auto one = LogicalKey::digit1;
  const auto three = LogicalKey::digit3;
  const auto shift = LogicalKey::shiftLeft;
  struct Case {
    const char* what;
    std::vector<Press> presses;
    // A down's set already contains its own key and an up's no longer does. In the first case the
    // sets run {1}, {1, Shift}, {Shift}, {}.
    std::vector<Seen> seen;
  };
  const std::vector<Case> cases{
      {"1 held, Shift pressed, 1 let go under Shift",
       {{down, Qt::Key_1, Qt::NoModifier, 10},
        {down, Qt::Key_Shift, Qt::ShiftModifier, 50},
        {up, Qt::Key_Exclam, Qt::ShiftModifier, 10},
        {up, Qt::Key_Shift, Qt::NoModifier, 50}},
       {{KeyEventType::down, one, {one}},
        {KeyEventType::down, shift, {one, shift}},
        {KeyEventType::up, one, {shift}},
        {KeyEventType::up, shift, {}}}},
      {"Shift+1 typed and repeated",
       {{down, Qt::Key_Shift, Qt::ShiftModifier, 50},
        {down, Qt::Key_Exclam, Qt::ShiftModifier, 10},
        {down, Qt::Key_Exclam, Qt::ShiftModifier, 10, true},
        {up, Qt::Key_Exclam, Qt::ShiftModifier, 10},
        {up, Qt::Key_Shift, Qt::NoModifier, 50}},
       {{KeyEventType::down, shift, {shift}},
        {KeyEventType::down, one, {one, shift}},
        {KeyEventType::repeat, one, {one, shift}},
        {KeyEventType::up, one, {shift}},
        {KeyEventType::up, shift, {}}}},
      {"3 held and let go as the symbol AltGr makes of it",
       {{down, Qt::Key_3, Qt::NoModifier, 12},
        {down, Qt::Key_AltGr, Qt::GroupSwitchModifier, 108},
        {down, Qt::Key_3, Qt::GroupSwitchModifier, 12, true},
        {up, Qt::Key_sterling, Qt::GroupSwitchModifier, 12},
        {up, Qt::Key_AltGr, Qt::NoModifier, 108}},
       {{KeyEventType::down, three, {three}},
        {KeyEventType::down, LogicalKey::altRight, {three, LogicalKey::altRight}},
        {KeyEventType::repeat, three, {three, LogicalKey::altRight}},
        {KeyEventType::up, three, {LogicalKey::altRight}},
        {KeyEventType::up, LogicalKey::altRight, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto game = std::make_shared<KeyLogGame>();
    GameWidget widget(game);
    widget.resize(200, 100);
    widget.show();
    widget.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(widget.hasFocus());
    for (const Press& p : c.presses) {
      // Built by hand because QTest::keyClick takes no scan code. The two zeros are the native
      // virtual key and native modifiers, so nothing but the key, its modifiers and the scan code
      // tells the keys apart.
      QKeyEvent e(p.type, p.key, p.modifiers, p.scanCode, 0, 0, QString(), p.repeat);
      QApplication::sendEvent(&widget, &e);
    }
    EXPECT_EQ(game->events, c.seen);
    EXPECT_TRUE(widget.keysPressed().empty()) << "no key stays held";
  }
}

// No release is ever sent here, so both ups in the expected list must come from the widget's loss
// of focus. They come one at a time: 1 goes up with W still held, then W with nothing held.
TEST(GameWidgetKeys, KeysHeldWhenTheKeyboardLeavesTheGameComeUpInTheGame) {
  using Seen = KeyLogGame::Seen;
  const auto one = LogicalKey::digit1;
  const auto w = LogicalKey::keyW;
  struct Case {
    const char* where;
    bool toTheField;  // else the window is left for another one
  };
  for (const Case c : {Case{"to a text field over the game", true}, Case{"to another window", false}}) {
    SCOPED_TRACE(c.where);
    auto game = std::make_shared<KeyLogGame>();
    QWidget window;
    window.resize(300, 200);
    auto* widget = new GameWidget(game, &window);
    widget->setGeometry(0, 0, 300, 200);
    auto* line = new QLineEdit(&window);
    line->setGeometry(10, 160, 100, 30);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    widget->setFocus();
    ASSERT_TRUE(widget->hasFocus());
    for (const auto& [key, scan] : {std::pair{Qt::Key_1, 10u}, std::pair{Qt::Key_W, 25u}}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scan, 0, 0);
      QApplication::sendEvent(widget, &press);
    }
    // Declared outside the branch so that it lives until the checks are done. Inside it, the other
    // window would be gone before them and the activation might have moved again.
    QWidget other;
    if (c.toTheField) {
      line->setFocus();
    } else {
      other.show();
      other.activateWindow();
      // Activation arrives through the event loop, unlike setFocus() within an active window, so
      // the focus check below has to wait for it.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    ASSERT_FALSE(widget->hasFocus());
    const std::vector<Seen> seen{{KeyEventType::down, one, {one}},
                                 {KeyEventType::down, w, {one, w}},
                                 {KeyEventType::up, one, {w}},
                                 {KeyEventType::up, w, {}}};
    EXPECT_EQ(game->events, seen);
    EXPECT_TRUE(widget->keysPressed().empty());
  }
}

// Takes taps and drags over the whole view and notes each hook by name.
class PointerCatcher final : public PositionComponent, public TapCallbacks, public DragCallbacks {
 public:
  explicit PointerCatcher(std::vector<std::string>& log)
      : PositionComponent({.position = Vector2(-1000, -1000), .size = Vector2(2000, 2000)}), _log(log) {}
  void onTapDown(TapDownEvent&) override { _log.push_back("tap down"); }
  void onTapUp(TapUpEvent&) override { _log.push_back("tap up"); }
  void onTapCancel(TapCancelEvent&) override { _log.push_back("tap cancel"); }
  void onDragStart(DragStartEvent&) override { _log.push_back("drag start"); }
  void onDragUpdate(DragUpdateEvent&) override {
    // Runs of updates are noted once, as their number is not what is tested. The second move of a
    // drag therefore leaves the log unchanged.
    if (_log.empty() || _log.back() != "drag update") _log.push_back("drag update");
  }
  void onDragEnd(DragEndEvent&) override { _log.push_back("drag end"); }

 private:
  // A reference to the test's vector, which is declared before the game and the widget and so
  // outlives the catcher.
  std::vector<std::string>& _log;
};

TEST(GameWidgetPointer, TheMouseIsDownFromItsFirstButtonUntilItsLastAndOnlyTheLeftOneTaps) {
  struct Step {
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons held;  // after the step
    // Measured from x = 50 and not from the step before: 40 and then 60 put the mouse at x = 90
    // and x = 110. Steps after a move repeat its value to keep the mouse still.
    int dx = 0;
    // What the catcher heard once the step is done.
    std::vector<std::string> heard;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  constexpr auto press = QEvent::MouseButtonPress;
  constexpr auto release = QEvent::MouseButtonRelease;
  constexpr auto move = QEvent::MouseMove;
  const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
  // The lists are the whole log so far, not what a step adds, so an unchanged list means the step
  // was silent. In the second case all stay empty: the right button went down first, and the left
  // one pressed during it starts no tap.
  const std::vector<Case> cases{
      {"a right click while the left button is held",
       {{press, Qt::LeftButton, Qt::LeftButton, 0, {"tap down"}},
        {press, Qt::RightButton, both, 0, {"tap down"}},
        {release, Qt::RightButton, Qt::LeftButton, 0, {"tap down"}},
        {release, Qt::LeftButton, Qt::NoButton, 0, {"tap down", "tap up"}}}},
      {"a left click while the right button is held",
       {{press, Qt::RightButton, Qt::RightButton, 0, {}},
        {press, Qt::LeftButton, both, 0, {}},
        {release, Qt::LeftButton, Qt::RightButton, 0, {}},
        {release, Qt::RightButton, Qt::NoButton, 0, {}}}},
      {"a right click during a left drag",
       {{press, Qt::LeftButton, Qt::LeftButton, 0, {"tap down"}},
        {move, Qt::NoButton, Qt::LeftButton, 40, {"tap down", "tap cancel", "drag start", "drag update"}},
        {press, Qt::RightButton, both, 40, {"tap down", "tap cancel", "drag start", "drag update"}},
        {release, Qt::RightButton, Qt::LeftButton, 40, {"tap down", "tap cancel", "drag start", "drag update"}},
        {move, Qt::NoButton, Qt::LeftButton, 60, {"tap down", "tap cancel", "drag start", "drag update"}},
        {release, Qt::LeftButton, Qt::NoButton, 60,
         {"tap down", "tap cancel", "drag start", "drag update", "drag end"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    auto game = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), std::make_shared<World>());
    game->world().add(std::make_shared<PointerCatcher>(log));
    GameWidget widget(game);
    widget.resize(200, 100);
    widget.show();
    QApplication::processEvents();
    ASSERT_EQ(widget.host().content(), GameHost::Content::game);
    game->update(0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      const QPointF local(50 + step.dx, 50);
      // As in Qt's own events, the held buttons include one just pressed and leave out one just
      // released, so the last release carries NoButton.
      QMouseEvent e(step.type, local, widget.mapToGlobal(local), step.button, step.held, Qt::NoModifier);
      QApplication::sendEvent(&widget, &e);
      // sendEvent returns once the event is handled, so the log can be checked after each step.
      // That catches a hook called too early, which a check at the end would miss.
      EXPECT_EQ(log, step.heard);
    }
  }
}

}  // namespace
}  // namespace quill::engine
