#pragma once
// What lies on the ground of the shown floor and the map questions asked
// of its tiles. One item is shown per tile; network items are indexed by
// their loot key, so two on a tile keep the first as the tile's item and
// promote the next when it goes. An item's light is in the darkness
// compositor exactly while the item is on the shown floor: parking a
// floor's ground takes its lights out, restoring puts them back, so lights
// of one floor never shine on another.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/map/ground_loot_tile_index.h"
#include "components/game/map/map_layer.h"
#include "engine/components/core/component.h"

namespace quill::sim {
struct CachedFloorMap;
class SimIntent;
}  // namespace quill::sim

namespace quill::client {

class ClientDynamicCollisionIndex;
class GameMap;
class Sfx;
struct LightEffect;

// An item component lying on the ground: its class, where it lies, and the
// light it may give.
struct GroundItem {
  std::int64_t classId = 0;
  engine::Vector2 position;
  bool onTheGround = false;
  bool chest = false;
  std::shared_ptr<LightEffect> light;
};

class WorldManager final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 0;
  static constexpr std::int32_t kNonPvpGid = 6110;

  struct Sources {
    // The floor shown now and its map (none while nothing is shown).
    std::function<std::optional<std::int64_t>()> viewedFloorId;
    std::function<const sim::CachedFloorMap*(std::int64_t floorId)> mapFor;
  };

  WorldManager(std::weak_ptr<Sfx> sfx, Sources sources);
  ~WorldManager() override;

  // -- ground items of the shown floor
  void putItemOnGround(const std::shared_ptr<GroundItem>& item, engine::Vector2 position);
  void putNetworkItemOnGround(const std::string& netId, const std::shared_ptr<GroundItem>& item,
                              engine::Vector2 position);
  bool removeNetworkItemFromGround(const std::string& netId);
  [[nodiscard]] std::shared_ptr<GroundItem> getItem(std::int32_t x, std::int32_t y) const;
  void clearGroundItems();
  // Clears, then builds the ground items from the shown floor's items
  // layer: a catalog item lies there as an item on the ground, a chest
  // stands on its tile as an obstacle. Map fixtures (stairs, doors, signs,
  // the stash, altars, decor) and ids the catalog does not know are left.
  void reloadItemsFromMap();
  [[nodiscard]] const GroundLootTileIndex<std::shared_ptr<GroundItem>>& groundLootIndex() const { return _index; }

  // Lets the item on the tapped tile (a world position in pixels) answer the
  // tap: a chest asks the world to open it for the local actor. False when
  // nothing there answers (or no intent can be sent).
  bool onTap(engine::Vector2 worldPoint);

  // -- map queries of the shown floor
  [[nodiscard]] const sim::TileMatrix* getOverlayMapLayer() const;
  [[nodiscard]] const sim::TileMatrix* getItemsMapLayer() const;
  [[nodiscard]] std::int32_t doorGidAt(std::int32_t x, std::int32_t y) const;
  [[nodiscard]] std::int32_t stashGidAt(std::int32_t x, std::int32_t y) const;
  [[nodiscard]] std::int32_t summonAltairGidAt(std::int32_t x, std::int32_t y) const;
  [[nodiscard]] std::int32_t offerAltairGidAt(std::int32_t x, std::int32_t y) const;
  [[nodiscard]] bool isNonPvpTile(std::int32_t x, std::int32_t y) const;
  // Another actor claims the tile; claims of this client's own actors and
  // the asking actor's start tile never count.
  [[nodiscard]] bool isDynamicTileBlocked(std::int32_t x, std::int32_t y, std::int32_t startX,
                                          std::int32_t startY) const;

  // -- the floor binding and the hooks the bridge sets
  // The game map whose items layer the ground items live in; none draws
  // the floor without tile art, and then the layers are left as they are.
  GameMap* gameMap = nullptr;
  // The floor the creature manager is bound to while a floor is simulated
  // off view; the viewed floor otherwise.
  std::optional<std::int64_t> boundFloorId;
  const ClientDynamicCollisionIndex* dynamicCollisionIndex = nullptr;
  std::function<std::optional<std::string>()> localActorId;
  std::function<std::vector<std::string>()> localActorIds;

  // -- the hooks the world root leaves here for the components that hold
  // the world manager
  // Submits an intent of this client to the world that runs it (the local
  // world or the server); unset, no component sends intents.
  std::function<void(const sim::SimIntent&)> intentHook;
  // A tapped chest of the map: where its screen opens. None: the chest is
  // emptied into the bag at once.
  std::function<void(std::int32_t x, std::int32_t y)> chestTapped;
  // Whether input to the world is held back now (a floor change in flight).
  std::function<bool()> simInputBlocked;

  // Tests look inside through these.
  [[nodiscard]] std::size_t groundItemCount() const { return _groundItems.size(); }

 private:
  [[nodiscard]] const sim::CachedFloorMap* shownMap() const;
  void detachFromGround(GroundItem& item);
  void showOnGround(GroundItem& item);
  void clearMapEntry(GroundItem& item);
  void writeMapEntry(const GroundItem& item, engine::Vector2 position);
  [[nodiscard]] std::int32_t pairGidAt(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) const;

  std::weak_ptr<Sfx> _sfx;
  Sources _sources;
  std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<GroundItem>> _groundItems;
  GroundLootTileIndex<std::shared_ptr<GroundItem>> _index;
};

}  // namespace quill::client
