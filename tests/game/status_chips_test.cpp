/*
 * Checks the status chips of the game HUD from the bottom up: the texts a single status produces,
 * the trackers that hold statuses between events, the view that draws them, and the whole world
 * root with its tooltips and size setting. Events go in through a bridge whose handlers feed the
 * HUD state, time passes through update or tick calls, and the view then reports the texts and
 * boxes of its latest render. A test that drives the HUD this way has to apply, then update, then
 * render before it reads those. Kept glyph pictures are compared as real Qt images, while the
 * other drawing tests read back a recording canvas.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/status_chips.h"
#include "components/game/hud/status_glyphs.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/item_catalog.h"
#include "sim/combat/unique_procs.h"
#include "sim/items/inventory_grant.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using sim::RiteStack;
using sim::RiteStackStatusEvent;
using sim::UniquePassiveCooldown;
using sim::UniquePassiveCooldownEvent;

// Positional shorthand for the table below. What the numbers mean depends on the rite: tempering
// uses stacks, max and value, vengeance only value, and ward puts its full capacity in max with
// what is left of it in value.
RiteStackStatus status(RiteStack rite, std::int64_t stacks, std::int64_t max, double value, double seconds) {
  return RiteStackStatus{.rite = rite, .stacks = stacks, .maxStacks = max, .value = value, .remainingSeconds = seconds};
}

// Pins the short chip text and the long tooltip of the same status together, because the two round
// differently: 1234.5 is "1.2k" on the chip but 1235 in the tooltip.
TEST(RiteStackStatus, ChipsAndTooltipsSayWhatEachRiteHolds) {
  struct Case {
    RiteStackStatus s;
    std::string chip;
    std::string tooltip;
  };
  // Seconds round up, so 7.2 reads 8s and 4.01 reads 5s, and a status never claims less time than
  // it has. Percentages drop a zero decimal: 4.5 gives "+4.5%" but 6 gives "+6%". 999.6 becomes
  // "1000" rather than "1.0k", so the shortening is chosen by the unrounded value. The hit
  // counters such as block and kindle leave their time out of the tooltip, whereas the void mark
  // prints it.
  const std::vector<Case> cases = {
      {status(RiteStack::tempering, 3, 5, 4.5, 7.2), "x3 +4.5%",
       "Tempering: 3/5 stacks, +4.5% to all resistances (gone 8s after the last hit)"},
      {status(RiteStack::tempering, 2, 5, 6, 3), "x2 +6%",
       "Tempering: 2/5 stacks, +6% to all resistances (gone 3s after the last hit)"},
      {status(RiteStack::vengeance, 0, 0, 1234.5, 4.01), "1.2k",
       "Vengeance: 1235 damage stored for your next basic hit (5s)"},
      {status(RiteStack::vengeance, 0, 0, 999.6, 1), "1000",
       "Vengeance: 1000 damage stored for your next basic hit (1s)"},
      {status(RiteStack::ward, 0, 2500, 120.4, 9), "120/2.5k",
       "Ward: absorbs 120 more damage of 2500 (refills 9s after the last absorbed hit)"},
      {status(RiteStack::drought, 0, 0, 12.5, 2.5), "-12.5%",
       "Drought: healing and mana you receive are cut by 12.5% (3s)"},
      {status(RiteStack::wither, 0, 0, 30, 6), "-30%", "Hex of Withering: healing you receive is cut by 30% (6s)"},
      {status(RiteStack::block, 2, 4, 0, 10), "2/4", "Block: 2/4 hits taken towards the next blocked hit"},
      {status(RiteStack::voidMark, 1, 3, 0, 5.5), "1/3", "Void Mark: 1/3 marks on your target (6s)"},
      {status(RiteStack::kindle, 3, 5, 0, 10), "3/5", "Kindle: 3/5 hits to the next burn"},
      {status(RiteStack::frostbite, 4, 6, 0, 10), "4/6", "Frostbite: 4/6 hits to the next freeze"},
      {status(RiteStack::shockwave, 1, 8, 0, 10), "1/8", "Shockwave: 1/8 hits to the next shockwave"},
      {status(RiteStack::thunderclap, 5, 7, 0, 10), "5/7", "Thunderclap: 5/7 hits to the next lightning strike"},
  };
  for (const Case& c : cases) {
    // The tooltip doubles as the row's name when the chip text differs; EXPECT lets the remaining
    // rows run after a mismatch.
    EXPECT_EQ(c.s.chip(), c.chip) << c.tooltip;
    EXPECT_EQ(c.s.tooltip(), c.tooltip);
  }
}

// Event fields run actor, rite name, stacks, max, value, seconds left. A later event for the same
// rite replaces what the tracker holds, and active() lists by rite rather than by arrival.
TEST(RiteStackTracker, KeepsOnlyLiveStatusesInTheRitesOwnOrder) {
  RiteStackTracker t;
  t.apply({"local", "ward", 0, 500, 0, 8});
  t.apply({"local", "kindle", 2, 5, 0, 10});
  t.apply({"local", "tempering", 1, 5, 1.5, 4});
  // A rite name the client does not know is dropped without an entry, even with plenty of stacks
  // and time; the order check below would show a fourth element otherwise.
  t.apply({"local", "no_such_rite", 9, 9, 9, 9});
  std::vector<RiteStack> order;
  for (const RiteStackStatus& s : t.active()) order.push_back(s.rite);
  // Arrival order was ward, kindle, tempering.
  EXPECT_EQ(order, (std::vector<RiteStack>{RiteStack::tempering, RiteStack::kindle, RiteStack::ward}));
  // A rite that is not held reads as 0, so callers need no check for its presence first.
  EXPECT_DOUBLE_EQ(t.valueOf(RiteStack::tempering), 1.5);
  EXPECT_DOUBLE_EQ(t.valueOf(RiteStack::vengeance), 0);

  // A counter that just fired reports nothing left: its chip goes, an empty ward stays.
  t.apply({"local", "kindle", 0, 5, 0, 10});
  // Same shape as the kindle event above, zero stacks with time left, yet the opposite outcome: a
  // ward's stacks are zero even when it is full, so they cannot decide whether it lives.
  t.apply({"local", "ward", 0, 500, 0, 8});
  order.clear();
  for (const RiteStackStatus& s : t.active()) order.push_back(s.rite);
  EXPECT_EQ(order, (std::vector<RiteStack>{RiteStack::tempering, RiteStack::ward}));

  // No time left removes a chip whatever it holds.
  t.apply({"local", "tempering", 4, 5, 6, 0});
  // Must be an ASSERT, since the next line indexes the first element.
  ASSERT_EQ(t.active().size(), 1u);
  EXPECT_EQ(t.active()[0].rite, RiteStack::ward);

  // The clock runs between events, and a spent ward leaves too.
  t.tick(0);
  // Zero and negative steps leave the clock alone: it still reads 8 afterwards instead of growing
  // to 11. The real steps then take it from 8 to 3 and from 3 to 0, where the ward is removed.
  t.tick(-3);
  EXPECT_DOUBLE_EQ(t.active()[0].remainingSeconds, 8);
  t.tick(5);
  EXPECT_DOUBLE_EQ(t.active()[0].remainingSeconds, 3);
  t.tick(3);
  EXPECT_TRUE(t.active().empty());
}

// The seconds are rounded up before the format is chosen, so 59.2 becomes 60 and shows as "1:00",
// while 58.5 becomes 59 and stays "59s". Minutes are not folded into hours: 3600 is "60:00".
TEST(PassiveCooldownStatus, TheClockRoundsUpAndShowsMinutesFromSixtySeconds) {
  const std::vector<std::pair<double, std::string>> cases = {{58.5, "59s"}, {59.2, "1:00"}, {125, "2:05"},
                                                             {245, "4:05"}, {0.1, "1s"},    {3600, "60:00"}};
  for (const auto& [seconds, clock] : cases) {
    const PassiveCooldownStatus s{
        .passive = UniquePassiveCooldown::rebirth, .remainingSeconds = seconds, .totalSeconds = 600};
    EXPECT_EQ(s.clock(), clock) << seconds;
  }
  const PassiveCooldownStatus mirror{
      .passive = UniquePassiveCooldown::spellMirror, .remainingSeconds = 12, .totalSeconds = 48};
  // Progress is the share of the wait already over, not the share left: (48 - 12) / 48 = 0.75.
  EXPECT_EQ(mirror.tooltip(), "Spell Mirror on cooldown: reflects part of a spell again in 12s");
  EXPECT_DOUBLE_EQ(mirror.progress(), 0.75);
}

// The same rules as for the rite stacks, applied to cooldowns: unknown names are ignored, the list
// has a fixed order, and an entry leaves at zero.
TEST(PassiveCooldownTracker, FollowsTheWorldsEventsAndCountsDown) {
  PassiveCooldownTracker t;
  t.apply({"local", "mana_rebound", 30, 20, std::nullopt});  // a total shorter than what is left
  t.apply({"local", "rebirth", 100, 300, std::nullopt});
  t.apply({"local", "not_a_passive", 50, 50, std::nullopt});
  auto active = t.active();
  ASSERT_EQ(active.size(), 2u);
  // Rebirth arrived second but is listed first, so the order comes from the passives themselves.
  EXPECT_EQ(active[0].passive, UniquePassiveCooldown::rebirth);
  EXPECT_DOUBLE_EQ(active[0].totalSeconds, 300);
  EXPECT_EQ(active[1].passive, UniquePassiveCooldown::manaRebound);
  // The event said 20 in total with 30 left; the total is raised to 30, which keeps the progress
  // from going below zero.
  EXPECT_DOUBLE_EQ(active[1].totalSeconds, 30) << "the time left is the least the whole wait can be";

  // Mana rebound had exactly 30 left and goes, while rebirth drops from 100 to 70. The list is
  // fetched again afterwards because the local copy does not follow the tracker.
  t.tick(30);
  active = t.active();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].passive, UniquePassiveCooldown::rebirth);
  EXPECT_DOUBLE_EQ(active[0].remainingSeconds, 70);
  // A passive the world says is ready leaves at once.
  t.apply({"local", "rebirth", 0, 300, std::nullopt});
  EXPECT_TRUE(t.active().empty());
}

// The smallest setup in which events reach a HUD: a bridge with no live link, a HUD state, and the
// handlers between them. Both members exist before the constructor body wires them, so events may
// be applied as soon as the object is built.
struct ChipBridge {
  GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{
                                         .isSimAuthority = nullptr,
                                         .linkConnected = [] { return false; },
                                         .sessionActorId = [] { return std::string(); },
                                     }};
  GameHudState hud;
  ChipBridge() { wireBridgeHudHandlers(bridge, hud, {}); }
};

// Events for another actor, "p-7", travel through the same handlers and must leave no chip on the
// hero's HUD.
TEST(StatusChips, TheHeroSeesItsOwnRitesAndPassivesAndNoOneElses) {
  ChipBridge h;
  h.bridge.applyEvents({RiteStackStatusEvent{"local", "kindle", 3, 5, 0, 10},
                        RiteStackStatusEvent{"p-7", "frostbite", 2, 5, 0, 10},
                        UniquePassiveCooldownEvent{"local", "last_stand", 75, 90, std::nullopt},
                        UniquePassiveCooldownEvent{"p-7", "rebirth", 75, 90, std::nullopt}});
  // The bridge counts handler failures, so a broken handler would otherwise show up only as a
  // missing chip further down; the last fault is printed to tell the two apart.
  EXPECT_EQ(h.bridge.handlerFaults(), 0) << h.bridge.lastHandlerFault();
  StatusChipsView view(h.hud);
  engine::RecordingCanvas canvas;
  view.render(canvas);
  // Rites come before passives, and the 75 seconds left read as 1:15.
  EXPECT_EQ(view.shownTexts(), (std::vector<std::string>{"Kindle 3/5", "Last Stand 1:15"}));
  // The HUD's frame update counts them down: the passive outlasts the counter.
  for (int i = 0; i < 630; ++i) h.hud.update(1.0 / 60);
  canvas.clear();
  view.render(canvas);
  // 630 frames of 1/60 s make 10.5 s. The kindle's 10 s are over, and last stand has 75 - 10.5 =
  // 64.5 left, rounded up to 65, hence 1:05. The half second keeps the result away from a rounding
  // edge.
  EXPECT_EQ(view.shownTexts(), (std::vector<std::string>{"Last Stand 1:05"}));
}

// A solo world root on the start floor, mounted at 1280 x 720.
std::pair<std::shared_ptr<SoloWorld>, std::shared_ptr<GameWorldRoot>> mountedRoot() {
  // The world has entered its floor before the root is built on it, and the root gets its size
  // before load and mount. Both are returned because some tests change the hero through the world
  // and then look at the result through the root.
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  return {solo, root};
}

// The ground under a chip changes from frame to frame as the world moves
// under the HUD: see-through and opaque pixels of every shade, different
// in each frame.
QImage groundOfFrame(int frame) {
  QImage image(40, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Colour and alpha all derive from this one number, so a frame number always gives the same
      // ground and two calls can be compared. Pixel (0, 0) is opaque black in frame 0; in frame 1
      // k is 59, giving the colour (59, 157, 255) with alpha 59. The diagonal test makes every
      // third pixel opaque, and that pattern moves with the frame as well.
      const int k = x * 31 + y * 17 + frame * 59;
      image.setPixelColor(x, y, QColor(k % 256, (k * 7) % 256, (k * 13) % 256, (x + y + frame) % 3 == 0 ? 255 : k % 200));
    }
  }
  return image;
}

// The three inputs that decide a glyph's pixels. A kept picture is valid only while none of them
// changes.
struct GlyphLook {
  StatusGlyph glyph;
  engine::Rect box;
  std::uint32_t argb;
};

// Paints one look over the ground of one frame. With a null kept it draws directly, which serves
// as the reference; both ways start from an identical ground, so a difference can come only from
// the keeping.
QImage glyphOver(int frame, const GlyphLook& look, KeptStatusGlyph* kept) {
  QImage image = groundOfFrame(frame);
  QPainter painter(&image);
  engine::QPainterCanvas canvas(painter);
  if (kept != nullptr) {
    kept->paint(canvas, look.glyph, look.box, look.argb);
  } else {
    paintStatusGlyph(canvas, look.glyph, look.box, look.argb);
  }
  return image;
}

// A glyph copied from its kept picture is, pixel for pixel, the glyph drawn
// afresh over whatever ground lies under it, for every glyph, on boxes on
// and between whole pixels; and a change of the glyph, its colour or its
// box (by a fraction of a pixel) shows at once.
TEST(StatusChips, AKeptGlyphIsThePixelsOfTheGlyphDrawnAfresh) {
  // The engine's Qt services are installed before any glyph is painted in this test.
  engine::installQtEngineServices(testsupport::dataFolder());
  const engine::Rect whole = engine::Rect::fromLTWH(6, 5, 14, 14);
  const engine::Rect between = engine::Rect::fromLTWH(6.37, 4.81, 13.6, 13.6);
  for (const StatusGlyph glyph : kAllStatusGlyphs) {
    SCOPED_TRACE(static_cast<int>(glyph));
    const StatusGlyph other = glyph == StatusGlyph::ring ? StatusGlyph::shield : StatusGlyph::ring;
    // Each look held three frames: drawn straight, then put in the picture,
    // then copied from it.
    const std::vector<GlyphLook> looks = {{glyph, whole, 0xFF80DEEA},
                                          {glyph, between, 0xFF80DEEA},
                                          {glyph, between.shift(0.25, 0), 0xFF80DEEA},
                                          {glyph, between.shift(0.25, 0), 0xFFC45A4A},
                                          {other, between.shift(0.25, 0), 0xFFC45A4A},
                                          {glyph, whole, 0xFF80DEEA}};
    // A new keeper per glyph starts the reuse count at zero for the check after the loops.
    KeptStatusGlyph kept;
    // Runs on across the looks instead of restarting, so each paint meets a ground not used before
    // for this glyph. A picture that had caught some of the old ground would then differ.
    int frame = 0;
    for (std::size_t i = 0; i < looks.size(); ++i) {
      for (int k = 0; k < 3; ++k, ++frame) {
        ASSERT_EQ(glyphOver(frame, looks[i], &kept), glyphOver(frame, looks[i], nullptr))
            << "look " << i << ", frame " << k << " of it";
      }
    }
    // Six looks, each copied on its third frame, make 6. The last look equals the first, yet it
    // too is copied once and not three times, so a picture is not remembered after the look has
    // changed.
    EXPECT_EQ(kept.reuses(), looks.size()) << "each look is copied from its picture once it stands";
  }
}

// A tile the ground shows through is no picture to copy: drawn every time,
// over each ground as drawn afresh.
TEST(StatusChips, AGlyphOnASeeThroughTileIsDrawnEveryTime) {
  engine::installQtEngineServices(testsupport::dataFolder());
  // The alpha byte is C0, which is 192 of 255, so the ground shows through the tile and a copy
  // taken over one ground would be wrong over the next.
  const GlyphLook look{StatusGlyph::stunStar, engine::Rect::fromLTWH(6.37, 4.81, 13.6, 13.6), 0xC080DEEA};
  KeptStatusGlyph kept;
  // Four frames with an unchanged look are more than the three after which an opaque one is
  // already being copied.
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_EQ(glyphOver(frame, look, &kept), glyphOver(frame, look, nullptr)) << frame;
  }
  EXPECT_EQ(kept.reuses(), 0u);
}

TEST(StatusChips, TheSoloWorldRootDrawsThemUnderTheTopBar) {
  const auto mounted = mountedRoot();
  const std::shared_ptr<GameWorldRoot>& root = mounted.second;
  root->bridge().applyEvents({RiteStackStatusEvent{"local", "thunderclap", 4, 6, 0, 10}});
  root->update(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->render(canvas);
  // Without this flag the test would pass when the chip is not drawn at all, since the position
  // checks run only for a matching text.
  bool shown = false;
  for (const auto& c : canvas.commands()) {
    if (c.op != engine::RecordingCanvas::Op::drawText || c.text != "Thunderclap 4/6") continue;
    shown = true;
    // Under the top bar, clear of the column of buttons under its left end.
    EXPECT_GE(c.deviceRect().left, TopBarCorner::kRight - 2);
    EXPECT_GE(c.deviceRect().top, TopBarCorner::barBottom());
  }
  EXPECT_TRUE(shown);
}

// Momentum and the final trap, told by the world's status events, show as
// chips; a rite's chip carries its own mark in its own colour.
TEST(StatusChips, MomentumAndTheFinalTrapShowAndARiteWearsItsMark) {
  const auto mounted = mountedRoot();
  const std::shared_ptr<GameWorldRoot>& root = mounted.second;
  // Looks for a shape, not a text, in exactly this colour, so that a label in the same colour
  // cannot pass for the mark.
  const auto drawnIn = [](const engine::RecordingCanvas& canvas, std::uint32_t argb) {
    return std::any_of(canvas.commands().begin(), canvas.commands().end(), [&](const auto& c) {
      return c.isDraw() && c.op != engine::RecordingCanvas::Op::drawText && c.paint.color.toArgb32() == argb;
    });
  };
  const StatusChipLook kindle = riteChipLook(RiteStack::kindle);
  // A render before the events shows that nothing else on screen uses the kindle's colour; without
  // that, finding it afterwards would prove nothing.
  root->update(1.0 / 60);
  engine::RecordingCanvas before;
  root->render(before);
  EXPECT_FALSE(drawnIn(before, kindle.argb));
  root->bridge().applyEvents({sim::MomentumStatusEvent{"local", 3, 12.0, 5},
                              sim::FinalTrapStatusEvent{"local", true, 7, 8},
                              RiteStackStatusEvent{"local", "kindle", 3, 5, 0, 10}});
  root->update(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->render(canvas);
  const StatusChipsView* chips = nullptr;
  // The view is found by type among the HUD's children. The raw pointer outlives the temporary
  // list because the mounted root still holds the child.
  for (const auto& child : root->hud().children().toList()) {
    if (const auto* view = dynamic_cast<const StatusChipsView*>(child.get())) chips = view;
  }
  ASSERT_NE(chips, nullptr);
  const std::vector<std::string>& shown = chips->shownTexts();
  // The expected label comes from the simulation's own function, so chip and simulation cannot
  // drift apart in wording.
  EXPECT_NE(std::find(shown.begin(), shown.end(), sim::UniqueProcs::momentumHudLabel(3, 12.0)), shown.end());
  // The 7 is carried by the event; the 20 is not among its fields.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "7/20"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Kindle 3/5"), shown.end());
  EXPECT_TRUE(drawnIn(canvas, kindle.argb)) << "the kindle's flame in its orange";
  EXPECT_NE(riteChipLook(RiteStack::kindle).glyph, riteChipLook(RiteStack::frostbite).glyph);
  EXPECT_NE(passiveChipLook(sim::UniquePassiveCooldown::rebirth).glyph,
            passiveChipLook(sim::UniquePassiveCooldown::bulwark).glyph);
}

// A shield a skill renamed keeps its new name on its chip.
TEST(StatusChips, AMagicShieldASkillRenamedShowsItsNewName) {
  GameHudState hud;
  sim::HeadlessActor hero{"local", 100, 0, 0};
  hero.magicShieldActive = true;
  // The view gets a function that finds the hero, not a copy, so changes made to the hero after
  // this line appear at the next render.
  StatusChipsView view(hud, [&] { return &hero; });
  engine::RecordingCanvas canvas;
  view.render(canvas);
  EXPECT_EQ(view.shownTexts(), (std::vector<std::string>{"Magic Shield"}));
  hero.hunterClassId = "iceMage";
  // The new name follows from the class together with a point in the skill; the shield flag itself
  // stays as it was.
  hero.skillPoints.set("ice_shield", 1);
  canvas.clear();
  view.render(canvas);
  EXPECT_EQ(view.shownTexts(), (std::vector<std::string>{"Ice Shield"}));
}

// The arrows worn show their count; a ring that wears out shows the time
// left by its own clock, else its whole wear time; a ring without one, or
// whose time ran out, shows nothing.
TEST(WornGearChips, ArrowsShowTheirCountAndTimedRingsTheirWearLeft) {
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  // Has to match the id inside the JSON text below, which cannot refer to this constant.
  constexpr std::int64_t kSandglassBand = 99501;
  sim::ItemImport::ingestDocument(
      R"({"items": [{"id": 99501, "name": "Sandglass Band", "kind": "ring", "wearDurationSeconds": 3600}]})",
      "test ring", false);
  // Stops here if the item was not taken in, because the timed ring rows depend on its 3600
  // seconds of wear.
  ASSERT_NE(sim::ItemImport::byId(kSandglassBand), nullptr);
  // An empty left means the ring has no clock of its own yet, and the chip then falls back to the
  // item's whole wear time.
  const auto worn = [](std::int64_t id, std::int64_t count, std::optional<double> left) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = id;
    e.count = count;
    e.wearRemainingSeconds = left;
    return e;
  };
  struct Case {
    const char* what;
    std::map<std::int64_t, sim::HeadlessInventoryEntry> equipment;
    std::vector<WornGearChip> chips;
  };
  // From a minute upwards the time rounds down to minutes, so 119 s is "1m"; below that it rounds
  // up to seconds, so 58.2 is "59s". A new ring shows its 3600 s as "60m". In the last row slot 5
  // is written before slot 4, but the map sorts by slot, so the 10m ring of slot 4 comes first,
  // after the arrows.
  const std::vector<Case> cases = {
      {"nothing worn", {}, {}},
      {"an empty quiver", {{sim::kAmmoSlot, worn(436, 0, std::nullopt)}}, {}},
      {"forty-two arrows", {{sim::kAmmoSlot, worn(436, 42, std::nullopt)}}, {{true, 436, "42"}}},
      {"a fresh timed ring", {{4, worn(kSandglassBand, 1, std::nullopt)}}, {{false, kSandglassBand, "60m"}}},
      {"119 s left", {{5, worn(kSandglassBand, 1, 119)}}, {{false, kSandglassBand, "1m"}}},
      {"58.2 s left", {{4, worn(kSandglassBand, 1, 58.2)}}, {{false, kSandglassBand, "59s"}}},
      {"worn out", {{4, worn(kSandglassBand, 1, 0)}}, {}},
      {"a ring that never wears out", {{4, worn(523, 1, std::nullopt)}}, {}},
      {"arrows first, then both rings",
       {{5, worn(kSandglassBand, 1, 30)}, {4, worn(kSandglassBand, 1, 600)}, {sim::kAmmoSlot, worn(436, 7, {})}},
       {{true, 436, "7"}, {false, kSandglassBand, "10m"}, {false, kSandglassBand, "30s"}}},
  };
  for (const Case& c : cases) {
    // Each row works on its own copy of the hero, so no equipment carries over to the next row or
    // into the world.
    sim::HeadlessActor hero = *solo->hero();
    hero.equipment = c.equipment;
    EXPECT_EQ(wornGearChips(hero), c.chips) << c.what;
  }
}

// Under the pointer a chip says what it stands for: the fight status why
// the hero cannot leave, a rite its stacks; a bare timer says nothing.
TEST(StatusChips, AChipUnderThePointerSaysWhatItStandsFor) {
  const auto mounted = mountedRoot();
  const std::shared_ptr<SoloWorld>& solo = mounted.first;
  const std::shared_ptr<GameWorldRoot>& root = mounted.second;
  // A reference into the world's own state, so the two timers set below are what the HUD reads on
  // its next update.
  sim::HeadlessActor& hero = *solo->world().actorState(solo->hero()->id);
  hero.slowSeconds = 4;
  hero.fightStatusSeconds = 130;
  root->bridge().applyEvents({RiteStackStatusEvent{"local", "thunderclap", 4, 6, 0, 10}});
  root->update(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->render(canvas);
  const auto* chips = [&]() -> const StatusChipsView* {
    for (const auto& child : root->hud().children().toList()) {
      if (const auto* view = dynamic_cast<const StatusChipsView*>(child.get())) return view;
    }
    return nullptr;
  }();
  ASSERT_NE(chips, nullptr);
  // Texts and boxes are parallel lists: index i in one belongs to index i in the other. They are
  // filled by a render, so this works only after the one above.
  const auto centreOf = [&](const std::string& text) -> std::optional<engine::Vector2> {
    for (std::size_t i = 0; i < chips->shownTexts().size(); ++i) {
      const engine::Rect& box = chips->shownBoxes()[i];
      if (chips->shownTexts()[i] == text)
        return engine::Vector2((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
    return std::nullopt;
  };
  const auto fight = centreOf(fightStatusClock(130));
  const auto rite = centreOf("Thunderclap 4/6");
  const auto slow = centreOf("4s");
  // The three optionals are dereferenced below, so a missing chip has to end the test here.
  ASSERT_TRUE(fight && rite && slow);
  // The root cleans a text for display before returning it, so the expected text takes the same
  // step.
  EXPECT_EQ(root->hudTooltipAt(*fight), GameUiTheme::sanitizeDisplayText(fightStatusTooltip(130)));
  EXPECT_EQ(root->hudTooltipAt(*rite),
            GameUiTheme::sanitizeDisplayText(RiteStackStatus{
                .rite = RiteStack::thunderclap, .stacks = 4, .maxStacks = 6, .value = 0, .remainingSeconds = 10}
                                                 .tooltip()));
  EXPECT_EQ(root->hudTooltipAt(*slow), "");
  EXPECT_EQ(root->hudTooltipAt({640, 400}), "") << "nothing under the middle of the view";
}

// The settings' status size grows and shrinks the chips as a whole: the
// world root reads it every frame from its hooks.
TEST(StatusChips, TheStatusSizeSettingScalesEveryChip) {
  // Captured by reference in the hook, so changing it later alters the setting of a root that is
  // already mounted.
  int percent = 100;
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  WorldRootHooks hooks;
  hooks.statusScalePercent = [&percent] { return percent; };
  auto root = std::make_shared<GameWorldRoot>(solo, std::move(hooks));
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  solo->world().actorState(solo->hero()->id)->slowSeconds = 30;
  // Sets the size, runs one frame and returns the box of the first chip whose text ends in "s".
  // Matching the ending rather than "30s" keeps it working if the timer moves on between calls.
  const auto chipAt = [&](int shown) {
    percent = shown;
    root->update(1.0 / 60);
    engine::RecordingCanvas canvas;
    root->render(canvas);
    for (const auto& child : root->hud().children().toList()) {
      const auto* view = dynamic_cast<const StatusChipsView*>(child.get());
      if (view == nullptr) continue;
      for (std::size_t i = 0; i < view->shownTexts().size(); ++i) {
        if (view->shownTexts()[i].ends_with("s")) return view->shownBoxes()[i];
      }
    }
    // An empty box stands for "no such chip". Its zero height fails the ASSERT below before it can
    // become a divisor.
    return engine::Rect();
  };
  const engine::Rect normal = chipAt(100);
  ASSERT_GT(normal.height(), 0);
  struct Case {
    int percent;
    double factor;
  };
  // Going back to 100 last shows that sizes do not build on each other: a factor applied to the
  // previous size would give 1.5 there instead of 1.
  for (const Case c : {Case{60, 0.6}, Case{150, 1.5}, Case{100, 1.0}}) {
    const engine::Rect box = chipAt(c.percent);
    // The margins leave room for parts that do not scale exactly: at 60 % a height ratio from 0.48
    // to 0.72 passes, and the width gets slightly more.
    EXPECT_NEAR(box.height() / normal.height(), c.factor, 0.12) << c.percent << " %";
    EXPECT_NEAR(box.width() / normal.width(), c.factor, 0.15) << c.percent << " %";
  }
}

}  // namespace
}  // namespace quill::client
