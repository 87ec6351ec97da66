// The world root's character panel: the skill tree state the bridge feeds,
// the panel drawn over the HUD and the key that opens it.
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/world/world_root.h"
#include "engine/events/keyboard.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

void GameWorldRoot::wireCharacterPanel() {
  // An intent leaves only while there is a world to take it: solo, or a
  // connected link. A dropped one is reported to the sender, not awaited.
  const auto submit = [this](const sim::SimIntent& intent) {
    if (_net != nullptr && !_net->connected()) return false;
    _runtime->submitIntent(intent);
    return true;
  };
  _skillTree = std::make_unique<SkillTreeState>(SkillTreeState::Ports{
      .actorId = [this] { return _bridge->actorIdForLocal(); },
      .submit = submit,
      .banner = [this](const std::string& text, double seconds) { _hudState.banner.show(text, seconds); }});
  AppearancePorts appearance{
      .outfits = [this]() -> const sim::OutfitProgress* {
        const sim::HeadlessActor* hero = _solo->hero();
        return hero != nullptr ? &hero->outfitProgress : nullptr;
      },
      .submit = submit,
      .actorId = [this] { return _bridge->actorIdForLocal(); },
      // The look is worn at once, also by a server's copy of the hero; the
      // world's answer, when it comes, is the same look (or the one it kept).
      .showLocally =
          [this](const sim::CharacterPieceAppearance& look) {
            if (sim::HeadlessActor* hero = _solo->world().actorState(kLocalActorId)) hero->appearance = look;
            _bridge->applyEvents({sim::AppearanceUpdatedEvent{_bridge->actorIdForLocal(), look}});
          },
      .persist =
          [this] {
            if (_hooks.saveNow) _hooks.saveNow();
          }};
  _characterPanel = std::make_unique<CharacterPanelState>(
      *_skillTree, CharacterPanelState::Ports{.hero = [this] { return _solo->hero(); },
                                              .tutorialSpotlight = [] { return dollTutorialState().spotlightActive(); },
                                              .now = [this] { return _solo->world().clock().now(); },
                                              .appearance = std::move(appearance),
                                              .requestCombatSheet =
                                                  [this] {
                                                    _runtime->submitIntent(sim::SimIntent(
                                                        sim::RequestCombatStateIntent{_bridge->actorIdForLocal()}));
                                                  },
                                              .openChronicle =
                                                  [this] {
                                                    if (_chronicle != nullptr) _chronicle->open();
                                                  },
                                              .networked = [this] { return _net != nullptr && _net->connected(); }});
  // The doll's lesson ends in the world once the sheet it opened is closed.
  dollTutorialState().setSubmit([this, submit](const sim::DollTutorialDoneIntent& intent) {
    return submit(sim::simIntentWithActorId(intent, _bridge->actorIdForLocal()));
  });
  // A quest master's offer to unlearn opens the panel, on its Skills tab.
  _skillTree->addListener([this] {
    if (!_skillTree->takeOpenRequest() || _characterPanel->isOpen()) return;
    // Over the quest master's own panel, which is there again once this closes.
    _characterPanel->open();
  });
  const auto mine = [this](const std::string& id) {
    return _bridge->isLocalActor(id) || _bridge->isSubmitterActor(id);
  };
  _bridge->on<sim::CombatStateEvent>([this, mine](const sim::CombatStateEvent& e) {
    if (!mine(e.actorId)) return;
    _characterPanel->combatDisplay().applyCombatState(e);
    _characterPanel->setCombatSheet(CombatSheetFigures{.lifeStealPercent = e.lifeStealPercent,
                                                       .manaLeechPercent = e.manaLeechPercent,
                                                       .healingReceivedPercent = e.healingReceivedPercent,
                                                       .stunResistancePercent = e.stunResistancePercent});
  });
  _bridge->on<sim::SkillTreeEvent>([this, mine](const sim::SkillTreeEvent& e) {
    if (!mine(e.actorId)) return;
    _skillTree->applyEvent(e);
    // A confirmed point is kept at once, not at the next autosave.
    if ((!e.learnedNodeId.empty() || e.reset) && _hooks.saveNow) _hooks.saveNow();
  });
  _bridge->on<sim::QuestMasterUtilityEvent>([this, mine](const sim::QuestMasterUtilityEvent& e) {
    // A refusal is told once, by the quest master's own banner.
    if (!mine(e.actorId) || e.kind != "respec" || !e.reason.empty()) return;
    const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(e.npcId);
    _skillTree->openReset(e.npcId, npc != nullptr ? std::string(npc->name) : std::string());
  });
  const auto viewRect = [this] {
    return hasLayout() ? engine::Rect::fromLTWH(0, 0, canvasSize().x, canvasSize().y) : engine::Rect{};
  };
  _characterPanelView = std::make_shared<CharacterPanelView>(*_characterPanel, viewRect);
  _hud->add(_characterPanelView);
}

bool GameWorldRoot::onCharacterPanelKey(const engine::KeyEvent& event) {
  if (_characterPanel == nullptr) return false;
  if (event.type == engine::KeyEventType::up) return false;
  if (_characterPanel->isOpen()) return _characterPanel->onKey(event.logicalKey, event.character);
  if (event.type != engine::KeyEventType::down || event.logicalKey != engine::LogicalKey::keyC) return false;
  if (textFieldFocused() || _npcs->panelOpen()) return false;
  // With the spellbook open C casts the book's spell: the sheet would open
  // behind the book and the cast would never happen.
  if (_spellbook != nullptr && _spellbook->isOpen()) return false;
  _characterPanel->open();
  return true;
}

}  // namespace quill::client
