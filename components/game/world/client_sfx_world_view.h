#pragma once
// What the sound side hears the shown world through: the hero's ear and
// state, where other players and monsters stand, and the tiles underfoot.
#include <unordered_map>

#include "audio/game_audio.h"

namespace quill::client {

class GameWorldRoot;

class ClientSfxWorldView final : public audio::GameAudioWorld {
 public:
  explicit ClientSfxWorldView(GameWorldRoot& root) : _root(root) {}

  [[nodiscard]] std::string localActorId() const override;
  [[nodiscard]] bool isLocalActor(const std::string& actorId) const override;
  [[nodiscard]] std::optional<audio::SfxPos> listener() const override;
  [[nodiscard]] std::optional<audio::SfxPos> actorPos(const std::string& actorId) const override;
  [[nodiscard]] std::optional<std::string> entityName(std::int64_t entityId) const override;
  [[nodiscard]] std::optional<audio::SfxPos> entityPos(std::int64_t entityId) const override;
  [[nodiscard]] bool isFemale(const std::string& actorId) const override;
  [[nodiscard]] std::optional<std::pair<std::int32_t, std::int32_t>> tileGidsAt(std::int64_t floorId, std::int64_t x,
                                                                                std::int64_t y) const override;
  [[nodiscard]] std::optional<std::int64_t> shownFloor() const override;
  [[nodiscard]] std::optional<std::string> eventTrack() const override;
  [[nodiscard]] audio::HeroAudioState hero() const override;

 private:
  struct Seen {
    audio::SfxPos at;
    std::optional<std::string> name;
  };
  [[nodiscard]] const Seen* seen(std::int64_t entityId) const;

  GameWorldRoot& _root;
  // Where each monster was last seen: its death is heard where it fell even
  // when the batch that kills it has already taken it from the view.
  mutable std::unordered_map<std::int64_t, Seen> _seen;
};

}  // namespace quill::client
