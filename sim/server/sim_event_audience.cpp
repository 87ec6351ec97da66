#include "sim/server/sim_event_audience.h"

#include <algorithm>
#include <array>

#include "sim/protocol/codec.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim {
namespace {

// A swing that landed nothing is told to its attacker alone: the others saw nothing happen.
constexpr std::array<std::string_view, 25> kOrigin = {
    "heartbeat_ack",
    "chat_rejected",
    "admin_command_applied",
    "activity_cooldown_cleared",
    "debug_progression_applied",
    "marketplace_snapshot",
    "marketplace_rejected",
    "trade_error",
    "stash_updated",
    "stash_error",
    "shop_sell",
    "shop_purchase",
    "shop_purchase_rejected",
    "party_action_rejected",
    "activity_summon_rejected",
    "arena_start_rejected",
    "arena_cooldown_cleared",
    "npc_interact_accepted",
    "npc_interact_rejected",
    "quest_accepted",
    "quest_reward",
    "quest_turn_in_rejected",
    "quest_cancelled",
    "friend_teleport_request_sent",
    "attack_missed",
};

constexpr std::array<std::string_view, 17> kAll = {
    "actor_joined",
    "actor_left",
    "entity_snapshot",
    "land_weather",
    "day_night_clock",
    "world_drain_notice",
    "party_updated",
    "arena_match_started",
    "night_reign_status",
    "night_reign_markers",
    "instance_opened",
    "instance_closed",
    "instance_capacity_changed",
    "instance_completed",
    "instance_boss_killed",
    "reputation_changed",
    "instance_boss_fight_started",
};

// A refused move tells its mover where it stands; the others never saw the
// move, so nothing changed for them.
// What a player keeps in a chest of its own is its own business. A match's
// end is each player's own, and comes with a step, which no player asked for.
constexpr std::array<std::string_view, 39> kActor = {
    "combat_state",
    "trade_invite_received",
    "trade_opened",
    "trade_updated",
    "trade_completed",
    "trade_cancelled",
    "player_inspected",
    "party_invite_received",
    "party_invite_declined",
    "activity_summon_offered",
    "activity_summon_accepted",
    "activity_summon_declined",
    "arena_timer",
    "arena_victory",
    "arena_defeat",
    "friend_teleport_requested",
    "hotbar_updated",
    "appearance_updated",
    "experience_granted",
    "loot_granted",
    "equipment_changed",
    "skill_tree_sync",
    "move_rejected",
    "map_chest_contents",
    // The NPCs of a floor fill the view of the one player who came to it.
    "npc_snapshot",
    // A player's own run of the night reign, its quests, its story and its
    // dungeon's clock and rewards are its own: the players near it have no use
    // for them, and a friend teleport's outcome is the traveller's to read.
    "night_reign_enlistment",
    "night_reign_run",
    "night_reign_wave_incoming",
    "night_reign_result",
    "quest_progress",
    "quest_unlocked",
    "activity_unlocked",
    "quest_master_utility",
    "story_flags",
    "dungeon_timer",
    "dungeon_reward_granted",
    "friend_teleport",
    "friend_teleport_declined",
    "friend_teleport_rejected",
};

// The statuses a client shows of its own hero alone: sent to every player
// near as well, each was read and dropped by all of them.
constexpr std::array<std::string_view, 7> kOwnStatuses = {
    "combat_status",     "fight_status",      "stun_protection",         "momentum_status",
    "rite_stack_status", "final_trap_status", "unique_passive_cooldown",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view tag) {
  return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

SimEventAudience simEventAudienceForTag(std::string_view tag) noexcept {
  if (contains(kOrigin, tag)) return SimEventAudience::origin;
  if (contains(kAll, tag)) return SimEventAudience::all;
  if (contains(kActor, tag)) return SimEventAudience::actor;
  if (tag == "chat") return SimEventAudience::others;
  // What the world does in the open (moves, travel, doors, hits) is seen by
  // every player of the shard, the actor itself included.
  return SimEventAudience::all;
}

bool simEventAudienceIsListed(std::string_view tag) noexcept {
  return contains(kOrigin, tag) || contains(kAll, tag) || contains(kActor, tag) || tag == "chat";
}

const SimEventRoute& simEventRoute(EventKind kind) noexcept {
  static const std::array<SimEventRoute, kEventKindCount> routes = [] {
    std::array<SimEventRoute, kEventKindCount> t{};
    for (std::size_t k = 0; k < kEventKindCount; ++k) {
      const std::string_view tag = kEventTags[k];
      SimEventRoute& r = t[k];
      r.audience = simEventAudienceForTag(tag);
      r.listed = simEventAudienceIsListed(tag);
      r.subjectKey = "actorId";
      r.ownStatus = contains(kOwnStatuses, tag);
      if (tag == "trade_invite_received" || tag == "activity_summon_offered" || tag == "party_invite_received" ||
          tag == "friend_teleport_requested") {
        r.subjectKey = "toActorId";
      } else if (tag == "activity_summon_declined") {
        r.subjectKey = "hostActorId";
      } else if (tag == "party_invite_declined") {
        r.subjectKey = "fromActorId";
      }
    }
    return t;
  }();
  return routes[static_cast<std::size_t>(kind)];
}

SimEventAudience simEventAudience(const SimEvent& event) {
  return simEventRoute(event.kind()).audience;
}

std::string simEventSubjectActorId(const SimEvent& event) {
  if (const auto* chat = event.as<ChatEvent>()) return chat->actorId;
  // Read from the record as its written form holds it, so every family's key
  // names stay in one place: its schema.
  return simEventTextAt(event, simEventRoute(event.kind()).subjectKey).value_or(std::string());
}

}  // namespace quill::sim
