#include "components/game/overlays/rank_reveal_overlay.h"

namespace quill::client {

RankRevealState& rankRevealState() {
  static RankRevealState* state = new RankRevealState();
  return *state;
}

RankRevealOverlay::RankRevealOverlay(QWidget* parent)
    : QWidget(parent), _subscription(rankRevealState(), [this] { refresh(); }) {
  setObjectName(QStringLiteral("rank-reveal-overlay"));
  // Empty, it never stands between the player and the game.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  refresh();
}

void RankRevealOverlay::refresh() {
  setVisible(rankRevealState().rank().has_value());
}

}  // namespace quill::client
