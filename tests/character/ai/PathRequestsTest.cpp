// The path request queue on a scene's AI map: requests answered in arrival order within the frame's
// budget, a repeated request moving to the end, a destination off every tile answered in the same
// frame, the frame's step reached from the object manager's update, the budget on a clock run by
// hand (and not cut on a fixed frame step), the character's destructor leaving the queue, and the synchronous
// debug search.
#include <gtest/gtest.h>

#include <string>

#include "core/time/GlobalTimer.h"
#include "platform/system/PerformanceCounter.h"
#include "scene/SceneAIHooks.h"
#include "tests/character/ai/AIFixture.h"

namespace test {
namespace {

// Lets characters ask for paths, spends a frame's budget on the queue, and reads the answers from
// the script events in Calls and from each character's status and path. RequestPath puts the
// character in the queue, and the search itself is done when Process calls the scene's hook or the
// object manager updates. The searches share queue_->Pathfinder, so an empty open list shows that
// none is under way. Calls are cleared just before the step under test, because the expected
// strings are compared whole.
class PathRequestsTest : public AIFixture {
 protected:
  // The budget is in milliseconds. The hook receives the manager and reaches the queue through the
  // AI map set on it.
  void Process(float budget = 5.0f) { GetSceneAIHooks()->ProcessPathRequests(*manager_, budget); }
  // NewLines hands over the lines logged since its last call, so a check also uses up the lines it
  // did not match. A second HasLine for the same step would find nothing.
  bool HasLine(const std::string& part, int type) {
    for (const auto& [t, text] : NewLines())
      if (t == type && text.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(PathRequestsTest, TwoRequestsInOneFrameAreAnsweredInTheirOrder) {
  CBaseCharacterObject* first = Person("First", Node(1, 1));
  CBaseCharacterObject* second = Person("Second", Node(2, 2));
  // Off the node's centre on purpose: the path has to end at the exact point asked for, not at the
  // nearest node.
  const CVector3 target1 = Node(15, 12) + CVector3(1.0f, 0.0f, 0.5f);
  const CVector3 target2 = Node(3, 18);
  // The second character asks first, so the expected order follows the requests and not the order
  // in which the characters were made.
  second->RequestPath(target2, 0);
  first->RequestPath(target1, 0);
  EXPECT_EQ(first->GetPathfinderStatus(), CBaseCharacterObject::PATHFINDER_WORKING);
  EXPECT_EQ(queue_->GetQueueHead(), second);
  EXPECT_EQ(queue_->GetQueueTail(), first);
  ClearCalls();
  Process();
  EXPECT_EQ(Calls(), "Second:found First:found ");
  for (const auto& [c, target] : {std::pair{first, target1}, std::pair{second, target2}}) {
    EXPECT_EQ(c->GetPathfinderStatus(), CBaseCharacterObject::PATHFINDER_PATH_READY) << c->Name;
    ASSERT_GT(c->GetPathLength(), 1) << c->Name;
    EXPECT_EQ(c->GetPathNode(c->GetPathLength() - 1), target) << c->Name;
    EXPECT_FALSE(c->IsPathQueued());
  }
  EXPECT_EQ(queue_->GetQueueHead(), nullptr);
  EXPECT_TRUE(queue_->Pathfinder.IsOpenEmpty());
}

TEST_F(PathRequestsTest, AskingAgainWhileWaitingMovesToTheEndAndRestartsTheHeadsSearch) {
  CBaseCharacterObject* first = Person("First", Node(1, 1));
  CBaseCharacterObject* second = Person("Second", Node(2, 2));
  first->RequestPath(Node(10, 10), 0);
  second->RequestPath(Node(12, 12), 0);
  // Begins the search for the head without running it, which leaves open nodes behind for the next
  // request to discard.
  ASSERT_TRUE(queue_->StartNextRequest());
  ASSERT_FALSE(queue_->Pathfinder.IsOpenEmpty());
  first->RequestPath(Node(5, 15), 0);
  // The head's search ended with its request; it waits behind the other now.
  EXPECT_TRUE(queue_->Pathfinder.IsOpenEmpty());
  EXPECT_EQ(queue_->GetQueueHead(), second);
  EXPECT_EQ(queue_->GetQueueTail(), first);
  ClearCalls();
  Process();
  EXPECT_EQ(Calls(), "Second:found First:found ");
  // The path leads to the newer destination; the one at (10, 10) was replaced, not answered as
  // well.
  EXPECT_EQ(first->GetPathNode(first->GetPathLength() - 1), Node(5, 15));
}

TEST_F(PathRequestsTest, ADestinationOffEveryTileIsAnsweredInTheSameFrameWithTheErrorLine) {
  CBaseCharacterObject* lost = Person("Lost", Node(1, 1));
  CBaseCharacterObject* other = Person("Other", Node(2, 2));
  // The tile spans 0 to 100 in x and z, so no node can be found here. The failure must not hold up
  // the request queued behind it.
  lost->RequestPath(CVector3(900.0f, 10.0f, 900.0f), 0);
  other->RequestPath(Node(8, 8), 0);
  NewLines();
  ClearCalls();
  Process();
  EXPECT_EQ(Calls(), "Lost:nopath Other:found ");
  EXPECT_TRUE(HasLine("Pathfinder (Lost): No source or destination tile found", 1));
  EXPECT_EQ(lost->GetPathfinderStatus(), CBaseCharacterObject::PATHFINDER_NO_PATH);
  EXPECT_EQ(lost->GetPathLength(), 0);
  EXPECT_FALSE(lost->IsPathQueued());
  // Node() is already 1 above the ground, which makes this 41 above the node, outside the lookup's
  // window of less than 30.
  lost->RequestPath(Node(4, 4) + CVector3(0.0f, 40.0f, 0.0f), 0);  // far above every node
  // Drops the earlier error line, which has the same text and would otherwise satisfy the check
  // below.
  NewLines();
  ClearCalls();
  Process();
  EXPECT_EQ(Calls(), "Lost:nopath ");
  EXPECT_TRUE(HasLine("Pathfinder (Lost): No source or destination tile found", 1));
}

TEST_F(PathRequestsTest, TheObjectManagersFrameServesTheQueue) {
  CBaseCharacterObject* walker = Person("Walker", Node(1, 1));
  walker->RequestPath(Node(6, 9), 0);
  ClearCalls();
  // Goes through the manager's own update instead of Process, which proves that the hook is
  // connected to the frame.
  manager_->cGameUpdate(0.0f, GameFrame().CurrentFrameTime);
  EXPECT_EQ(Calls(), "Walker:found ");
}

TEST_F(PathRequestsTest, ASpentBudgetLeavesTheRequestForTheNextFrame) {
  // With a clock moved by hand, the result does not depend on how fast the machine searches.
  platform::CManualClock clock(platform::kMonotonicFrequency, 1000000);
  platform::CScopedClock scoped(&clock);
  CBaseCharacterObject* walker = Person("Walker", Node(1, 1));
  walker->RequestPath(Node(18, 18), 0);
  ClearCalls();
  // With no budget the deadline has come at once: no event is sent and the request keeps its
  // place.
  Process(0.0f);
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(walker->IsPathQueued());
  // The clock stands still: 5 ms are never spent.
  Process(5.0f);
  EXPECT_EQ(Calls(), "Walker:found ");
}

TEST_F(PathRequestsTest, OnAFixedFrameStepASpentBudgetStillAnswersInTheFrame) {
  platform::CManualClock clock(platform::kMonotonicFrequency, 1000000);
  platform::CScopedClock scoped(&clock);
  // The timer is global, so the destructor sets the step back to zero however the test ends; later
  // tests would otherwise run on the fixed step.
  struct CFixedStep {
    CFixedStep() { gGlobalTimer.SetFixedStep(CGameTime::FromSeconds(0.05)); }
    ~CFixedStep() { gGlobalTimer.SetFixedStep(CGameTime::ZERO); }
  } fixed;
  CBaseCharacterObject* walker = Person("Walker", Node(1, 1));
  walker->RequestPath(Node(18, 18), 0);
  ClearCalls();
  // The same zero budget that leaves a request waiting on a running clock is ignored here, so the
  // answer does not depend on real time.
  Process(0.0f);
  EXPECT_EQ(Calls(), "Walker:found ");
  EXPECT_FALSE(walker->IsPathQueued());
}

TEST_F(PathRequestsTest, ADeletedCharacterLeavesTheQueue) {
  CBaseCharacterObject* gone = Person("Gone", Node(1, 1));
  CBaseCharacterObject* stays = Person("Stays", Node(2, 2));
  gone->RequestPath(Node(10, 10), 0);
  stays->RequestPath(Node(11, 11), 0);
  // Makes the character about to be deleted the one being searched for, the harder case: its
  // search has to end along with its place in the queue, which would otherwise keep a pointer to a
  // freed object.
  ASSERT_TRUE(queue_->StartNextRequest());
  manager_->DeleteObject(gone);
  EXPECT_EQ(queue_->GetQueueHead(), stays);
  EXPECT_TRUE(queue_->Pathfinder.IsOpenEmpty());
  ClearCalls();
  Process();
  EXPECT_EQ(Calls(), "Stays:found ");
}

TEST_F(PathRequestsTest, DebugMoveToTileAtKeepsThePathForDrawing) {
  CBaseCharacterObject* tester = Person("Tester", Node(1, 1));
  const CVector3 target = Node(9, 4);
  // Searches at once, without the queue or Process, and leaves the points in the map's DebugPath.
  EXPECT_TRUE(tester->DBGMoveToTileAt(target, 0));
  ASSERT_GE(map_->DebugPath.Count(), 2);
  EXPECT_EQ(map_->DebugPath[map_->DebugPath.Count() - 1], target);
  // A target off the map forgets the last path.
  EXPECT_TRUE(tester->DBGMoveToTileAt(CVector3(900.0f, 0.0f, 900.0f), 0));
  EXPECT_EQ(map_->DebugPath.Count(), 0);
}

}  // namespace
}  // namespace test
