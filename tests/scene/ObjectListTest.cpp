// The manager's intrusive object lists: the seven operations as one table run on every list of scene
// objects, the links a removed member keeps, finding by id, and leaving the lists.

#include "scene/ObjectList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scene/SceneFixture.h"

namespace {

using ObjectLists = test::SceneFixture;

// A row is played on an empty list, since RunCases clears the list after the one before. The
// letters a to d stand for the four objects handed to RunCases, and one space parts two
// operations.
struct Case {
  const char* what;
  const char* operations;  // "+a" add, "-a" remove, "C" clear, "a>b" move a after b, "^a" move a to the front
  const char* order;       // the members from the first to the last
};

// An example of the order column: "+a +b +c +d d>a" builds abcd, then takes d from the end and
// links it right behind a, which gives adbc.
const Case kCases[] = {
    {"adding twice leaves one entry", "+a +a", "a"},
    {"removing a non-member changes nothing", "+a +b -c", "ab"},
    {"removing the only member empties the list", "+a -a", ""},
    {"removing the first of two", "+a +b -a", "b"},
    {"removing the last of two", "+a +b -b", "a"},
    {"removing a middle member", "+a +b +c -b", "ac"},
    {"clearing removes every member", "+a +b +c C", ""},
    {"an element removed and added again goes to the end", "+a +b -a +a", "ba"},
    {"moving after the last makes a new last", "+a +b +c a>c", "bca"},
    {"moving after a middle member", "+a +b +c +d d>a", "adbc"},
    {"moving the first to the front changes nothing", "+a +b +c ^a", "abc"},
    {"moving the last to the front", "+a +b +c ^c", "cab"},
    {"moving the only member changes nothing", "+a ^a", "a"},
    {"moving after itself or after a non-member is refused", "+a +b a>a a>c", "ab"},
    {"a non-member is not moved", "+a +b ^c c>a", "ab"},
};

// The links type is deduced from the list, so one body serves lists that keep their links in
// different fields. The array is taken by reference with its size, so a caller with other than
// four objects does not compile.
template <class Links>
void RunCases(CObjectList<CBaseObject, Links>& list, CBaseObject* const (&objects)[4], const char* listName) {
  // 'c' - 'a' is 2, the third object. Nothing checks the letter, so a row may use only a to d.
  const auto object = [&](char letter) { return objects[letter - 'a']; };
  // The way back from object to letter. A pointer that is none of the four gives 'a' + 4, which is
  // 'e'; no expected order contains it, so a stray member shows as a mismatch.
  const auto letter = [&](const CBaseObject* o) {
    return static_cast<char>('a' +
                             (std::find(std::begin(objects), std::end(objects), o) - std::begin(objects)));
  };
  for (const Case& c : kCases) {
    const std::string operations = c.operations;
    // Cuts the text at the spaces. In "+a -a" the first piece ends at 2 and the next starts at 3;
    // there find gives npos, min caps it to the size 5, and at becomes 6, which ends the loop.
    for (size_t at = 0; at < operations.size();) {
      const size_t end = std::min(operations.find(' ', at), operations.size());
      const std::string op = operations.substr(at, end - at);
      at = end + 1;
      // Clear is the one operation without an operand. A move such as "a>b" starts with a letter
      // and no sign, so it is what remains for the last branch.
      if (op == "C") {
        list.Clear();
      } else if (op[0] == '+') {
        // Add must hand back the element also when it is already a member, as the second step of
        // "+a +a" demands.
        EXPECT_EQ(list.Add(object(op[1])), object(op[1]));
      } else if (op[0] == '-') {
        list.Remove(object(op[1]));
      } else if (op[0] == '^') {
        list.MoveToFront(object(op[1]));
      } else {
        list.MoveAfter(object(op[0]), object(op[2]));
      }
    }
    const std::string where = std::string(listName) + ": " + c.what;
    std::string forward, backward;
    // The list is read once along the next links and once along the previous ones. Inserting at
    // the front turns the backward walk into reading order, so both texts compare with the same
    // column, and a wrong back link fails the second even when the first is right.
    for (CBaseObject* o = list.GetFirst(); o; o = Links::Next(o)) forward += letter(o);
    for (CBaseObject* o = list.GetLast(); o; o = Links::Prev(o)) backward.insert(backward.begin(), letter(o));
    EXPECT_EQ(forward, c.order) << where;
    EXPECT_EQ(backward, c.order) << where;
    EXPECT_EQ(list.IsEmpty(), forward.empty()) << where;
    // All four letters are asked, also those a row never added, so an object outside the list must
    // answer 0.
    for (char l = 'a'; l <= 'd'; ++l) {
      const bool member = forward.find(l) != std::string::npos;
      EXPECT_EQ(list.Contains(object(l)), member ? 1 : 0) << where << " " << l;
    }
    // The next row counts on an empty list. The assertions leave this function when an end is
    // still set, because leftover members would make the later rows fail for the wrong reason; the
    // other lists are still run by the caller.
    list.Clear();
    ASSERT_EQ(list.GetFirst(), nullptr) << where;
    ASSERT_EQ(list.GetLast(), nullptr) << where;
  }
}

// The same four objects go through the eight lists in turn. That works because RunCases leaves a
// list empty and a list's links and membership are its own.
TEST_F(ObjectLists, TheSevenOperationsOnEveryListOfSceneObjects) {
  CBaseObject* const objects[4] = {Make("a"), Make("b"), Make("c"), Make("d")};
  RunCases(manager_->GetUsableList(), objects, "Usable");
  RunCases(manager_->GetTargetableList(), objects, "Targetable");
  RunCases(manager_->GetUpdateList(), objects, "Update");
  RunCases(manager_->GetVisibleList(), objects, "Visible");
  RunCases(manager_->GetAnimatedList(), objects, "Animated");
  RunCases(manager_->GetTemporaryList(), objects, "Temporary");
  RunCases(manager_->GetNoticeableList(), objects, "Noticeable");
  RunCases(manager_->GetBlendedList(), objects, "Blended");
}

// The Visible list's walk visits what a walk along the links visits, also when a visit changes the list
// (the list of a, b, c, d; before the walk and while one member is visited, one operation of the table
// above, "+e" adding a fifth object).
TEST_F(ObjectLists, WalkingTheVisibleListVisitsWhatTheLinksReach) {
  // Two rows traced: with "^d" at a the list becomes dabc, and the walk goes on from a to b and c,
  // so d is missed. With "a>c" at b it becomes bcad, and a is met a second time behind c.
  const struct {
    const char* what;
    const char* before;  // an operation before the walk, or ""
    char at;             // the member whose visit makes the change, 0 for none
    const char* change;
    const char* visited;
  } cases[] = {
      {"nothing changes", "", 0, "", "abcd"},
      {"a member was moved before the walk", "^d", 0, "", "dabc"},
      {"a member left before the walk", "-b", 0, "", "acd"},
      {"the visited member leaves", "", 'b', "-b", "abcd"},
      {"the next member leaves", "", 'b', "-c", "abd"},
      {"a member behind leaves", "", 'c', "-a", "abcd"},
      {"a member joins at the end", "", 'b', "+e", "abcde"},
      {"the last member moves to the front", "", 'a', "^d", "abc"},
      {"a member behind moves after the next", "", 'b', "a>c", "abcad"},
      {"the list is emptied", "", 'b', "C", "abcd"},
  };
  CBaseObject* const objects[5] = {Make("a"), Make("b"), Make("c"), Make("d"), Make("e")};
  const auto object = [&](char letter) { return objects[letter - 'a']; };
  CObjectManager::CVisibleList& list = manager_->GetVisibleList();
  // Runs a single operation. The empty text has to return first, since it would otherwise reach
  // the last branch, which reads op[2].
  const auto apply = [&](const std::string& op) {
    if (op.empty()) return;
    if (op == "C") {
      list.Clear();
    } else if (op[0] == '+') {
      list.Add(object(op[1]));
    } else if (op[0] == '-') {
      list.Remove(object(op[1]));
    } else if (op[0] == '^') {
      list.MoveToFront(object(op[1]));
    } else {
      list.MoveAfter(object(op[0]), object(op[2]));
    }
  };
  for (const auto& c : cases) {
    // The objects are shared by the rows, so each row rebuilds abcd, whatever order or members the
    // previous change left.
    list.Clear();
    for (char l : std::string("abcd")) list.Add(object(l));
    apply(c.before);
    std::string visited;
    list.ForEach(
        [&](CBaseObject* o) {
          // The objects were made with one-letter names, so the first character of the name
          // identifies the visited member.
          const char l = o->Name[0];
          visited += l;
          // The current visit is already counted in visited, so from the eighth on no change is
          // made. A change that led the walk back to the same member could otherwise repeat
          // without end.
          if (l == c.at && visited.size() < 8) apply(c.change);
        },
        [](const CBaseObject*) {});
    EXPECT_EQ(visited, c.visited) << c.what;
  }
  list.Clear();
}

// Object a is on two lists at once, alone on Usable and behind b on Update. Its Usable link must
// stay null while its Update link names b, and clearing Update may reset only that list's flag.
TEST_F(ObjectLists, ListsKeepTheirMembersApart) {
  CBaseObject* a = Make();
  CBaseObject* b = Make();
  manager_->AddObjectToUsableList(a);
  manager_->AddObjectToUpdateList(b);
  manager_->AddObjectToUpdateList(a);
  EXPECT_EQ(manager_->GetUsableList().GetFirst(), a);
  EXPECT_EQ(manager_->GetUsableList().GetLast(), a);
  EXPECT_EQ(manager_->GetUpdateList().GetFirst(), b);
  EXPECT_EQ(a->IsOnUsableList, 1);
  EXPECT_EQ(a->Usable_next, nullptr);
  EXPECT_EQ(a->Update_prev, b);
  manager_->ClearUpdateList();
  EXPECT_EQ(a->IsOnUpdateList, 0);
  EXPECT_EQ(a->IsOnUsableList, 1);
}

// The neighbours a and c are joined to each other, but b still points at both. A walk standing on
// b when it is removed can therefore still step on to c.
TEST_F(ObjectLists, ARemovedMemberKeepsItsOwnLinks) {
  CBaseObject* a = Make();
  CBaseObject* b = Make();
  CBaseObject* c = Make();
  for (CBaseObject* o : {a, b, c}) manager_->AddObjectToAnimatedList(o);
  manager_->RemoveObjectFromAnimatedList(b);
  EXPECT_EQ(b->IsOnAnimatedList, 0);
  EXPECT_EQ(b->Animated_prev, a);
  EXPECT_EQ(b->Animated_next, c);
  EXPECT_EQ(a->Animated_next, c);
  EXPECT_EQ(c->Animated_prev, a);
}

TEST_F(ObjectLists, FindByIdGivesTheFirstMatchFromTheFront) {
  CBaseObject* a = Make();
  CBaseObject* b = Make();
  CBaseObject* c = Make();
  a->SetId(70);
  b->SetId(71);
  // A second object with id 71. It is added to the list before b, so it is the one the search must
  // return.
  c->SetId(71);
  auto& list = manager_->GetTemporaryList();
  EXPECT_EQ(list.FindById(70), nullptr);  // empty
  list.Add(c);
  list.Add(a);
  list.Add(b);
  EXPECT_EQ(list.FindById(71), c);
  EXPECT_EQ(list.FindById(70), a);
  EXPECT_EQ(list.FindById(72), nullptr);
}

// An element without an id, as the physics instances are: every member's key is 0.
struct CNoIdElement {
  // Zero here and null links below are the state of an element that has not joined a list yet.
  uint8_t flag = 0;
  CNoIdElement* previous = nullptr;
  CNoIdElement* following = nullptr;
};
// The accessors through which the list template reaches an element. Flag, Prev and Next return
// references because the list writes through them, so the element may name its fields as it likes.
struct CNoIdLinks {
  static uint8_t& Flag(CNoIdElement* e) { return e->flag; }
  static CNoIdElement*& Prev(CNoIdElement* e) { return e->previous; }
  static CNoIdElement*& Next(CNoIdElement* e) { return e->following; }
  static int32_t Id(const CNoIdElement*) { return 0; }
};

TEST(ObjectListWithoutIds, KeyZeroFindsTheFirstMemberAndAnyOtherKeyNone) {
  CObjectList<CNoIdElement, CNoIdLinks> list;
  CNoIdElement first, second;
  EXPECT_EQ(list.FindById(0), nullptr);
  list.Add(&first);
  list.Add(&second);
  EXPECT_EQ(list.FindById(0), &first);
  EXPECT_EQ(list.FindById(5), nullptr);
  // With equal keys only the order decides, so moving second to the front changes the answer for
  // key 0.
  list.MoveToFront(&second);
  EXPECT_EQ(list.FindById(0), &second);
}

TEST_F(ObjectLists, LeavingTheManagerLeavesTheListsAndDeletionLeavesTheRest) {
  CBaseObject* object = Make("Lamp");
  CBaseObject* other = Make();
  auto addAll = [&](CBaseObject* o) {
    manager_->AddObjectToUsableList(o);
    manager_->AddObjectToTargetableList(o);
    manager_->AddObjectToUpdateList(o);
    manager_->AddObjectToVisibleList(o);
    manager_->AddObjectToAnimatedList(o);
    manager_->AddObjectToTemporaryList(o);
    manager_->AddObjectToNoticeableList(o);
    manager_->AddObjectToBlendedList(o);
  };
  // The order matters: other goes in first, so object is the last member of the lists, and its
  // leaving has to move their last pointer back to other.
  addAll(other);
  addAll(object);
  object->RemoveFromManager();
  for (uint8_t flag :
       {object->IsOnUsableList, object->IsOnTargetableList, object->IsOnUpdateList,
        manager_->GetVisibleList().Contains(object),
        object->IsOnAnimatedList, object->IsOnTemporaryList, object->IsOnNoticeableList}) {
    EXPECT_EQ(flag, 0);
  }
  EXPECT_EQ(object->IsOnBlendedList, 1);  // the blended list is left by the destructor only
  // Leaving the manager's lists is not leaving the scene: the object keeps its name index entry
  // and its parent until it is deleted.
  EXPECT_EQ(manager_->FindObjectByName("Lamp"), object);
  EXPECT_EQ(object->belongsTo, Root());

  // The destructor takes it off the Blended list too, which leaves other as both first and last
  // member there.
  Delete(object);
  EXPECT_EQ(manager_->GetBlendedList().GetFirst(), other);
  EXPECT_EQ(manager_->GetBlendedList().GetLast(), other);
  EXPECT_EQ(manager_->GetUsableList().GetLast(), other);
}

}  // namespace
