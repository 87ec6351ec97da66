#pragma once
// The top bar's buttons over the world, where the bar's geometry
// (hud/top_bar_geometry.h) puts them and the world's HUD draws the strip
// and the hero's bars: the navigation cluster (bag, spellbook, shop,
// players), the level badge that opens the character sheet, and the
// connection dot with the chat, PvP preference and settings buttons. The
// compact form is the same clusters with smaller buttons and a one-line
// badge; on the touch scheme a button folds them away, leaving one that
// brings them back. The bar reads its sources
// at each `refresh` and draws a piece anew only when what it shows changed:
// the world repaints sixty times a second and every widget over it with it.
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/game/hud/hud_rules.h"
#include "components/game/hud/top_bar_geometry.h"

class QLabel;

namespace quill::client {

class GameUiText;

enum class TopBarGlyph { bag, book, store, people, chat, shieldOn, shieldOff, gear, door, coop, up, down, crosshair };

// A square button drawing a glyph in gold, parchment on a gold wash while
// active, with an optional outline and a violet dot for news.
class TopIconButton final : public QPushButton {
 public:
  TopIconButton(TopBarGlyph glyph, QWidget* parent);
  void setGlyph(TopBarGlyph glyph);
  void setActive(bool active);
  void setBadge(bool badge);
  void setOutline(std::optional<QColor> outline);
  // 40 x 40 with a 20 glyph, or 32 x 26 with a 17 glyph.
  void setCompact(bool compact);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool badge() const { return _badge; }
  [[nodiscard]] TopBarGlyph glyph() const { return _glyph; }
  [[nodiscard]] int looksDrawn() const { return _looksDrawn; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void changed();
  TopBarGlyph _glyph;
  QColor _glyphColor;
  bool _active = false;
  bool _badge = false;
  bool _compact = false;
  bool _hovered = false;
  std::optional<QColor> _outline;
  QImage _look;
  bool _stale = true;
  int _looksDrawn = 0;
};

// The class name over the level, in a framed badge; it glows while skill
// points wait to be spent.
class LevelBadge final : public QPushButton {
 public:
  // What a second line of the class name adds to the full badge's height.
  static constexpr double kNameLineHeight = 12;
  explicit LevelBadge(QWidget* parent);
  // Answers whether anything it shows changed.
  bool show(const std::string& className, std::int64_t level, std::int64_t unspentSkillPoints, bool compact,
            int glowStep);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] const QString& shownName() const { return _name; }
  // Tests look inside through these.
  [[nodiscard]] std::int64_t shownLevel() const { return _level; }

  [[nodiscard]] bool glowing() const { return _unspent > 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  std::int64_t _level = 0;
  std::int64_t _unspent = 0;
  bool _compact = false;
  int _glowStep = 0;
  QImage _look;
  bool _stale = true;
};

// The connection dot: green, amber or red; under the pointer a box before
// it says the ping time.
class PingDot final : public QWidget {
 public:
  explicit PingDot(QWidget* parent);
  bool show(PingLevel level);
  [[nodiscard]] PingLevel level() const { return _level; }
  [[nodiscard]] bool hovering() const { return _hovering; }
  std::function<void()> hoverChanged;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  PingLevel _level = PingLevel::fair;
  bool _hovering = false;
};

// What the link says of the connection; none while not connected.
struct TopBarConnection {
  bool frozen = false;
  std::optional<double> pingMs;
  bool operator==(const TopBarConnection&) const = default;
};

struct GameTopBarPorts {
  std::function<std::string()> className;
  std::function<std::int64_t()> level;
  std::function<std::int64_t()> unspentSkillPoints;
  std::function<std::optional<TopBarConnection>()> connection;
  std::function<bool()> chatVisible;
  std::function<bool()> unreadPrivate;
  std::function<bool()> pendingFriendRequest;
  std::function<bool()> pvpEnabled;
  std::function<bool()> mobile;
  std::function<bool()> compact;
  std::function<bool()> collapsed;
  std::function<void(bool)> setCollapsed;
  std::function<void()> togglePvp;
  std::function<void()> openInventory;
  std::function<void()> openSpellbook;
  std::function<void()> openShop;
  std::function<void()> openSocial;
  std::function<void()> openCharacter;
  std::function<void()> toggleChat;
  std::function<void()> openSettings;
  std::function<bool()> settingsAvailable;
};

class GameTopBarView final : public QObject {
 public:
  GameTopBarView(GameTopBarPorts ports, QWidget* host);
  ~GameTopBarView() override;

  // Reads the sources again; cheap when nothing changed.
  void refresh();
  // Lays the bar out across the top of the stage (in the host's coordinates).
  void place(const QRect& stage);
  void raise();
  void setVisible(bool visible);

  // The strip's foot, in the host's coordinates: the pieces under the bar start there.
  [[nodiscard]] int bottom() const;
  [[nodiscard]] int rightBottom() const;

  [[nodiscard]] TopIconButton* button(const char* name) const;
  [[nodiscard]] LevelBadge* badge() const { return _badge; }
  [[nodiscard]] bool compact() const { return _compact; }
  // A window taller than wide: the bars across the width, the clusters in
  // the row under them, and the badge between them or on a third row when
  // its name does not fit there.
  [[nodiscard]] bool portrait() const { return _portrait; }
  [[nodiscard]] bool badgeOnThirdRow() const { return _badgeOnThirdRow; }
  [[nodiscard]] bool collapsed() const { return _collapsed; }
  // Where the pieces stand, in the stage's coordinates.
  [[nodiscard]] const TopBarGeometry& geometry() const { return _geometry; }

  // Tests look inside through these.
  [[nodiscard]] QWidget* navRow() const { return _nav; }
  [[nodiscard]] QWidget* rightRow() const { return _right; }
  // The room the right-hand cluster takes from the stage's right edge, and
  // how far down it reaches.
  [[nodiscard]] int rightReserve() const;
  [[nodiscard]] QPushButton* compactVitals() const { return _vitalsTap; }
  [[nodiscard]] PingDot* pingDot() const { return _ping; }
  [[nodiscard]] GameUiText* pingBox() const { return _pingLabel; }

 private:
  TopIconButton* makeButton(QWidget* row, TopBarGlyph glyph, const char* name, std::function<void()> action);
  // Runs the action, then the interface click unless the action sounded.
  void clickThen(const std::function<void()>& action);
  void layoutRows();
  void retranslate();
  // Tells the game screen the bar's heights once the layout is done.
  void reportHeights();
  QRect _stage;
  TopBarGeometry _geometry;
  GameTopBarPorts _ports;
  QWidget* _host;
  QPointer<QWidget> _nav;
  QPointer<QWidget> _right;
  LevelBadge* _badge = nullptr;
  PingDot* _ping = nullptr;
  GameUiText* _pingLabel = nullptr;
  TopIconButton* _bag = nullptr;
  TopIconButton* _book = nullptr;
  TopIconButton* _shop = nullptr;
  TopIconButton* _players = nullptr;
  TopIconButton* _chat = nullptr;
  TopIconButton* _pvp = nullptr;
  TopIconButton* _settings = nullptr;
  TopIconButton* _fold = nullptr;
  TopIconButton* _unfold = nullptr;
  // In the compact row the two bars open the character sheet.
  QPushButton* _vitalsTap = nullptr;
  std::optional<TopBarConnection> _connection;
  bool _compact = false;
  bool _collapsed = false;
  bool _portrait = false;
  bool _badgeOnThirdRow = false;
  bool _mobile = false;
  bool _visible = true;
  bool _reportPending = false;
  int _revision = -1;
  std::int64_t _unspent = -1;
};

}  // namespace quill::client
