/*
 * Tests the sound pack itself more than the code: the fixture loads the real audio.json into the
 * shared catalog, and the tests judge what it holds. Some decode the files with libsndfile to find
 * silent, short or identical sounds; others ask the catalog and the effect library for what
 * floors, bosses, spells and monsters need. Paths start from the source directory, so the result
 * depends on QUILL_SOURCE_DIR or on where the tests run.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "audio/audio_catalog.h"
#include "audio/sfx_library.h"
#include "audio/sfx_sounds.h"

namespace quill::audio {
namespace {

// Without the variable, paths are relative to the working directory, which must then be the root
// of the source tree.
std::string sourceDir() {
  const char* dir = std::getenv("QUILL_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

class AudioPack : public ::testing::Test {
 protected:
  // Reloads the catalog before each test, so none depends on what an earlier one left behind. If
  // the file cannot be opened, the fatal assert makes googletest skip the test body.
  void SetUp() override {
    std::ifstream in(sourceDir() + "/assets/import/audio.json");
    ASSERT_TRUE(in) << "assets/import/audio.json";
    std::stringstream text;
    text << in.rdbuf();
    AudioCatalog::loadFromJsonString(text.str());
  }
};

// Path and open failures end the test, because the steps after them need a path and a handle. The
// later checks only record a failure, so the loop goes on to the remaining entries.
TEST_F(AudioPack, EveryEntryNamesAFileUnderThePackThatDecodesToSound) {
  std::size_t checked = 0;
  for (AudioCategory category : {AudioCategory::music, AudioCategory::sfx, AudioCategory::ambience}) {
    for (const AudioEntry* entry : AudioCatalog::entries(category)) {
      const auto path = AudioCatalog::resolveFile(sourceDir() + "/assets", entry->file);
      ASSERT_TRUE(path) << entry->id;
      SF_INFO info{};
      SNDFILE* file = sf_open(path->c_str(), SFM_READ, &info);
      ASSERT_NE(file, nullptr) << entry->id << ": " << sf_strerror(nullptr);
      // At most 48000 frames are read, one second at 48 kHz, so a sound that stays silent for that
      // long at its start fails. A frame holds one sample per channel: 30000 stereo frames need
      // 60000 floats.
      std::vector<float> samples(static_cast<std::size_t>(std::min<sf_count_t>(info.frames, 48000)) * info.channels);
      const sf_count_t read =
          sf_readf_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / info.channels));
      sf_close(file);
      float peak = 0;
      // The vector starts as zeros, so a short read cannot raise the peak.
      for (float v : samples) peak = std::max(peak, std::abs(v));
      EXPECT_GT(read, 0) << entry->id;
      EXPECT_GT(peak, 0.01F) << entry->id << " is silent";
      // The length uses the full frame count reported at open, not the part decoded above: at
      // 44100 Hz a track needs at least 2646000 frames.
      if (category == AudioCategory::music) {
        EXPECT_GE(static_cast<double>(info.frames) / info.samplerate, 60.0) << entry->id << " is shorter than a minute";
      }
      ++checked;
    }
  }
  // Keeps the test from passing on an empty or shrunken catalog, where the loops would check
  // little or nothing.
  EXPECT_GT(checked, 250U);
}

// Two keys on one sound is a sound the player can never tell apart: each
// effect, and each take of one, must decode to samples of its own.
TEST_F(AudioPack, NoTwoEffectsAreTheSameSound) {
  std::map<std::uint64_t, std::string> seen;
  for (const AudioEntry* entry : AudioCatalog::entries(AudioCategory::sfx)) {
    const auto path = AudioCatalog::resolveFile(sourceDir() + "/assets", entry->file);
    ASSERT_TRUE(path) << entry->id;
    SF_INFO info{};
    SNDFILE* file = sf_open(path->c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << entry->id;
    std::vector<float> block(static_cast<std::size_t>(4096 * info.channels));
    // Running hash over the decoded samples: each step mixes in one sample by xor and then
    // multiplies, so the order of samples matters. Channel count and sample rate are not mixed in.
    std::uint64_t hash = 1469598103934665603ULL;
    // Reads up to 4096 frames at a time until none are left. A short last block leaves old values
    // at the end of the buffer, so only read times channels values are hashed.
    for (sf_count_t read; (read = sf_readf_float(file, block.data(), 4096)) > 0;) {
      for (sf_count_t i = 0; i < read * info.channels; ++i) {
        // Rounds to 16-bit steps before hashing: 0.5 gives 16383.5, which lround takes to 16384,
        // and -1.0 gives -32767, which wraps to 32769 as an unsigned value.
        const auto sample = static_cast<std::uint16_t>(std::lround(block[static_cast<std::size_t>(i)] * 32767));
        hash = (hash ^ sample) * 1099511628211ULL;
      }
    }
    sf_close(file);
    // emplace leaves an existing key alone, so on a clash at points to the earlier effect and the
    // message can name both.
    const auto [at, fresh] = seen.emplace(hash, entry->id);
    EXPECT_TRUE(fresh) << entry->id << " sounds exactly like " << at->second;
  }
}

// Every floor of the pack, town, crypt or burrow, plays music and has an
// ambience bed: the catalog is the only place a floor's sound comes from.
TEST_F(AudioPack, EveryFloorOfThePackHasMusicAndAmbience) {
  std::ifstream in(sourceDir() + "/assets/import/dungeon_floors.json");
  ASSERT_TRUE(in);
  // Copies the list, as the parsed document is a temporary that dies with this statement. A
  // missing floors key throws and fails the test.
  const auto floors = nlohmann::json::parse(in).at("floors");
  ASSERT_FALSE(floors.empty());
  for (const auto& floor : floors) {
    const std::int64_t id = floor.at("id").get<std::int64_t>();
    EXPECT_FALSE(AudioCatalog::musicPoolFor({.floorId = id}).empty()) << "no music on floor " << id;
    EXPECT_TRUE(AudioCatalog::ambienceFor(id, std::nullopt, false, std::nullopt)) << "no ambience on floor " << id;
  }
  // A repeated id would silently give the earlier entry the later one's content.
  EXPECT_TRUE(AudioCatalog::duplicateIds().empty());
}

// Gathers keys from a fixed list, the step surfaces, the spell table and the monster families,
// then asks the library for each. A new key has to be added to the fixed list by hand, while a new
// spell in SfxSounds::spells() is covered without a change here.
TEST_F(AudioPack, EverySoundTheGameAsksForHasTakesAfterItsFallbacks) {
  SfxLibrary library = SfxLibrary::fromCatalog(std::make_shared<AudioRandom>(1));
  std::vector<std::string> keys = {"ui/click",
                                   "ui/error",
                                   "ui/tab_switch",
                                   "ui/slider_tick",
                                   "ui/toggle_on",
                                   "ui/toggle_off",
                                   "ui/open_bag",
                                   "ui/open_book",
                                   "ui/open_map",
                                   "ui/open_shop",
                                   "ui/open_forge",
                                   "ui/open_scroll",
                                   "ui/open_chest",
                                   "ui/open_panel",
                                   "ui/close_bag",
                                   "ui/close_book",
                                   "ui/close_panel",
                                   "combat/block",
                                   "combat/bow_shot",
                                   "combat/hit_player_soft",
                                   "combat/hit_armor",
                                   "combat/hit_bone",
                                   "combat/hit_flesh",
                                   "combat/hit_shell",
                                   "combat/hit_slime",
                                   "combat/hit_stone",
                                   "combat/wand_bolt_hit",
                                   "combat/swing_axe",
                                   "combat/swing_blunt",
                                   "combat/swing_dagger",
                                   "combat/swing_heavy",
                                   "combat/swing_sword",
                                   "spell/cone_wave",
                                   "spell/physical_cast",
                                   "spell/leap",
                                   "spell/female_leaping",
                                   "spell/magic_shield_absorb",
                                   "spell/out_of_mana",
                                   "status/stun",
                                   "status/freeze_slow",
                                   "status/burn_tick",
                                   "status/bleed_tick",
                                   "status/poison_tick",
                                   "monster/generic_aggro",
                                   "monster/insect_squeak",
                                   "monster/boss_intro",
                                   "player/death",
                                   "player/revive",
                                   "player/xp_tick",
                                   "player/low_health",
                                   "player/level_up",
                                   "item/equip_weapon",
                                   "item/equip_armor",
                                   "item/potion_drink",
                                   "loot/coins",
                                   "loot/pickup",
                                   "loot/drop",
                                   "loot/drop_rare",
                                   "quest/accept",
                                   "quest/progress",
                                   "quest/ready",
                                   "quest/complete",
                                   "quest/unlock",
                                   "forge/enhance_success",
                                   "forge/enhance_fail",
                                   "forge/holy_rite",
                                   "forge/shard_apply",
                                   "forge/salvage",
                                   "forge/recipe_learned",
                                   "shop/buy",
                                   "shop/sell",
                                   "social/chat_whisper",
                                   "social/party_invite",
                                   "social/player_joined",
                                   "social/trade_complete",
                                   "social/trade_request",
                                   "world/altar_offer",
                                   "world/door_open",
                                   "world/door_close",
                                   "world/stairs_up",
                                   "world/stairs_down",
                                   "world/teleport_stone_discover",
                                   "world/teleport_stone_warp",
                                   "world/thunder",
                                   "arena/start",
                                   "arena/victory",
                                   "arena/defeat",
                                   "instance/complete",
                                   "instance/boss_killed"};
  for (const char* surface : {"stone", "crunchy", "forest", "grass", "wood", "sand", "snow", "ice", "water"}) {
    keys.push_back(std::string("step/") + surface);
  }
  for (const auto& [id, sound] : SfxSounds::spells()) {
    if (sound.cast) keys.push_back(*sound.cast);
    if (sound.impact) keys.push_back(*sound.impact);
  }
  // The names go through familyFor, so that mapping is tested together with the pack: seven names
  // with three actions give 21 keys.
  for (const char* name : {"Frost Wolf", "Cave Beetle", "Skeleton", "Bog Hag", "Farmer", "Green Slime", "Ashen Imp"}) {
    for (const char* action : {"_aggro", "_hurt", "_death"}) {
      keys.push_back("monster/" + SfxSounds::familyFor(std::string(name)) + action);
    }
  }
  // The check is not fatal, so one run names every key that has no take.
  for (const std::string& key : keys) EXPECT_TRUE(library.pick(key)) << key;
}

TEST_F(AudioPack, TheTitleEachLandADungeonABossAndTheNightReignHaveMusic) {
  EXPECT_NE(AudioCatalog::musicFor(), nullptr);
  for (std::int64_t floor : {100, 200, 300, 400, -101, -301}) {
    EXPECT_FALSE(AudioCatalog::musicPoolFor({.floorId = floor}).empty()) << floor;
    EXPECT_TRUE(AudioCatalog::ambienceFor(floor, std::nullopt, false, std::nullopt)) << floor;
  }
  EXPECT_FALSE(AudioCatalog::musicPoolFor({.floorId = -1001, .instance = true}).empty());
  EXPECT_FALSE(AudioCatalog::musicPoolFor({.bossId = 1, .floorId = 100}).empty());
  // Floor 100 has music of its own, so this shows that the pool came from a boss context and did
  // not fall back to the floor.
  EXPECT_TRUE(AudioCatalog::isBossTrack(*AudioCatalog::musicPoolFor({.bossId = 1, .floorId = 100}).front()));
  // These two are looked up by id, not by context, so renaming either in the catalog breaks the
  // check.
  EXPECT_NE(AudioCatalog::music("night_reign"), nullptr);
  EXPECT_NE(AudioCatalog::music("night_reign_final"), nullptr);
}

}  // namespace
}  // namespace quill::audio
