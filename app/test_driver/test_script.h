#pragma once
// The test driver's script and the helpers its steps share (see
// test_driver.h): steps that each wait until their condition holds, then
// act once, run on the event loop.
#include <QElapsedTimer>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QWidget;

namespace quill::client {

class CharacterSelectPage;
class GameView;
class GameWorldRoot;
class RootView;

namespace test_driver {

struct Script {
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  std::vector<Step> steps;
  std::size_t at = 0;
  QElapsedTimer sinceStep;
  // Said when a step waits in vain: what the screens show that may tell why.
  std::function<std::string()> diagnose;
};

// A step that waits a minute in vain ends the program with exit code 1.
void runScript(RootView& root, const std::shared_ptr<Script>& script);

void typeInto(QWidget* field, const QString& text);
// "quillmoor playthrough: <line>" on standard output.
void say(const std::string& line);
// The shown character list once it has loaded.
[[nodiscard]] CharacterSelectPage* listedPage(RootView& root);
void printList(CharacterSelectPage& page);
// The solo or online game view, and its world once booted.
[[nodiscard]] GameView* gameView(RootView& root);
[[nodiscard]] GameWorldRoot* bootedRoot(RootView& root);
// A key pressed and let go on the game's widget, as the keyboard sends it.
void tapKey(RootView& root, Qt::Key key, const QString& text);
// From the character list to the world: the create dialog named `name`, and
// the residency picker, with the card `home` tapped first when one is given.
void addNewCharacterSteps(Script& script, RootView* view, const QString& name, const char* home);

// The online play of QUILL_APP_TEST_ONLINE (test_driver_online.cpp).
void addOnlineSteps(Script& script, RootView* view);
// The solo journey of QUILL_APP_TEST_JOURNEY from the character list on
// (test_driver_journey.cpp).
void addJourneySteps(Script& script, RootView* view);
// The solo voyage of QUILL_APP_TEST_VOYAGE: the training doll's lesson, the
// notices of a grown hero, and a captain's sea chart to another land
// (test_driver_voyage.cpp).
void addVoyageSteps(Script& script, RootView* view);

// Every floor of the pack from the running program, each by day and by
// night where it has the open sky, saved as floor_<id>_<day|night>.png in
// `folder` (test_driver_floors.cpp).
void addFloorPictureSteps(Script& script, RootView* view, const QString& folder);

}  // namespace test_driver

// How much of a picture is a drawn world: its colours and its flat blocks,
// printed as "quillmoor picture size=WxH colours=N blocks=N flat=N".
void printPictureMeasure(const QImage& picture);
}  // namespace quill::client
