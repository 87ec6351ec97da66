/*
 * Checks the small client services that settings and sounds rest on: preferences in an INI file
 * and secure storage in memory, the two notifiers, and the sound helper. Stored values are written
 * through one object and read back, while notifier and sound tests collect callbacks in local
 * variables and compare what was heard, and in which order.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "client/core/game_sfx.h"
#include "client/core/notifier.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"

namespace quill::client {
namespace {

TEST(QSettingsPreferences, RoundTripsEveryKindThroughTheIniFile) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("prefs.ini").toStdString();
  {
    // The inner scope destroys this object, so the values checked below come from the file through
    // a second one.
    QSettingsPreferences p(path);
    p.setInt("ui_view_zoom_v1", 85);
    p.setBool("ui_show_fps_v2", true);
    p.setString("ui_language_v1", "de");
    // The quotes and commas in this JSON have a meaning of their own in an INI file and must
    // survive escaping.
    p.setString("ui_hud_layout_v1", R"({"walk_portrait":[1.5,-2.0]})");
    p.setStringList("ui_loot_filter_excluded_wand_elements_v1", {"fire", "ice"});
    // Lists of one and of zero items are the delicate cases: in INI text a single item looks like
    // a plain string.
    p.setStringList("one", {"fire"});
    p.setStringList("none", {});
    p.setString("gone", "x");
    p.remove("gone");
    p.sync();
  }
  QSettingsPreferences p(path);
  EXPECT_EQ(p.getInt("ui_view_zoom_v1"), 85);
  EXPECT_EQ(p.getBool("ui_show_fps_v2"), true);
  EXPECT_EQ(p.getString("ui_language_v1"), "de");
  EXPECT_EQ(p.getString("ui_hud_layout_v1"), R"({"walk_portrait":[1.5,-2.0]})");
  EXPECT_EQ(p.getStringList("ui_loot_filter_excluded_wand_elements_v1"), (std::vector<std::string>{"fire", "ice"}));
  EXPECT_EQ(p.getStringList("one"), (std::vector<std::string>{"fire"}));
  EXPECT_EQ(p.getStringList("none"), (std::vector<std::string>{}));
  EXPECT_FALSE(p.containsKey("gone"));
  // INI keeps no kinds: a text that is not a whole number is no integer, and only true/false are booleans.
  EXPECT_EQ(p.getInt("ui_language_v1"), std::nullopt);
  EXPECT_EQ(p.getBool("ui_view_zoom_v1"), std::nullopt);
  EXPECT_EQ(p.getInt("missing"), std::nullopt);
}

TEST(MemorySecureStorage, ReadsWritesAndRemoves) {
  MemorySecureStorage store;
  // Starts with a value so that finding nullopt below proves the callback ran, and did so before
  // read returned. A missing key is an empty result, not an error.
  std::optional<std::string> value = "unset";
  store.read("account_token_v2", [&](auto v, auto error) {
    EXPECT_FALSE(error);
    value = v;
  });
  EXPECT_EQ(value, std::nullopt);
  store.write("account_token_v2", "abc", [](auto error) { EXPECT_FALSE(error); });
  store.read("account_token_v2", [&](auto v, auto) { value = v; });
  EXPECT_EQ(value, "abc");
  store.remove("account_token_v2", [](auto error) { EXPECT_FALSE(error); });
  EXPECT_TRUE(store.values().empty());
}

TEST(Notifier, RemovedListenersAreNotCalledAndSubscriptionsEnd) {
  Notifier n;
  int a = 0;
  int b = 0;
  Notifier::ListenerId idB = 0;
  // The first listener removes the second in the middle of a round, and the second must be skipped
  // in that same round. Later rounds remove the same id again, which has to be harmless.
  n.addListener([&] {
    ++a;
    n.removeListener(idB);
  });
  idB = n.addListener([&] { ++b; });
  n.notifyListeners();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  {
    // The subscription is heard once and ends with its scope, so the last round leaves b at 1.
    Subscription s(n, [&] { ++b; });
    n.notifyListeners();
  }
  n.notifyListeners();
  EXPECT_EQ(b, 1);
  EXPECT_EQ(n.listenerCount(), 1u);
}

TEST(CoalescingNotifier, ATaskOutlivingTheNotifierDoesNothing) {
  std::vector<std::function<void()>> tasks;
  int heard = 0;
  {
    // Tasks are kept instead of run, which lets the test run one after the notifier is gone. Two
    // notify calls before that share one task.
    CoalescingNotifier n([&](std::function<void()> t) { tasks.push_back(std::move(t)); });
    n.addListener([&] { ++heard; });
    n.notify();
    n.notify();
    EXPECT_EQ(tasks.size(), 1u);
  }
  tasks[0]();
  EXPECT_EQ(heard, 0);
}

TEST(GameSfx, ClickPlaysUnlessTheActionPlayedASound) {
  std::vector<std::string> played;
  GameSfx::setPlayer([&](std::string_view key) { played.emplace_back(key); });
  GameSfx::withClick([] {})();
  // The click can only be decided after the action has run: the coins sound replaces it. An action
  // that throws still gets its click, and the exception reaches the caller.
  GameSfx::withClick([] { GameSfx::ui("ui/coins"); })();
  EXPECT_THROW(GameSfx::withClick([] { throw std::runtime_error("x"); })(), std::runtime_error);
  bool set = false;
  GameSfx::withToggle([&](bool v) { set = v; })(true);
  EXPECT_TRUE(set);
  EXPECT_EQ(played, (std::vector<std::string>{"ui/click", "ui/coins", "ui/click", "ui/toggle_on"}));
  // Wrapping no action gives an empty function, so callers can still test whether there is
  // anything to call.
  EXPECT_FALSE(GameSfx::withClick(nullptr));
  // A slider's ticks on the steady clock: one more within 70 milliseconds of
  // the last is silent, the next after them plays.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  played.clear();
  GameSfx::sliderTick();
  GameSfx::sliderTick();
  EXPECT_EQ(played.size(), 1u) << "the second tick came at once";
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  GameSfx::sliderTick();
  EXPECT_EQ(played, (std::vector<std::string>{"ui/slider_tick", "ui/slider_tick"}));
  // The player refers to the local list, so it must be removed before that list goes away.
  GameSfx::setPlayer(nullptr);
}

}  // namespace
}  // namespace quill::client
