/*
 * Turns what happens in the game into cue keys and hands them to the player function. Sounds with
 * a place go through cueAt, which drops, fades and pans them against the listener, while the
 * hero's own sounds and interface sounds go through ui at the default volume and pan. onSimEvents
 * reads one batch, gathers the distinct cues that concern the hero and plays them once the batch
 * is read; doors take the placed path instead. The player, listener and local actor test may each
 * be unset, so each is checked before it is called.
 */
#include "audio/game_sound_director.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

// Both views point at string literals, so a cue returned from the table stays valid after the
// lookup ends.
struct KindCue {
  std::string_view prefix;  // a kind equal to it, or beginning with it and "_"
  std::string_view cue;
};

// First match wins, top to bottom, as the effect table reads the kinds.
constexpr std::array<KindCue, 22> kKindCues = {{
    {"wand", "spell/wand"},
    {"arrow", "combat/arrow"},
    {"achilles_heel", "combat/arrow"},
    {"shuriken_throw", "combat/throw"},
    {"rock_throw", "combat/throw"},
    {"hmm", "spell/missile"},
    {"sd", "spell/missile"},
    {"hdm", "spell/missile"},
    {"gfb", "spell/fireball"},
    {"lightning", "spell/lightning"},
    {"chain", "spell/lightning"},
    {"exura", "spell/heal"},
    {"potion", "item/potion"},
    {"deny_death", "spell/heal"},
    {"ground_slam", "spell/ground_slam"},
    {"leap", "spell/leap"},
    {"death_wave", "spell/wave"},
    {"ice_wave", "spell/wave"},
    {"flash_wave", "spell/wave"},
    {"inferno_wave", "spell/wave"},
    {"hailstorm", "spell/hailstorm"},
    {"blood_aura", "spell/buff"},
}};

// The underscore test keeps short prefixes from catching longer words: "sd" matches "sd" and
// "sd_x", but not "sdx".
bool kindMatches(std::string_view kind, std::string_view prefix) {
  if (kind == prefix) return true;
  return kind.size() > prefix.size() && kind.substr(0, prefix.size()) == prefix && kind[prefix.size()] == '_';
}

bool finite(double v) {
  return std::isfinite(v);
}

}  // namespace

std::string_view remoteShotCue(std::string_view kind) {
  for (const KindCue& k : kKindCues) {
    if (kindMatches(kind, k.prefix)) return k.cue;
  }
  // A kind without a row still makes a sound, that of a plain cast.
  return "spell/cast";
}

std::string_view spellCastCue(std::int64_t spellId) {
  namespace ids = sim::spell_ids;
  // These ids are settled before the catalog is asked, because the switch on the spell's kind
  // below has no way to yield their cues.
  switch (spellId) {
    case ids::groundSlam:
      return "spell/ground_slam";
    case ids::leap:
      return "spell/leap";
    case ids::greatFireball:
      return "spell/fireball";
    case ids::hailstorm:
      return "spell/hailstorm";
    default:
      break;
  }
  const sim::SpellDef* def = sim::Spells::def(spellId);
  if (def == nullptr) return "spell/cast";
  switch (def->kind) {
    case sim::SpellKind::heal:
      return "spell/heal";
    case sim::SpellKind::attackChain:
      return "spell/lightning";
    case sim::SpellKind::attackArea:
      return "spell/wave";
    case sim::SpellKind::attackSingle:
      return "spell/missile";
    case sim::SpellKind::channel:
    case sim::SpellKind::eot:
      return def->needsTarget ? "spell/missile" : "spell/buff";
    case sim::SpellKind::buff:
      return "spell/buff";
  }
  return "spell/cast";
}

bool GameSoundDirector::isLocal(const std::string& actorId) const {
  // With no test handed in, only the literal id "local" counts as the hero.
  return _isLocal ? _isLocal(actorId) : actorId == "local";
}

void GameSoundDirector::play(SoundCue cue) {
  if (_player && !cue.key.empty()) _player(cue);
}

void GameSoundDirector::ui(std::string_view key) {
  play(SoundCue{.key = std::string(key)});
}

std::optional<SoundCue> GameSoundDirector::cueAt(std::string_view key, std::int64_t floorId, double tileX,
                                                 double tileY) const {
  if (key.empty() || !finite(tileX) || !finite(tileY)) return std::nullopt;
  const std::optional<SoundListener> ear = _listener ? _listener() : std::nullopt;
  // Without a hero to hear it, a sound of the world is not placed anywhere.
  if (!ear || ear->floorId != floorId) return std::nullopt;
  const double dx = tileX - ear->tileX;
  const double dy = tileY - ear->tileY;
  const double distance = std::hypot(dx, dy);
  // The negated comparison also drops a distance that is not a number, which an odd listener
  // position could produce; the check above covers only the sound's own tile.
  if (!(distance <= kHearingTiles)) return std::nullopt;
  // A sound 7 tiles straight to the right gives 1 - 7/14 = 0.5, so it plays at 0.25 + 0.75 * 0.5 =
  // 0.625 with pan 0.5. At exactly 14 tiles it is still heard, at 0.25.
  const double volume = std::clamp(1 - distance / kHearingTiles, 0.0, 1.0);
  return SoundCue{
      .key = std::string(key), .volume = 0.25 + 0.75 * volume, .pan = std::clamp(dx / kHearingTiles, -1.0, 1.0)};
}

void GameSoundDirector::playAt(std::string_view key, std::int64_t floorId, double tileX, double tileY) {
  if (auto cue = cueAt(key, floorId, tileX, tileY)) play(std::move(*cue));
}

void GameSoundDirector::remoteShot(std::string_view kind, std::int64_t floorId, double tileX, double tileY) {
  playAt(remoteShotCue(kind), floorId, tileX, tileY);
}

void GameSoundDirector::onSimEvents(const std::vector<sim::SimEvent>& events) {
  if (!_player || events.empty()) return;
  // Views suffice because each cue added is a literal or comes from spellCastCue, which returns
  // literals.
  std::vector<std::string_view> cues;
  bool doorHeard = false;
  const auto add = [&cues](std::string_view cue) {
    // The cap counts different cues, so repeats use no room, but a seventh different cue in the
    // batch is dropped.
    if (cues.size() < kMaxCuesPerBatch && std::find(cues.begin(), cues.end(), cue) == cues.end()) cues.push_back(cue);
  };
  for (const sim::SimEvent& event : events) {
    if (const auto* hit = event.as<sim::EntityDamagedEvent>()) {
      // Damage that names no source gives no cue, since it cannot be told to be the hero's.
      if (hit->sourceActorId && isLocal(*hit->sourceActorId)) add(hit->crit ? "combat/crit" : "combat/hit");
    } else if (const auto* hurt = event.as<sim::ActorDamagedEvent>()) {
      if (isLocal(hurt->actorId) && hurt->damageDealt > 0) add("combat/hurt");
    } else if (const auto* killed = event.as<sim::EntityKilledEvent>()) {
      if (isLocal(killed->actorId)) add("combat/kill");
    } else if (const auto* loot = event.as<sim::LootGrantedEvent>()) {
      if (isLocal(loot->actorId)) add(loot->gold > 0 ? "loot/gold" : "loot/item");
    } else if (const auto* cast = event.as<sim::SpellCastEvent>()) {
      if (!isLocal(cast->actorId)) continue;
      // A buff wearing off is the world's tick, not the player's cast.
      if (cast->accepted && !(!cast->buffKind.empty() && !cast->buffActive)) {
        add(spellCastCue(cast->spellId));
      } else if (!cast->accepted) {
        add("ui/refused");
      }
    } else if (const auto* door = event.as<sim::DoorToggledEvent>(); door != nullptr && !doorHeard) {
      // A door is heard from where it stands, whoever opened it.
      doorHeard = true;
      // Played at once rather than gathered, so the door comes before the batch's other cues and
      // does not count against their cap.
      playAt("world/door", door->floorId, static_cast<double>(door->tileX), static_cast<double>(door->tileY));
    }
  }
  for (const std::string_view cue : cues) ui(cue);
}

}  // namespace quill::client
