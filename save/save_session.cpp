/*
 * Keeps the one character save in play and folds the live hero back into it for storage. A session
 * opens through start, which builds on startRemote and then loads the hotbar, migrates the sheet
 * and settles trades before one write, or through startRemote alone, which writes nothing. After
 * that persist refreshes currentSave in place and picks where it goes. Without a currentSave there
 * is nothing to load into or write.
 */
#include "save/save_session.h"

#include "save/active_instance_save.h"
#include "save/character_capture.h"
#include "save/coop_trade_holds.h"
#include "save/save_migrations.h"
#include "save/save_repository.h"
#include "save/starting_weapon.h"
#include "sim/core/numbers.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

SaveSession::SaveSession(SaveRepository& repository, HotbarLocalStore& hotbars, ServerPlaySession& serverPlay,
                         Clock clock)
    : _repository(repository), _hotbars(hotbars), _serverPlay(serverPlay), _clock(std::move(clock)) {
  if (!_clock) _clock = utcNow;
}

void SaveSession::startRemote(CharacterSave save) {
  localHotbarLoaded = false;
  // Play time is counted from this base and not from the sheet's running total, which persist
  // refreshes: adding the elapsed time to that would count the earlier part of the session again
  // at each save.
  playTimeAtStart = save.world.playTimeSeconds;
  const sim::Timestamp now = _clock();
  sessionStartedAt = now;
  save.lastPlayedAt = now;
  currentSave = std::move(save);
}

void SaveSession::start(CharacterSave save, std::function<void(std::optional<std::string>)> done) {
  startRemote(std::move(save));
  // Needs the currentSave that startRemote has just set, and runs before the write below so that
  // the stored sheet carries the hotbar.
  loadLocalHotbar();
  (void)migrateCrystalSlotsInSave(*currentSave);
  // Goods of co-op trades settled since the character last played reach its bag.
  (void)applySettledTradeHolds(currentSave->world);
  _repository.upsertSave(*currentSave, [done = std::move(done)](SaveError error) {
    if (done) done(error);
  });
}

void SaveSession::loadLocalHotbar() {
  if (!currentSave) return;
  const auto stored = _hotbars.loadSnapshot(currentSave->id);
  if (!stored) return;
  currentSave->world.hotbarItemIds = stored->slots;
  if (stored->hasPotionBinds) {
    currentSave->world.hotbarHealthPotionItemId = stored->healthPotionItemId;
    currentSave->world.hotbarManaPotionItemId = stored->manaPotionItemId;
  }
  localHotbarLoaded = true;
}

std::int64_t SaveSession::currentPlayTimeSeconds() const {
  if (!sessionStartedAt) return playTimeAtStart;
  // Only whole seconds count: 61,999,999 microseconds give 61. A clock set back gives a negative
  // span, which counts as 0, so the result does not fall below the starting value.
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(_clock() - *sessionStartedAt).count();
  return sim::saturatingAdd(playTimeAtStart, std::max<std::int64_t>(0, elapsed / 1'000'000));
}

void SaveSession::clear() {
  // playTimeAtStart stays, so currentPlayTimeSeconds returns it until the next session starts. A
  // persist after this reports no error and writes nothing.
  currentSave.reset();
  localHotbarLoaded = false;
  sessionStartedAt.reset();
  captureMonsterWorld = nullptr;
  localWorld = nullptr;
  captureDungeonTimeoutRemaining = nullptr;
}

void SaveSession::persist(const sim::HeadlessActor& hero, std::function<void(std::optional<std::string>)> done,
                          Write when) {
  if (!currentSave) {
    if (done) done(std::nullopt);
    return;
  }
  currentSave->world = captureFromCharacter(
      hero, currentSave->world, {.online = _serverPlay.online(), .playTimeSeconds = currentPlayTimeSeconds()});
  // The server keeps the monsters of an online world; a solo world's go with its save.
  if (_serverPlay.online()) {
    currentSave->world.monsterWorld.reset();
  } else if (captureMonsterWorld) {
    if (auto monsters = captureMonsterWorld()) currentSave->world.monsterWorld = std::move(*monsters);
  }
  if (!_serverPlay.online() && localWorld) {
    if (const sim::HeadlessDungeonState* world = localWorld()) {
      const std::optional<double> left =
          captureDungeonTimeoutRemaining ? captureDungeonTimeoutRemaining() : std::nullopt;
      currentSave->world.activeInstance = captureActiveInstanceOpen(*world, left);
    }
  }
  currentSave->appearance = hero.appearance;
  currentSave->spriteId = appearanceSpriteId(hero.appearance);
  currentSave->lastPlayedAt = _clock();
  // Built after the capture, so it holds the hero's present hotbar. hasPotionBinds is true even
  // when no potion is bound, so that an emptied slot also replaces the sheet's potion at the next
  // load.
  const HotbarLocalSnapshot hotbar{.slots = currentSave->world.hotbarItemIds,
                                   .healthPotionItemId = currentSave->world.hotbarHealthPotionItemId,
                                   .manaPotionItemId = currentSave->world.hotbarManaPotionItemId,
                                   .hasPotionBinds = true};
  // The id is tested beside the connection, so a server character stays out of the encrypted store
  // even when the session is not online.
  if (_serverPlay.online() || SaveRepository::isServerCharacterId(currentSave->id)) {
    _hotbars.saveSnapshot(currentSave->id, hotbar);
    if (done) done(std::nullopt);
    return;
  }
  if (when == Write::now) {
    _hotbars.saveSnapshot(currentSave->id, hotbar);
    _repository.upsertSave(*currentSave, [done = std::move(done)](SaveError error) {
      if (done) done(error);
    });
    return;
  }
  // Play goes on while a copy is sealed and written, the hotbar in the same write.
  _repository.upsertSaveInBackground(*currentSave,
                                     {{HotbarLocalStore::keyFor(currentSave->id), HotbarLocalStore::entryFor(hotbar)}},
                                     [done = std::move(done)](SaveError error) {
                                       if (done) done(error);
                                     });
}

}  // namespace quill::client
