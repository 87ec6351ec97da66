#include "components/game/world/game_overlay_stack.h"

#include <QEvent>
#include <algorithm>

namespace quill::client {

void GameOverlayStack::add(GameLayer layer, QWidget* overlay) {
  if (overlay == nullptr) return;
  for (Entry& e : _entries) {
    if (e.widget == overlay) {
      e.layer = layer;
      restack();
      return;
    }
  }
  // Dead entries go as new ones come: a panel made again is not counted twice.
  std::erase_if(_entries, [](const Entry& e) { return e.widget.isNull(); });
  _entries.push_back({layer, _added++, overlay});
  overlay->installEventFilter(this);
  restack();
}

void GameOverlayStack::move(QWidget* overlay, GameLayer layer) {
  for (Entry& e : _entries) {
    if (e.widget != overlay || e.layer == layer) continue;
    e.layer = layer;
    restack();
    return;
  }
}

std::vector<const GameOverlayStack::Entry*> GameOverlayStack::ordered() const {
  std::vector<const Entry*> out;
  for (const Entry& e : _entries) {
    if (!e.widget.isNull()) out.push_back(&e);
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) {
    return a->layer != b->layer ? a->layer < b->layer : a->order < b->order;
  });
  return out;
}

void GameOverlayStack::restack() {
  if (_restacking) return;
  _restacking = true;
  ++_restacks;
  for (const Entry* e : ordered()) {
    if (e->layer > GameLayer::topOverlay && e->widget->isVisible()) e->widget->raise();
  }
  _restacking = false;
}

std::vector<GameLayer> GameOverlayStack::shownLayers() const {
  std::vector<GameLayer> out;
  for (const Entry* e : ordered()) {
    if (e->widget->isVisible() && (out.empty() || out.back() != e->layer)) out.push_back(e->layer);
  }
  return out;
}

QWidget* GameOverlayStack::topmost() const {
  QWidget* top = nullptr;
  for (const Entry* e : ordered()) {
    if (e->widget->isVisible()) top = e->widget;
  }
  return top;
}

bool GameOverlayStack::eventFilter(QObject* watched, QEvent* event) {
  // A shown overlay raises itself or is raised by whoever showed it: the
  // order is put right again at once, before anything is drawn.
  if (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) restack();
  return QObject::eventFilter(watched, event);
}

}  // namespace quill::client
