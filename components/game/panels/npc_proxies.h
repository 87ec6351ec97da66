#pragma once
// The world root's side of the NPCs: one proxy per catalog NPC, made once in
// a fixed order and shown only on its own floor (and in its season); talking
// to one asks the world, and the world's acceptance opens the NPC's dialogue,
// whose service answer opens the matching screen. The dialogue's story,
// quest-master and waygate answers go to the world as intents.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/creatures/creature.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/panel_screen.h"
#include "components/game/panels/shop_panel.h"
#include "sim/core/ordered_map.h"
#include "sim/protocol/sim_message.h"

namespace quill::engine {
struct KeyEvent;
}

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
struct NpcCatalogEntry;
struct NpcInteractAcceptedEvent;
struct NpcSnapshotEvent;
}  // namespace quill::sim

namespace quill::client {

class GameWorldSimBridge;
struct GameHudState;

// The screens an NPC's service opens.
enum class NpcScreen {
  shop,
  questBoard,
  salvage,
  arena,
  marketplace,
  holyForge,
  occultist,
  shipVoyage,
  exchange,
};

struct NpcScreenRequest {
  NpcScreen screen = NpcScreen::shop;
  std::string npcId;
  // The NPC's name where the screen is titled with it.
  std::string title;
  // The shop's land (the land of the NPC's floor).
  std::optional<std::string> landId;
  // The quest board's activity cooldown, the arena's cooldown.
  double cooldownSeconds = 0;
  // The quest board's pane: empty for its first, "quests" for the quest list.
  std::string pane;
  bool operator==(const NpcScreenRequest&) const = default;
};

// The screen an accepted interaction opens; none for a capability that opens
// nothing (a storyteller, a name the client does not know).
[[nodiscard]] std::optional<NpcScreenRequest> npcScreenFor(const sim::NpcInteractAcceptedEvent& accepted,
                                                           const sim::HeadlessDungeonState* world);
[[nodiscard]] std::string npcScreenName(NpcScreen screen);

// One NPC as the client shows it.
struct NpcProxy {
  const sim::NpcCatalogEntry* entry = nullptr;
  std::int64_t netId = 0;
};

class CityNpcProxies {
 public:
  // The catalog in mount order: merchants, quest givers, salvage machines,
  // holy forges, occultists, the arena master, the auctioneer, ship
  // captains, material then rune exchanges, storytellers.
  [[nodiscard]] static std::vector<const sim::NpcCatalogEntry*> mountOrder();
  // Whether a catalog NPC stands on the floor: its own floor, not hidden and
  // in season (`eventActive` answers the seasonal events; none: none runs).
  [[nodiscard]] static bool shownOn(const sim::NpcCatalogEntry& entry, std::int64_t floorId,
                                    const std::function<bool(const std::string& eventId)>& eventActive);

  // Makes the proxies once; true when this call made them. A later mount of
  // an id replaces the earlier one (the catalog may name an NPC twice).
  bool ensure();
  [[nodiscard]] std::size_t size() const { return _proxies.size(); }
  [[nodiscard]] std::int64_t mounts() const { return _mounts; }
  [[nodiscard]] const NpcProxy* byId(const std::string& npcId) const { return _proxies.get(npcId); }
  // The creatures of the NPCs shown on the floor, where the world stands
  // them (the catalog's tile when the world has no record of one).
  [[nodiscard]] std::vector<CreatureSnapshot> shownSnapshots(std::int64_t floorId,
                                                             const sim::HeadlessDungeonState& world);

  // The creature of an NPC shown on the floor, where the snapshot has it now
  // (a step glides there at the snapshot's speed); none for an NPC not shown.
  [[nodiscard]] std::optional<CreatureSnapshot> followed(const sim::NpcSnapshotEvent& e, std::int64_t floorId,
                                                         const sim::HeadlessDungeonState& world);

  // Tests look inside through these.
  [[nodiscard]] const NpcProxy* byNetId(std::int64_t netId) const;

 private:
  sim::OrderedMap<std::string, NpcProxy> _proxies;
  std::int64_t _mounts = 0;
};

// The NPCs' wiring in the world root: the proxies, the talk, the dialogue,
// the merchant's counter, and the keys and closing rules of both panels.
class NpcInteraction {
 public:
  struct Ports {
    // The world the client shows (the local one, or the copy of a server's).
    std::function<sim::HeadlessDungeonState&()> world;
    std::function<const sim::HeadlessActor*()> hero;
    // The id this client submits under ("local" in solo play).
    std::function<std::string()> actorId;
    // False while the intents have nowhere to go (a link that is down):
    // the dialogue's answers are then dropped.
    std::function<bool()> canSubmit;
    std::function<void(const sim::SimIntent&)> submit;
    // True when the world runs in this client (its answers come during a send).
    std::function<bool()> worldIsLocal;
  };

  NpcInteraction(GameWorldSimBridge& bridge, GameHudState& hud, Ports ports);
  NpcInteraction(const NpcInteraction&) = delete;
  NpcInteraction& operator=(const NpcInteraction&) = delete;

  [[nodiscard]] CityNpcProxies& proxies() { return _proxies; }
  [[nodiscard]] NpcDialogueState& dialogue() { return _dialogue; }
  [[nodiscard]] ShopPanelState& shop() { return _shop; }

  // Makes the proxies when needed and gives the creatures of the floor's
  // NPCs; their tiles are claimed in the bridge's occupancy, so the hero's
  // routes plan around them before the world has said where they stand.
  [[nodiscard]] std::vector<CreatureSnapshot> syncCityNpcs(std::int64_t floorId);
  // The figure of an NPC the world moved, for the floor shown; none when it
  // is not shown there.
  [[nodiscard]] std::optional<CreatureSnapshot> followNpc(const sim::NpcSnapshotEvent& e, std::int64_t floorId);
  // Asks the world to talk to the NPC; false when nothing could be sent.
  bool talkTo(const std::string& npcId);
  // The world accepted a talk of this client's player.
  void onInteractAccepted(const sim::NpcInteractAcceptedEvent& accepted);

  // A screen drawn in the panel's frame (the quest board, the stash, the
  // marketplace); the default opener opens it for the requests it takes.
  // The screen outlives this wiring's use of it.
  void attachScreen(PanelScreen& screen) { _screens.push_back(&screen); }
  // A screen that a window of its own shows in place of the panel: its
  // requests go to `open` instead of the attached screens.
  void redirectScreen(NpcScreen screen, std::function<void(const NpcScreenRequest&)> open) {
    _redirects[static_cast<std::size_t>(screen)] = std::move(open);
  }
  // Whether the hero stands within talking range of the NPC, on its floor.
  [[nodiscard]] bool heroNear(const std::string& npcId) const;
  // Shows an attached screen as the open panel, closing any other.
  void showScreen(PanelScreen& screen, const std::string& npcId = {});
  [[nodiscard]] PanelScreen* openPanelScreen() const;
  // Opens the screen a request names, as an accepted talk does.
  void openScreen(const NpcScreenRequest& request);

  // While a panel is open it takes the digits (its answers), the page keys,
  // Tab (buy or sell) and Escape; other keys pass.
  bool onKey(const engine::KeyEvent& event);
  // Picks the answer shown at `indexOnPage` of the current page, as its digit
  // key would; false when the page shows no such answer.
  bool chooseOnPage(std::size_t indexOnPage);
  // Closes the panels when the hero left the NPC's reach or floor.
  void update();
  // Closes every panel of the NPCs (the game screen's Escape and panel keys).
  void closePanels() { closeAll(); }

  // An open screen takes a typed amount (a price, a count).
  [[nodiscard]] bool typing() const;
  [[nodiscard]] bool panelOpen() const { return _dialogue.isOpen() || _shop.isOpen() || openPanelScreen() != nullptr; }
  [[nodiscard]] std::size_t page() const { return _page; }
  static constexpr std::size_t kOptionsPerPage = 9;
  // The title, text and this page's answers of the open panel.
  using PanelModel = PanelScreenModel;
  [[nodiscard]] std::optional<PanelModel> panel() const;

  // Tests look inside through these.
  [[nodiscard]] const std::optional<NpcScreenRequest>& lastScreen() const { return _lastScreen; }

 private:
  void wire(GameWorldSimBridge& bridge);
  void closeAll();
  bool submitting() const;

  GameWorldSimBridge& _bridge;
  GameHudState& _hud;
  Ports _ports;
  CityNpcProxies _proxies;
  NpcDialogueState _dialogue;
  ShopPanelState _shop;
  std::function<void(const NpcScreenRequest&)> _opener;
  std::vector<PanelScreen*> _screens;
  std::array<std::function<void(const NpcScreenRequest&)>, 9> _redirects{};
  std::optional<NpcScreenRequest> _lastScreen;
  // The NPC whose panel is open.
  std::string _panelNpc;
  std::size_t _page = 0;
  std::int64_t _nextRequest = 1;
};

}  // namespace quill::client
