#pragma once
// The page right after a new character is made: the town it starts in and
// wakes in after death. Each town is a card with its area picture, three of
// its land's monsters and a button that opens a map of the town. Answers the
// chosen land id; the page cannot be left without choosing.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QDialog;
class QLabel;

namespace quill::sim {
struct CachedFloorMap;
}

#include "components/game/map/minimap_cache.h"

namespace quill::client {

class UiButton;

struct ResidencyCard {
  const char* landId;
  const char* townName;
  const char* description;
  std::int64_t floorId;                    // the land's surface floor
  const char* mapAsset;                    // its map when the floor catalog names none
  std::array<std::int64_t, 3> monsterIds;  // when the floor lists no monsters of the catalog
  const char* landName;
};

inline constexpr ResidencyCard kResidencyCards[] = {
    {"niflheim",
     "Kaldvik",
     "A timber village on a frozen fjord.",
     300,
     "assets/maps/niflheim_0.json",
     {1350, 1351, 1352},
     "Niflheim"},
    {"kemet",
     "Waset",
     "A river town between the dunes and the tombs.",
     200,
     "assets/maps/kemet_0.json",
     {1300, 1301, 1302},
     "Kemet"},
    {"mainland",
     "Quill Watch",
     "The walled city above the Quillmoor.",
     100,
     "assets/maps/city_square.json",
     {1100, 1147, 1149},
     "Quill Watch"},
};

// "assets/images/residency/<land>_area.png".
[[nodiscard]] std::string residencyAreaAsset(const ResidencyCard& card);
// The map the card's floor is drawn from: the floor catalog's, else the card's own.
[[nodiscard]] std::string residencyMapAsset(const ResidencyCard& card);
// Three monsters of the town's floor that the creature catalog knows, else the card's.
[[nodiscard]] std::vector<std::int64_t> residencyMonsterIds(const ResidencyCard& card);
// The three cards side by side from 900 logical pixels of width up.
[[nodiscard]] constexpr bool residencyWideLayout(int width) {
  return width >= 900;
}
// The map square: the shorter screen side less 120, within 240 .. 720.
[[nodiscard]] int residencyMapSide(int shorterScreenSide);
// The map square of the town: a gold ring while its picture is pending, the
// minimap with the town's hunting grounds when ready, "Map unavailable." when
// its map or collision table cannot be read. A picture the cache already holds
// (the floor was seen in this run) is shown, never disposed, by the view.
class ResidencyMinimapView final : public QWidget {
 public:
  enum class State { pending, ready, failed };
  static constexpr double kMarkerScale = 1.2;

  ResidencyMinimapView(const ResidencyCard& card, std::string dataFolder, QWidget* parent = nullptr);
  ~ResidencyMinimapView() override;
  [[nodiscard]] State state() const { return _state; }
  [[nodiscard]] QString text() const;
  [[nodiscard]] const std::shared_ptr<MinimapSnapshot>& snapshot() const { return _snapshot; }
  [[nodiscard]] const std::vector<HuntingGround>& huntingGrounds() const { return _grounds; }

  // Tests look inside through these.
  // The picture this view built itself and disposes when it goes.
  [[nodiscard]] const std::shared_ptr<MinimapSnapshot>& ownPicture() const { return _owned; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();
  void present(std::shared_ptr<MinimapSnapshot> snapshot, bool owned);
  void fail();

  const ResidencyCard& _card;
  std::string _dataFolder;
  State _state = State::pending;
  std::shared_ptr<MinimapSnapshot> _snapshot;
  std::shared_ptr<MinimapSnapshot> _owned;
  std::vector<HuntingGround> _grounds;
  QTimer _spin;
  int _spinAngle = 0;
};

// One line of plain text cut with an ellipsis where it does not fit, and
// never asking for more width than it is given.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  // The text as drawn at the label's present width.
  [[nodiscard]] QString shownText() const;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ResidencyPickerPage final : public QWidget {
 public:
  explicit ResidencyPickerPage(std::function<void(std::optional<std::string>)> chosen, QWidget* parent = nullptr);
  // Where the area pictures, monster strips and maps are read from.
  void setDataFolder(std::string dataFolder);
  void select(int index);
  void confirm();
  // The map of a town in a dialog (see ResidencyMinimapView).
  QDialog* openMap(int index);
  [[nodiscard]] int selected() const { return _selected; }
  [[nodiscard]] bool wide() const { return _wide; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The page fades in each time it is shown.
  void showEvent(QShowEvent* event) override;

 private:
  void applyLayout();
  void loadPictures();

  std::function<void(std::optional<std::string>)> _chosen;
  std::string _dataFolder;
  int _selected = 0;
  bool _wide = true;
  std::vector<QPushButton*> _cards;
  std::vector<QLabel*> _areas;
  std::vector<QHBoxLayout*> _strips;
  QWidget* _holder = nullptr;
  QBoxLayout* _row = nullptr;
  QBoxLayout* _footer = nullptr;
  QLabel* _hint = nullptr;
  UiButton* _confirm = nullptr;
};

}  // namespace quill::client
