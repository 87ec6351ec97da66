#pragma once
// The order in which the game's overlays lie over the world and its HUD:
// the map over the HUD, the death screen over the map, each moment the
// player must answer over those, the boot and the lost link over all.
// Whatever order the overlays show themselves in, each time one shows the
// stack raises every shown overlay again in that order, so a later layer
// always covers an earlier one. A hidden overlay takes no room and no input.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string_view>
#include <vector>

namespace quill::client {

// Bottom to top. The world and the HUD over it (the first two) are laid by
// the view itself and are never raised by the stack.
enum class GameLayer {
  worldStage,
  topOverlay,
  worldMap,
  death,
  classUnlock,
  teleportStoneUnlock,
  offerAltar,
  summonAltar,
  partyInvite,
  activitySummon,
  friendTeleport,
  tradeInvite,
  playerInspect,
  questComplete,
  arenaVictory,
  rankReveal,
  spellUnlock,
  upgradeSuccess,
  travel,
  nightReignCountdown,
  banner,
  boot,
  connectionLost,
};

class GameOverlayStack final : public QObject {
 public:
  explicit GameOverlayStack(QObject* parent = nullptr) : QObject(parent) {}

  // Puts an overlay on its layer; several may share one, in the order they
  // were added. A widget added again only moves to the new layer.
  void add(GameLayer layer, QWidget* overlay);
  // The layer an overlay stands on, for one that shows different moments.
  void move(QWidget* overlay, GameLayer layer);
  // Raises every shown overlay in the order of its layer.
  void restack();

  // The shown overlay every other lies under; none when all are hidden.
  [[nodiscard]] QWidget* topmost() const;

  // Tests look inside through these.
  // The layers with an overlay shown now, bottom to top.
  [[nodiscard]] std::vector<GameLayer> shownLayers() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    GameLayer layer;
    int order;
    QPointer<QWidget> widget;
  };
  [[nodiscard]] std::vector<const Entry*> ordered() const;
  std::vector<Entry> _entries;
  int _added = 0;
  int _restacks = 0;
  bool _restacking = false;
};

}  // namespace quill::client
