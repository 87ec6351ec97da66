#pragma once
// The party in the game view: the HUD's member list in the left column (a
// row per member with level, health and shield; leave, fold, teleport and
// the Friend Healing pin) and the full-view prompt that answers a party
// invitation. Both are thin widgets over the client party state and the
// party HUD model.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "components/game/party/party_hud_model.h"

class QLabel;

namespace quill::client {

// A party row's level, in the current language.
[[nodiscard]] QString partyRowLevelText(int level);

class PartyState;
class KeptLookButton;

class PartyHudView final : public QWidget {
 public:
  struct Ports {
    // What the rows read of the world: each member's figures, the pin, the spell.
    std::function<PartyHudInputs()> inputs;
    std::function<void(const std::string& actorId)> toggleFriendHeal;
    std::function<void()> click;
  };
  static constexpr int kWidth = 140;

  PartyHudView(PartyState& party, Ports ports, QWidget* parent);

  // Rebuilds from the party now (the notifiers and the sampling call it).
  void rebuild();
  // One 200 ms sample; public so a test need not wait for the timer.
  void sample();

  [[nodiscard]] const PartyHudModel& model() const { return _model; }

  // The tap boxes, in widget coordinates, for tests and the pointer.
  [[nodiscard]] QRect leaveBox() const;
  [[nodiscard]] QRect foldBox() const;
  [[nodiscard]] QRect expandBox() const;
  [[nodiscard]] std::optional<QRect> teleportBox(std::size_t row) const;
  [[nodiscard]] std::optional<QRect> friendHealBox(std::size_t row) const;
  // What the pointer over a point is told, or empty.
  [[nodiscard]] QString tooltipAt(const QPoint& point) const;

  // Tests look inside through these.
  [[nodiscard]] const std::vector<PartyMemberRow>& shownRows() const { return _rows; }
  [[nodiscard]] int rebuildCount() const { return _rebuilds; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] int rowTop(std::size_t row) const;
  void relayout();

  PartyState& _party;
  Ports _ports;
  PartyHudModel _model;
  std::vector<PartyMemberRow> _rows;
  Subscription _listening;
  QTimer _refresh;
  int _rebuilds = 0;
};

class PartyInviteOverlay final : public QWidget {
 public:
  PartyInviteOverlay(PartyState& party, std::function<void()> click, std::function<void()> answered, QWidget* parent);
  // Shows the pending invitation over the whole parent, or hides.
  void refresh();
  void place();

  [[nodiscard]] QLabel* message() const { return _message; }
  [[nodiscard]] KeptLookButton* acceptButton() const { return _accept; }

  // Tests look inside through these.
  [[nodiscard]] KeptLookButton* declineButton() const { return _decline; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PartyState& _party;
  std::function<void()> _click;
  std::function<void()> _answered;
  QWidget* _card = nullptr;
  QLabel* _title = nullptr;
  QLabel* _message = nullptr;
  QLabel* _note = nullptr;
  KeptLookButton* _accept = nullptr;
  KeptLookButton* _decline = nullptr;
  Subscription _listening;
};

}  // namespace quill::client
