/*
 * Checks the rules of the component tree, then those of the hit-test walk over it. On a mounted
 * parent, adds, removals and priority changes are queued as lifecycle events, and game->update()
 * applies them, so the tests change the tree, call update(0) once or more, and look at the result.
 * Components made by the fixture write their hooks into one shared log, whose entry order is what
 * many tests compare. A load left open with finishLoad() still to come holds back later events of
 * the same parent. The hit-test part needs no game and calls the walk directly on loose
 * components.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine_test_support.h"

namespace quill::engine {
namespace {

using testing::entriesEndingWith;
using testing::Log;
using testing::LoggingComponent;
using testing::makeMountedGame;
using testing::withoutUpdates;

class ComponentTree : public ::testing::Test {
 protected:
  // Must stay declared before world, whose initializer reads it.
  std::shared_ptr<QuarryGame> game = makeMountedGame();
  World& world = game->world();
  Log log;

  // The component keeps a reference to the fixture's log, so entries of different components land
  // in one sequence and their relative order can be compared.
  std::shared_ptr<LoggingComponent> make(const std::string& name, bool async = false, std::int64_t priority = 0) {
    return std::make_shared<LoggingComponent>(name, log, async, priority);
  }
  // Reads the set through childrenOrNull(), so a parent that has no child set gives an empty list.
  // Children that are not LoggingComponents are left out.
  std::vector<std::string> childNames(Component& parent) {
    std::vector<std::string> out;
    if (ComponentSet* set = parent.childrenOrNull()) {
      for (std::size_t i = 0; i < set->size(); ++i) {
        if (auto* c = dynamic_cast<LoggingComponent*>(set->at(i).get())) out.push_back(c->name());
      }
    }
    return out;
  }
};

TEST_F(ComponentTree, TheGameMountsItsCameraAndWorldAtItsFirstUpdate) {
  EXPECT_TRUE(game->isMounted());
  EXPECT_TRUE(game->camera().isMounted());
  EXPECT_TRUE(world.isMounted());
  EXPECT_TRUE(game->camera().viewfinder().isMounted());
  // The update(0) inside makeMountedGame() has already used up the mount events, so a test starts
  // with an empty queue and can count its own events.
  EXPECT_FALSE(game->hasLifecycleEvents());
}

TEST_F(ComponentTree, MountOrderEqualsAddOrderEvenWhenTheFirstLoadIsAsynchronous) {
  auto slow = make("slow", true);
  auto fast = make("fast");
  world.add(slow);
  world.add(fast);
  // The world is already mounted, so add() itself starts the load, and a load that returns a
  // finished future is complete before any update.
  EXPECT_TRUE(fast->isLoaded());
  game->update(0);
  // A second pass shows that the blocked events stay queued and are not dropped or let through on
  // a retry.
  game->update(0);
  EXPECT_TRUE(entriesEndingWith(log, ".onMount").empty()) << "the later sibling waits for the slow load";
  slow->finishLoad();
  game->update(0);
  EXPECT_EQ(entriesEndingWith(log, ".onMount"), (Log{"slow.onMount", "fast.onMount"}));
  EXPECT_EQ(childNames(world), (std::vector<std::string>{"slow", "fast"}));
}

// The slow add is queued ahead of the other one, yet the other one mounts in the same pass,
// because waiting is kept per parent and does not stop the whole queue.
TEST_F(ComponentTree, AnAsynchronousLoadBlocksOnlyItsOwnParentsLaterEvents) {
  auto parentA = make("parentA");
  auto parentB = make("parentB");
  world.add(parentA);
  world.add(parentB);
  game->update(0);
  auto slow = make("slow", true);
  auto other = make("other");
  parentA->add(slow);
  parentB->add(other);
  game->update(0);
  EXPECT_TRUE(other->isMounted());
  EXPECT_FALSE(slow->isMounted());
}

TEST_F(ComponentTree, ARemovalTakesEffectOnlyAtTheNextProcessing) {
  auto c = make("c");
  world.add(c);
  game->update(0);
  c->removeFromParent();
  EXPECT_TRUE(c->isMounted());
  EXPECT_TRUE(c->isRemoving());
  EXPECT_EQ(c->parent(), &world);
  EXPECT_TRUE(entriesEndingWith(log, ".onRemove").empty());
  c->removeFromParent();  // queued once only
  // Both calls to removeFromParent() together leave one event, because the component is already
  // marked as removing at the second.
  EXPECT_EQ(game->lifecycleEventCount(), 1);
  game->update(0);
  EXPECT_EQ(entriesEndingWith(log, ".onRemove"), (Log{"c.onRemove"}));
  EXPECT_FALSE(c->isMounted());
  EXPECT_TRUE(c->isRemoved());
  EXPECT_EQ(c->parent(), nullptr);
  EXPECT_FALSE(world.children().contains(*c));
}

// Adding back clears the removing flag at once, but the component still goes through a real
// unmount and mount, so code in onRemove and onMount can rely on being paired.
TEST_F(ComponentTree, RemoveThenAddAgainInOnePassRunsBothHooksInOneProcessing) {
  auto c = make("c");
  world.add(c);
  game->update(0);
  // Drops the entries of the first mount, so the comparisons below see just the remove and add
  // pair.
  log.clear();
  world.remove(*c);
  world.add(c);
  EXPECT_FALSE(c->isRemoving()) << "the pending removal is cancelled";
  game->update(0);
  EXPECT_EQ(entriesEndingWith(log, ".onRemove"), (Log{"c.onRemove"}));
  EXPECT_EQ(entriesEndingWith(log, ".onMount"), (Log{"c.onMount"}));
  EXPECT_LT(std::find(log.begin(), log.end(), "c.onRemove"), std::find(log.begin(), log.end(), "c.onMount"));
  EXPECT_TRUE(c->isMounted());
  EXPECT_EQ(c->parent(), &world);
  EXPECT_EQ(c->loads, 1) << "onLoad runs once in a component's life";
}

TEST_F(ComponentTree, AddingToAnotherParentWhileRemovalIsPendingMovesTheComponent) {
  auto from = make("from");
  auto to = make("to");
  auto c = make("c");
  from->add(c);
  world.add(from);
  world.add(to);
  // The child was added while its parent had no game, so its load starts once the parent joins the
  // tree. One update is still enough to mount both.
  game->update(0);
  ASSERT_TRUE(c->isMounted());
  log.clear();
  from->remove(*c);
  to->add(c);
  game->update(0);
  // The old parent is told of the loss before the component mounts again, and the new parent hears
  // of it after onMount. The update(0) also runs an update pass, whose entries withoutUpdates()
  // filters out.
  EXPECT_EQ(withoutUpdates(log), (Log{"c.onRemove", "from.childRemoved(c)", "c.onMount", "to.childAdded(c)"}));
  EXPECT_EQ(c->parent(), to.get());
  EXPECT_TRUE(childNames(*from).empty());
}

TEST_F(ComponentTree, ARemovedSubtreeCanBeAddedBackWholeWithoutLoadingAgain) {
  auto p = make("p");
  auto c = make("c");
  p->add(c);
  world.add(p);
  game->update(0);
  p->removeFromParent();
  game->update(0);
  EXPECT_EQ(entriesEndingWith(log, ".onRemove"), (Log{"c.onRemove", "p.onRemove"})) << "children before parents";
  // Only the link between the removed root and the world is cut. The child stays in its parent's
  // set, which is why adding the parent alone brings both back below.
  EXPECT_EQ(c->parent(), p.get()) << "descendants keep their links";
  log.clear();
  world.add(p);
  game->update(0);
  EXPECT_EQ(entriesEndingWith(log, ".onMount"), (Log{"p.onMount", "c.onMount"}));
  EXPECT_TRUE(c->isMounted());
  EXPECT_EQ(p->loads, 1);
  EXPECT_EQ(c->loads, 1);
}

// The add is still queued when the removal comes, so the removal undoes it immediately: the parent
// link is gone before the next update. Finishing the load later marks the component as loaded but
// mounts nothing, and onRemove stays silent because onMount never ran.
TEST_F(ComponentTree, AComponentRemovedWhileItsAddWaitsForItsLoadNeverMounts) {
  auto c = make("c", true);
  world.add(c);
  game->update(0);
  world.remove(*c);
  EXPECT_EQ(c->parent(), nullptr);
  c->finishLoad();
  game->update(0);
  game->update(0);
  EXPECT_TRUE(c->isLoaded());
  EXPECT_FALSE(c->isMounted());
  EXPECT_TRUE(entriesEndingWith(log, ".onMount").empty());
  EXPECT_TRUE(entriesEndingWith(log, ".onRemove").empty());
}

TEST_F(ComponentTree, AChildWaitingOnItsLoadGoesAlongWithItsRemovedParent) {
  auto p = make("p");
  world.add(p);
  game->update(0);
  p->removeFromParent();
  auto c = make("c", true);
  // The parent is marked for removal but still mounted here, so the child's load starts and its
  // add waits behind that load.
  p->add(c);
  game->update(0);
  EXPECT_TRUE(p->isRemoved());
  // The waiting child is moved into the children of the removed parent instead of being lost with
  // the queue entry, so it can follow when the parent returns.
  EXPECT_TRUE(p->children().contains(*c));
  world.add(p);
  game->update(0);
  EXPECT_TRUE(p->isMounted());
  // The parent does not wait for its child's load to mount; the child follows in a later pass,
  // once finishLoad() has been called.
  EXPECT_FALSE(c->isMounted());
  c->finishLoad();
  game->update(0);
  EXPECT_TRUE(c->isMounted());
}

TEST_F(ComponentTree, RemovingFromAParentThatIsNotMountedTakesEffectAtOnce) {
  auto loose = make("loose");
  auto c = make("c");
  loose->add(c);
  EXPECT_EQ(c->parent(), loose.get());
  // With no mounted parent there is no queue to wait for, so both the parent link and the child
  // entry go within this call.
  loose->remove(*c);
  EXPECT_EQ(c->parent(), nullptr);
  EXPECT_FALSE(loose->hasChildren());
  EXPECT_FALSE(c->isLoading() || c->isLoaded()) << "no game above: nothing loads";
}

TEST_F(ComponentTree, RemoveFromParentWithoutAParentDoesNothing) {
  auto c = make("c");
  EXPECT_NO_THROW(c->removeFromParent());
  // A component that was never added has state 0, and the call must leave no flag behind.
  EXPECT_EQ(c->state(), 0);
}

TEST_F(ComponentTree, RemovingAStrangerFromAMountedParentIsAnError) {
  auto stranger = make("stranger");
  try {
    world.remove(*stranger);
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after the prefix describes the component and is left unchecked.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot find a lifecycle event Add(child=", 0), 0u) << e.what();
  }
}

// The future returned by add() carries the outcome of the load, so the caller learns of the
// failure there, while the updates that follow do not throw.
TEST_F(ComponentTree, AFailedLoadReachesTheAddHandleAndTheComponentNeverMounts) {
  auto bad = make("bad", true);
  auto after = make("after");
  Future<void> handle = world.add(bad);
  world.add(after);
  bad->failLoad();
  EXPECT_TRUE(handle.hasError());
  game->update(0);
  game->update(0);
  // A failed load leaves the component in the loading state for good, so its add stays at the head
  // of the world's events and the sibling behind it never gets its turn.
  EXPECT_TRUE(bad->isLoading());
  EXPECT_FALSE(bad->isLoaded());
  EXPECT_FALSE(after->isMounted()) << "the failed add keeps blocking its parent's later events";
}

TEST_F(ComponentTree, SettingThePresentPriorityQueuesNothing) {
  auto c = make("c", false, 3);
  world.add(c);
  game->update(0);
  // Equal to the priority given at construction, so no re-sort is needed and none is queued.
  c->setPriority(3);
  EXPECT_FALSE(game->hasLifecycleEvents());
}

TEST_F(ComponentTree, PriorityChangesResortTheParentAtTheNextProcessing) {
  auto a = make("a", false, 1);
  auto b = make("b", false, 2);
  auto c = make("c", false, 3);
  world.add(a);
  world.add(b);
  world.add(c);
  game->update(0);
  a->setPriority(5);
  b->setPriority(4);
  EXPECT_EQ(childNames(world), (std::vector<std::string>{"a", "b", "c"})) << "old order until processed";
  game->update(0);
  // The priorities are now c 3, b 4 and a 5, which reverses the order in which they were added.
  EXPECT_EQ(childNames(world), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(ComponentTree, AChildWhosePriorityChangedIsStillFoundForRemoval) {
  auto a = make("a", false, 1);
  auto b = make("b", false, 2);
  world.add(a);
  world.add(b);
  game->update(0);
  // The child still sits at its old place in the ordered set while its priority already says 9. A
  // lookup that trusted the new value would miss it, so the removal has to cope with both changes
  // in one pass.
  a->setPriority(9);
  a->removeFromParent();
  game->update(0);
  EXPECT_EQ(childNames(world), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(a->isRemoved());
}

// The children are added as 10, -10, 0, so the expected order cannot come from the order of
// adding.
TEST_F(ComponentTree, SiblingsUpdateAndRenderInAscendingPriorityAfterTheirParent) {
  auto p = make("p");
  auto high = make("high", false, 10);
  auto low = make("low", false, -10);
  auto mid = make("mid", false, 0);
  p->add(high);
  p->add(low);
  p->add(mid);
  world.add(p);
  game->update(0);
  log.clear();
  game->update(0.5);
  EXPECT_EQ(entriesEndingWith(log, ".update"), (Log{"p.update", "low.update", "mid.update", "high.update"}));
  EXPECT_EQ(high->updates.back(), 0.5);
}

TEST_F(ComponentTree, ResizeReachesLoadingAndLoadedChildrenAndQueuedOnesThatLoad) {
  auto waiting = make("waiting", true);
  world.add(waiting);
  game->update(0);
  // Loading may already have delivered a size, so the test counts from here instead of from zero.
  const int before = waiting->resizes;
  game->onGameResize({320, 200});
  EXPECT_EQ(waiting->resizes, before + 1);
  EXPECT_EQ(waiting->lastSize, Vector2(320, 200));

  auto loose = make("loose");
  auto notStarted = make("notStarted");
  loose->add(notStarted);
  // Called directly on a parent without a game, whose child has therefore not begun to load and
  // must be passed over.
  loose->handleResize({10, 10});
  EXPECT_EQ(notStarted->resizes, 0) << "a child that has not started loading gets its size when it mounts";
}

TEST_F(ComponentTree, AComponentMountsWithTheGamesCanvasSize) {
  auto c = make("c");
  world.add(c);
  game->update(0);
  // This is the default size of makeMountedGame(); the component receives it without a resize of
  // the game after it was added.
  EXPECT_EQ(c->lastSize, Vector2(800, 600));
}

TEST_F(ComponentTree, ComponentsAddedBeforeTheGameHasASizeLoadWhenTheGameMounts) {
  Log order;
  // The fixture's game is already mounted, so a second one is built by hand to add a component
  // before there is a size.
  auto fresh = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), std::make_shared<World>());
  auto early = std::make_shared<LoggingComponent>("early", order);
  fresh->world().add(early);
  EXPECT_FALSE(early->isLoading() || early->isLoaded());
  fresh->onGameResize({100, 100});
  (void)fresh->load();
  fresh->mount();
  fresh->update(0);
  fresh->update(0);
  EXPECT_TRUE(early->isMounted());
  EXPECT_EQ(withoutUpdates(order), (Log{"early.onLoad", "early.onMount"}));
}

TEST_F(ComponentTree, DescendantsWalkPreOrderForwardAndPostOrderReversed) {
  auto p = make("p");
  auto a = make("a", false, 1);
  auto b = make("b", false, 2);
  auto a1 = make("a1");
  a->add(a1);
  p->add(a);
  p->add(b);
  auto names = [](const std::vector<Component*>& list) {
    std::vector<std::string> out;
    // The cast needs no check because the components in this tree all come from make().
    for (Component* c : list) out.push_back(static_cast<LoggingComponent*>(c)->name());
    return out;
  };
  EXPECT_EQ(names(p->descendants(true)), (std::vector<std::string>{"p", "a", "a1", "b"}));
  // The reversed walk is the exact mirror of the forward one, so children come before their parent
  // and higher priorities before lower ones.
  EXPECT_EQ(names(p->descendants(true, true)), (std::vector<std::string>{"b", "a1", "a", "p"}));
}

TEST_F(ComponentTree, KeyIndexFindsRegisteredComponentsByKeyAndType) {
  auto c = make("c");
  const ComponentKey key{"hero"};
  game->registerKey(key, c);
  EXPECT_EQ(game->findByKey<LoggingComponent>(key), c);
  // The key is known, but the component under it is not a World, so the typed lookup gives null
  // instead of a wrong pointer.
  EXPECT_EQ(game->findByKey<World>(key), nullptr);
  game->unregisterKey(key);
  EXPECT_EQ(game->findByKey<LoggingComponent>(key), nullptr);
}

TEST_F(ComponentTree, AQueuedComponentOutlivingItsGameKeepsNoLinkToIt) {
  // Its load is never finished, so the add is still queued when the game is destroyed. The
  // component lives on through this pointer, and a parent link left in place would dangle.
  auto held = make("held", true);
  {
    auto shortLived = makeMountedGame();
    shortLived->add(held);
    EXPECT_EQ(held->parent(), shortLived.get());
  }
  EXPECT_EQ(held->parent(), nullptr);
}

// The same rule for a child that is already in the set of a parent without a game.
TEST_F(ComponentTree, AChildOutlivingItsParentKeepsNoLinkToIt) {
  auto held = make("held");
  {
    auto parent = make("parent");
    parent->add(held);
  }
  EXPECT_EQ(held->parent(), nullptr);
}

// ---- hit testing ----

class Box : public PositionComponent {
 public:
  Box(std::string n, Vector2 pos, Vector2 size, std::int64_t priority = 0)
      : PositionComponent({.position = pos, .size = size, .priority = priority}), name(std::move(n)) {}
  std::string name;
};

// Declares itself a coordinate transform but maps no point of its parent to a local one, which is
// how a component tells the walk that it cannot be hit.
class Opaque : public Component {
 public:
  [[nodiscard]] bool isCoordinateTransform() const override { return true; }
  [[nodiscard]] std::optional<Vector2> parentToLocal(Vector2) const override { return std::nullopt; }
};

// Collects the names of the boxes under a point in the order the walk visits them. Returning true
// keeps the walk going past each hit, and components that are not boxes, such as a plain root, are
// visited without being listed. While the callback runs, the last entry of nested holds the point
// in the visited component's own coordinates.
std::vector<std::string> hits(Component& root, Vector2 point, std::vector<Vector2>* locals = nullptr) {
  std::vector<std::string> out;
  std::vector<HitLocation> nested;
  root.componentsAtPoint(point, nested, [&](Component& c) {
    if (auto* b = dynamic_cast<Box*>(&c)) {
      out.push_back(b->name);
      if (locals != nullptr) locals->push_back(nested.back().start);
    }
    return true;
  });
  return out;
}

TEST(HitTestWalk, VisitsDeepestAndTopmostFirstWithLocalCoordinates) {
  auto root = std::make_shared<Component>();
  auto outer = std::make_shared<Box>("outer", Vector2(10, 10), Vector2(100, 100), 0);
  auto inner = std::make_shared<Box>("inner", Vector2(5, 5), Vector2(20, 20));
  auto over = std::make_shared<Box>("over", Vector2(0, 0), Vector2(50, 50), 1);
  outer->add(inner);
  root->add(outer);
  root->add(over);
  std::vector<Vector2> locals;
  EXPECT_EQ(hits(*root, {20, 20}, &locals), (std::vector<std::string>{"over", "inner", "outer"}));
  // The point (20, 20) is unchanged in the box at the origin. Minus (10, 10) it becomes (10, 10)
  // in the outer box, and minus a further (5, 5) it becomes (5, 5) in the inner one.
  EXPECT_EQ(locals, (std::vector<Vector2>{{20, 20}, {5, 5}, {10, 10}}));
  // In the outer box this is (70, 70), inside its 100 by 100. The inner box sees (65, 65) and the
  // 50 by 50 box sees (80, 80), so both miss.
  EXPECT_EQ(hits(*root, {80, 80}), (std::vector<std::string>{"outer"}));
}

TEST(HitTestWalk, AParentWithoutChildrenYieldsAtMostItself) {
  auto lone = std::make_shared<Box>("lone", Vector2(0, 0), Vector2(10, 10));
  EXPECT_EQ(hits(*lone, {5, 5}), (std::vector<std::string>{"lone"}));
  EXPECT_TRUE(hits(*lone, {15, 5}).empty());
  EXPECT_EQ(lone->childrenOrNull(), nullptr) << "the walk creates no child set";
}

TEST(HitTestWalk, AChildWhoseTransformGivesNoLocationIsSkippedWithItsSubtree) {
  auto root = std::make_shared<Component>();
  auto opaque = std::make_shared<Opaque>();
  opaque->add(std::make_shared<Box>("hidden", Vector2(0, 0), Vector2(100, 100)));
  root->add(opaque);
  // Lies below the skipped component by priority, so finding it proves that the walk goes on to
  // the next sibling.
  root->add(std::make_shared<Box>("shown", Vector2(0, 0), Vector2(100, 100), -1));
  EXPECT_EQ(hits(*root, {5, 5}), (std::vector<std::string>{"shown"}));
}

}  // namespace
}  // namespace quill::engine
