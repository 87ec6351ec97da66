#include "components/game/panels/inventory_overlay.h"


#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/inventory_overlay_parts.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/stash_screen.h"
#include "imports/item_display.h"
#include "sim/economy/stash_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using namespace panel_paint;
using namespace inventory_overlay_parts;

}  // namespace

// ---- Actions -----------------------------------------------------------

void InventoryOverlay::depositBag(std::int64_t index) {
  if (_ports.stash == nullptr) return;
  (void)_ports.stash->deposit(index);
  if (_stashInspect && _stashInspect->source == InventorySource::inventory && _stashInspect->index == index) {
    _stashInspect.reset();
  }
}

void InventoryOverlay::withdrawStash(std::int64_t slot) {
  StashScreenState* stash = _ports.stash;
  if (stash == nullptr) return;
  const sim::HeadlessInventoryEntry* entry = stash->entryAt(slot);
  if (entry == nullptr) return;
  const std::int64_t most = stash->maxWithdraw(slot);
  if (most < 1) {
    stash->setError("Inventory is full");
    return;
  }
  _amountSlot = slot;
  _amountClassId = entry->itemClassId;
  const std::string name = sim::ItemDisplay::nameForId(entry->itemClassId, entry->enhanceLevel);
  const auto opening = _slider.open("Withdraw amount", name, most, most, "Withdraw",
                                    [this] { return static_cast<double>(_clock.elapsed()) / 1000.0; });
  if (!opening.shown) {
    (void)stash->withdraw(slot, most < entry->count ? std::optional<std::int64_t>(most) : std::nullopt);
    _stashInspect.reset();
  }
}

void InventoryOverlay::confirmAmount() {
  const std::int64_t max = _slider.maximum();
  const auto amount = _slider.confirm();
  StashScreenState* stash = _ports.stash;
  if (!amount || stash == nullptr) return;
  const sim::HeadlessInventoryEntry* entry = stash->entryAt(_amountSlot);
  if (entry == nullptr || entry->itemClassId != _amountClassId) return;
  // The whole stack goes as the stash rules place it; a part as counted.
  const bool whole = *amount == entry->count && *amount == max;
  (void)stash->withdraw(_amountSlot, whole ? std::nullopt : std::optional<std::int64_t>(*amount));
  _stashInspect.reset();
}

void InventoryOverlay::runAction(std::size_t index) {
  std::vector<ItemDetailsAction> actions = shownActions();
  if (index >= actions.size() || !actions[index].onPressed) return;
  GameSfx::withClick(actions[index].onPressed)();
}

void InventoryOverlay::tap(const Hit& hit) {
  StashScreenState* stash = _ports.stash;
  switch (hit.kind) {
    case HitKind::scrim:
    case HitKind::close:
      closeScreen();
      return;
    case HitKind::cell:
      if (_mode == Mode::chest) {
        // A tap passes the item across; an empty cell passes nothing.
        ChestScreenState* chest = _ports.chest;
        if (chest == nullptr || !entryAt(hit.source, hit.index)) return;
        if (hit.source == InventorySource::inventory) (void)chest->store(hit.index);
        if (hit.source == InventorySource::transfer) (void)chest->take(hit.index);
        return;
      }
      if (_mode == Mode::stash) {
        // A tap inspects; a second tap lets go.
        const bool same = _stashInspect && _stashInspect->source == hit.source && _stashInspect->index == hit.index;
        if (same || !entryAt(hit.source, hit.index)) {
          _stashInspect.reset();
        } else if (hit.source != InventorySource::equipment) {
          _stashInspect = StashInspect{hit.source, hit.index};
        }
        return;
      }
      if (hit.source == InventorySource::inventory) _screen.tapBag(hit.index);
      if (hit.source == InventorySource::equipment) _screen.tapGear(hit.index);
      return;
    case HitKind::categoryTab:
      GameSfx::ui("ui/tab_switch");
      _screen.setCategory(static_cast<sim::ItemCategory>(hit.index));
      _bagScroll = 0;
      return;
    case HitKind::stashTab:
      if (stash != nullptr) {
        const std::vector<std::int64_t> ids = stash->tabIds();
        if (hit.index < static_cast<std::int64_t>(ids.size()) &&
            ids[static_cast<std::size_t>(hit.index)] != stash->activeTabId()) {
          GameSfx::ui("ui/tab_switch");
          stash->setActiveTabId(ids[static_cast<std::size_t>(hit.index)]);
          _stashInspect.reset();
        }
      }
      return;
    case HitKind::expandTab:
      if (stash != nullptr && !stash->busy()) (void)stash->expandNextTab();
      return;
    case HitKind::bagBar:
      _bagScroll = std::max(0.0, _bagScroll + static_cast<double>(hit.index * std::max(1, _layout.bagRowsShown - 1)));
      return;
    case HitKind::depositAll:
    case HitKind::withdrawAll:
    case HitKind::depositGold:
    case HitKind::withdrawGold: {
      // A copy: the action's request rebuilds the layout that holds it. A
      // button without an action is disabled and ignores the tap.
      const Layout& l = _layout;
      const std::function<void()> action = hit.kind == HitKind::depositAll    ? l.depositAllButton.action
                                           : hit.kind == HitKind::withdrawAll ? l.withdrawAllButton.action
                                           : hit.kind == HitKind::depositGold ? l.depositGoldAction
                                                                              : l.withdrawGoldAction;
      if (action) action();
      return;
    }
    case HitKind::goldDialogBarrier:
    case HitKind::goldDialogCancel:
      closeGoldDialog();
      return;
    case HitKind::goldDialogConfirm:
      confirmGoldDialog();
      return;
    case HitKind::takeAll:
      if (_ports.chest != nullptr) (void)_ports.chest->takeAll();
      return;
    case HitKind::detailsBarrier:
      // A tap beside the card keeps an armed gem for the next tap.
      if (_mode == Mode::stash) {
        _stashInspect.reset();
      } else {
        (void)_screen.dismissDetails();
      }
      return;
    case HitKind::detailsClose:
      if (_mode == Mode::stash) {
        _stashInspect.reset();
      } else {
        _screen.clearSelection();
      }
      return;
    case HitKind::action:
      runAction(static_cast<std::size_t>(hit.index));
      return;
    case HitKind::sliderMinus:
      _slider.nudge(-1);
      return;
    case HitKind::sliderPlus:
      _slider.nudge(1);
      return;
    case HitKind::sliderCancel:
    case HitKind::sliderBarrier:
      _slider.cancel();
      return;
    case HitKind::sliderConfirm:
      confirmAmount();
      return;
    default:
      return;
  }
}

void InventoryOverlay::doubleTap(const Hit& hit) {
  if (hit.kind != HitKind::cell) return;
  if (_mode == Mode::chest) {
    tap(hit);
    return;
  }
  if (_mode == Mode::stash) {
    if (hit.source == InventorySource::stash) withdrawStash(hit.index);
    if (hit.source == InventorySource::inventory && entryAt(hit.source, hit.index)) depositBag(hit.index);
    return;
  }
  _screen.showDetailsOf(hit.source, hit.index);
}

void InventoryOverlay::hold(const Hit& hit) {
  if (_mode == Mode::bag && hit.kind == HitKind::cell && hit.source == InventorySource::inventory) {
    _screen.holdBag(hit.index);
  }
}

void InventoryOverlay::drop(const Hit& hit) {
  const ItemDragData payload = *_drag;
  _drag.reset();
  StashScreenState* stash = _ports.stash;
  const bool fromStash = payload.source == InventorySource::stash;
  if (hit.kind == HitKind::scrim) {
    // Only the bag screen's backdrop is the ground.
    if (_mode == Mode::bag) {
      (void)_screen.dropOnGround();
    } else {
      _screen.cancelDrag();
    }
    return;
  }
  if (hit.kind != HitKind::cell) {
    _screen.cancelDrag();
    return;
  }
  if (payload.source == hit.source && payload.index == hit.index) {
    _screen.cancelDrag();
    return;
  }
  if (_mode == Mode::chest) {
    // Between the two sides the item passes as a tap passes it, wherever it
    // lands; within the bag it moves as in the bag; the chest keeps its order.
    ChestScreenState* chest = _ports.chest;
    const bool fromChest = payload.source == InventorySource::transfer;
    const bool toChest = hit.source == InventorySource::transfer;
    if (chest == nullptr || (fromChest && toChest)) {
      _screen.cancelDrag();
      return;
    }
    if (const auto sound = dropSoundFor(payload.source, hit.source)) GameSfx::ui(*sound);
    if (fromChest) {
      _screen.cancelDrag();
      (void)chest->take(payload.index);
    } else if (toChest) {
      _screen.cancelDrag();
      (void)chest->store(payload.index);
    } else {
      (void)_screen.dropOnCell(hit.source, hit.index);
    }
    return;
  }
  if (hit.source == InventorySource::stash || fromStash) {
    _screen.cancelDrag();
    if (stash == nullptr) return;
    if (const auto sound = dropSoundFor(payload.source, hit.source)) GameSfx::ui(*sound);
    if (fromStash && hit.source == InventorySource::stash) {
      (void)stash->moveInStash(payload.index, hit.index);
    } else if (fromStash && hit.source == InventorySource::inventory) {
      withdrawStash(payload.index);
    } else if (payload.source == InventorySource::inventory && hit.source == InventorySource::stash) {
      (void)stash->depositInto(payload.index, hit.index);
    } else {
      _screen.setRefusal(kNotHere);
    }
    return;
  }
  (void)_screen.dropOnCell(hit.source, hit.index);
}

// ---- Input -------------------------------------------------------------

void InventoryOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pointer = event->position();
  _pressAt = _pointer;
  // The press's own place: a press taken late, after a busy frame (the one
  // that follows a closing dialog), finds the pointer already gone on.
  _pressCursor = event->globalPosition().toPoint();
  relayout();
  const Hit hit = hitAt(_pointer);
  _pressed = hit;
  _pressConsumed = false;
  if (hit.kind == HitKind::sliderTrack && !_layout.slider.track.isEmpty()) {
    slideAmountTo(_slider, _layout.slider, _pointer.x());
    _pressConsumed = true;
    update();
    return;
  }
  if (hit.kind == HitKind::bagBar) {
    const QRectF thumb = thumbRect(_layout.bagBar, _layout.bagRows, _layout.bagRowsShown, _bagScroll);
    if (thumb.adjusted(-4, 0, 4, 0).contains(_pointer)) {
      _thumbGrip = _pointer.y() - thumb.top();
      _pressConsumed = true;
      return;
    }
  }
  if (hit.kind == HitKind::cell && entryAt(hit.source, hit.index) && _mode != Mode::chest) _holdTimer.start();
}

void InventoryOverlay::dragBagThumb(double y) {
  const Layout& l = _layout;
  if (!_thumbGrip || l.bagBar.isEmpty()) return;
  const QRectF thumb = thumbRect(l.bagBar, l.bagRows, l.bagRowsShown, _bagScroll);
  const double room = l.bagBar.height() - thumb.height();
  const int maxScroll = std::max(0, l.bagRows - l.bagRowsShown);
  if (room <= 0 || maxScroll == 0) return;
  const double f = std::clamp((y - *_thumbGrip - l.bagBar.top()) / room, 0.0, 1.0);
  // Rows scroll whole, so the thumb settles on the row nearest the pointer.
  _bagScroll = std::round(f * maxScroll);
}

void InventoryOverlay::mouseMoveEvent(QMouseEvent* event) {
  _pointer = event->position();
  if (!(event->buttons() & Qt::LeftButton)) hoverStashBars(_pointer);
  if (!_pressed) return;
  if (_thumbGrip && (event->buttons() & Qt::LeftButton)) {
    dragBagThumb(_pointer.y());
    refresh();
    return;
  }
  if (_pressed->kind == HitKind::sliderTrack && (event->buttons() & Qt::LeftButton)) {
    slideAmountTo(_slider, _layout.slider, _pointer.x());
    update();
    return;
  }
  if (!_drag && !_pressConsumed && _pressed->kind == HitKind::cell &&
      (_pointer - _pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    beginDragFrom(*_pressed);
  }
  if (_drag) update();
}

void InventoryOverlay::beginDragFrom(const Hit& pressed) {
  const auto item = entryAt(pressed.source, pressed.index);
  if (!item) return;
  _holdTimer.stop();
  _pendingTap.reset();
  // Stash and chest entries are carried as their place; the screen's
  // own drag knows the bag and the gear.
  const bool foreign = pressed.source == InventorySource::stash || pressed.source == InventorySource::transfer;
  _drag = ItemDragData{foreign ? std::nullopt : item, pressed.index, pressed.source};
  if (foreign) {
    GameSfx::ui(kDragSound);
  } else {
    _screen.beginDrag(pressed.source, pressed.index);
  }
}

void InventoryOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pointer = event->position();
  _holdTimer.stop();
  const std::optional<Hit> pressed = _pressed;
  _pressed.reset();
  if (_thumbGrip) {
    _thumbGrip.reset();
    return;
  }
  relayout();
  const Hit hit = hitAt(_pointer);
  // A release far from its press on a cell whose moves never came (a busy
  // frame swallowed them) is still the drag it was: it lands where the
  // pointer let go.
  if (!_drag && pressed && !_pressConsumed && pressed->kind == HitKind::cell && hit.kind == HitKind::cell &&
      (pressed->source != hit.source || pressed->index != hit.index) &&
      (_pointer - _pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    beginDragFrom(*pressed);
  }
  if (_drag) {
    drop(hit);
    refresh();
    return;
  }
  if (!pressed || _pressConsumed || pressed->kind != hit.kind || pressed->source != hit.source ||
      pressed->index != hit.index) {
    return;
  }
  if (hit.kind == HitKind::cell) {
    // Wait out the double-tap time: a double tap does only its own thing.
    _pendingTap = hit;
    _tapTimer.start(QApplication::doubleClickInterval());
    return;
  }
  GameSfx::withClick([&] { tap(hit); })();
  refresh();
}

void InventoryOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _tapTimer.stop();
  _pendingTap.reset();
  _holdTimer.stop();
  _pointer = event->position();
  relayout();
  const Hit hit = hitAt(_pointer);
  _pressed = hit;
  _pressConsumed = true;
  GameSfx::withClick([&] { doubleTap(hit); })();
  refresh();
}

void InventoryOverlay::wheelEvent(QWheelEvent* event) {
  // An open card takes the wheel: a long one scrolls, nothing under it moves.
  if (!_layout.card.isEmpty()) {
    if (_layout.card.contains(event->position()) && _layout.cardMaxScroll > 0) {
      // Forty pixels a notch of the wheel.
      _detailsScroll =
          std::clamp(_detailsScroll - event->angleDelta().y() / 120.0 * 40.0, 0.0, _layout.cardMaxScroll);
      refresh();
    }
    return;
  }
  if (_layout.bagCard.contains(event->position())) {
    _bagScroll = std::max(0.0, _bagScroll + (event->angleDelta().y() < 0 ? 1 : -1));
    refresh();
  }
}

void InventoryOverlay::moveCursor(int dx, int dy) {
  _cursorShown = true;
  if (_cursorSource == InventorySource::inventory) {
    const std::vector<std::int64_t> slots = _screen.visibleBagSlots();
    if (slots.empty()) return;
    auto at = std::find(slots.begin(), slots.end(), _cursor);
    std::int64_t k = at == slots.end() ? 0 : at - slots.begin();
    k = std::clamp<std::int64_t>(k + dx + dy * _layout.bagColumns, 0, static_cast<std::int64_t>(slots.size()) - 1);
    _cursor = slots[static_cast<std::size_t>(k)];
    const int row = static_cast<int>(k) / std::max(1, _layout.bagColumns);
    if (row < _bagScroll) _bagScroll = row;
    if (row >= _bagScroll + _layout.bagRowsShown) _bagScroll = row - _layout.bagRowsShown + 1;
  } else if (_cursorSource == InventorySource::equipment) {
    // Through the gear in slot order.
    _cursor = std::clamp<std::int64_t>(_cursor + dx + dy * 3, 0, kGearSlots - 1);
    if (_cursor == static_cast<std::int64_t>(EQ::rightMisc)) _cursor += dx + dy * 3 >= 0 ? 1 : -1;
  } else if (_cursorSource == InventorySource::transfer && _ports.chest != nullptr) {
    _cursor = std::clamp<std::int64_t>(_cursor + dx + dy * 5, 0, _ports.chest->cells() - 1);
  } else if (_cursorSource == InventorySource::stash && _ports.stash != nullptr && _ports.stash->activeTab()) {
    const sim::StashTabSnapshot* tab = _ports.stash->activeTab();
    _cursor =
        std::clamp<std::int64_t>(_cursor + dx + dy * tab->width, 0, static_cast<std::int64_t>(tab->slots.size()) - 1);
  }
}

void InventoryOverlay::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (_goldDialog.isOpen()) {
    // The keys of the dialog are its field's, wherever the focus went.
    if (key == Qt::Key_Escape) {
      closeGoldDialog();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      confirmGoldDialog();
    } else if (_goldField != nullptr && !_goldField->hasFocus()) {
      // A key that reached the screen while the field had lost the focus
      // goes to the field. One the field itself passed on (a lone Ctrl, F5)
      // stops here: handing it back would bounce it between the two for ever.
      _goldField->setFocus(Qt::OtherFocusReason);
      QCoreApplication::sendEvent(_goldField, event);
    }
    refresh();
    return;
  }
  if (_slider.isOpen()) {
    switch (amountSliderKey(_slider, *event)) {
      case AmountSliderKey::confirm:
        confirmAmount();
        break;
      case AmountSliderKey::cancel:
        _slider.cancel();
        break;
      case AmountSliderKey::handled:
      case AmountSliderKey::ignored:
        break;
    }
    refresh();
    return;
  }
  if (detailsOpen()) {
    if (key == Qt::Key_Escape) {
      tap({HitKind::detailsClose});
    } else if (key >= Qt::Key_1 && key <= Qt::Key_9) {
      runAction(static_cast<std::size_t>(key - Qt::Key_1));
    }
    refresh();
    return;
  }
  const bool stash = _mode == Mode::stash;
  switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_I:
      if (_ports.docked) {
        QWidget::keyPressEvent(event);
        return;
      }
      closeScreen();
      return;
    case Qt::Key_Left:
      moveCursor(-1, 0);
      break;
    case Qt::Key_Right:
      moveCursor(1, 0);
      break;
    case Qt::Key_Up:
      moveCursor(0, -1);
      break;
    case Qt::Key_Down:
      moveCursor(0, 1);
      break;
    case Qt::Key_Tab:
      // Bag, then gear (or the stash, or the chest), then the bag again.
      _cursorShown = true;
      _cursorSource = _cursorSource == InventorySource::inventory
                          ? (_mode == Mode::chest ? InventorySource::transfer
                                                  : (stash ? InventorySource::stash : InventorySource::equipment))
                          : InventorySource::inventory;
      _cursor = _cursorSource == InventorySource::equipment ? static_cast<std::int64_t>(EQ::helmet) : 0;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (_cursorShown) GameSfx::withClick([&] { tap({HitKind::cell, _cursorSource, _cursor}); })();
      break;
    case Qt::Key_Space:
      if (_cursorShown) {
        if (stash) {
          if (entryAt(_cursorSource, _cursor)) _stashInspect = StashInspect{_cursorSource, _cursor};
        } else {
          _screen.showDetailsOf(_cursorSource, _cursor);
        }
      }
      break;
    case Qt::Key_D:
      // Move across: deposit, withdraw.
      if (_cursorShown) doubleTap({HitKind::cell, _cursorSource, _cursor});
      break;
    case Qt::Key_Delete:
      if (_cursorShown) hold({HitKind::cell, _cursorSource, _cursor});
      break;
    default:
      if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        _screen.setCategory(static_cast<sim::ItemCategory>(key - Qt::Key_1));
        _bagScroll = 0;
        break;
      }
      QWidget::keyPressEvent(event);
      return;
  }
  refresh();
}

}  // namespace quill::client
