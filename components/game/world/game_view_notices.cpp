// The game view's boot words over the loading screen, its short messages,
// and the notices it asks the player to acknowledge (a class gained, a new
// spell, a warp point found) with which of them stands on top.
#include "components/game/world/game_view.h"
#include "components/game/world/game_view_internal.h"

#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "client/l10n/l10n.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/world/boot_backdrop.h"
#include "components/game/world/game_overlay_stack.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {

QString spellNoticeHint(const ActionBarState& bar, std::int64_t spellId) {
  const std::optional<int> slot = bar.slotIndexOf(spellId);
  return slot ? QString::fromStdString("Added to hotkey " + ActionBarState::hotkeyLabel(*slot) + ".")
              : QStringLiteral("Open the spellbook to bind it to your hotbar.");
}

QString noticeCardStyle(bool spell) {
  // The gold frame at 85 %.
  return spell ? QStringLiteral(
                     "QWidget#game-acknowledgement { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                     " stop:0 #141A28, stop:0.5 #0D1220, stop:1 #1A1428);"
                     " border: 2px solid rgba(212,168,75,217); border-radius: 12px; }")
               : QStringLiteral(
                     "QWidget#game-acknowledgement { background: #1F1814; border: 1px solid #A8885C;"
                     " border-radius: 12px; }");
}

QString GameView::bootText() const {
  return _boot->isVisible() || !_root ? _boot->text() : QString();
}

void GameView::setBootText(const QString& text) {
  _bootState.setDetail(text.toStdString());
  _bootTexts << text;
}

void GameView::showBootState() {
  if (!_bootState.active()) return;
  // The headline is put together in the player's language; the name is the player's own.
  const QString headline = _bootName.isEmpty()
                               ? L10n::render(QString::fromStdString(_bootState.headline()))
                               : msg(QStringLiteral("Entering as {name}…"), {{QStringLiteral("name"), _bootName}});
  const QString detail = QString::fromStdString(_bootState.detail());
  _boot->setSource(detail.isEmpty() ? headline : headline + QStringLiteral("\n") + L10n::render(detail), false);
  _bootBackdrop->showLoading();
  _boot->show();
  _layers->restack();
  placeBootPieces();
}

void GameView::setBootScenery(const BootScenery& scenery) {
  _bootBackdrop->setScenery(scenery);
  placeBootPieces();
}

void GameView::placeBootPieces() {
  _bootBackdrop->setGeometry(rect());
  _boot->setGeometry(rect().adjusted(40, 40, -40, -40));
  const int words = _boot->fontMetrics()
                        .boundingRect(QRect(0, 0, std::max(1, _boot->width()), 100000),
                                      Qt::AlignCenter | Qt::TextWordWrap, _boot->text())
                        .height();
  _bootBackdrop->placeAround(_boot->geometry(), words);
}

void GameView::showMessage(const QString& text, int milliseconds) {
  _message->setSource(text);
  _messageTimer->start(milliseconds);
  _message->setVisible(!hudCovered());
  _layers->restack();
  resizeEvent(nullptr);
}

void GameView::acknowledgeShown(bool all) {
  // The acknowledged moment is kept: a crash after it never replays it.
  if (!_root) return;
  switch (_noticeShown) {
    case ShownNotice::none:
      return;
    case ShownNotice::classUnlock:
      classUnlockState().dismiss();
      persistHero();
      break;
    case ShownNotice::spellUnlock: {
      SpellUnlockState& spells = spellUnlockState();
      std::vector<std::int64_t> celebrated;
      if (all) {
        for (const sim::SpellDef& spell : spells.queue()) celebrated.push_back(spell.id);
      } else if (spells.pending() != nullptr) {
        celebrated.push_back(spells.pending()->id);
      }
      if (all) {
        spells.clear();
      } else {
        spells.dismiss();
      }
      if (_start && _start->spellCelebrated) {
        for (const std::int64_t id : celebrated) _start->spellCelebrated(id);
      }
      persistHero();
      break;
    }
    case ShownNotice::teleportStoneUnlock:
      // A found stone is only news: nothing of the hero changed to save.
      teleportStoneUnlockState().dismiss();
      break;
  }
  // A celebration goes after the key that put it away has acted: the chat
  // line that Enter opened keeps the keyboard.
  if (!textEntryHasFocus(this)) focusWorld();
}

void GameView::followSpellNoticeHint() {
  // The bar is the world's copy: online a bind shows only once the server has
  // taken it, after the card was made, and the player may bind the spell by
  // hand while its card waits.
  if (_noticeShown != ShownNotice::spellUnlock || !_root || _ack == nullptr || !_ack->isVisible()) return;
  const sim::SpellDef* spell = spellUnlockState().pending();
  if (spell == nullptr) return;
  const QString hint = spellNoticeHint(_root->actionBar(), spell->id);
  if (_ackText->source() != hint) _ackText->setSource(hint);
}

GameView::ShownNotice GameView::noticeOnTop() const {
  if (!_root || _failed) return ShownNotice::none;
  // The notices stand on layers of their own, the spells' above the stone's
  // above the class's; the spells wait while the world loads or a class is
  // told, so a class gained (which brings spells) is seen first.
  const bool classWaits = classUnlockState().pendingClass().has_value();
  if (spellUnlockState().pending() != nullptr && !classWaits && !_bootState.active()) return ShownNotice::spellUnlock;
  if (teleportStoneUnlockState().stoneName()) return ShownNotice::teleportStoneUnlock;
  if (classWaits) return ShownNotice::classUnlock;
  return ShownNotice::none;
}

}  // namespace quill::client
