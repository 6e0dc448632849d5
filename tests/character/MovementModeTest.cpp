// The movement-mode framework on a player character without physics: the direction codes, mode
// changes and the speed chain, the basic-only request, jumps remembering where to return, and the
// savegame of the current mode.

#include <gtest/gtest.h>

#include <string>

#include "character/MovementModesBasic.h"
#include "core/storage/ChunkSaver.h"
#include "tests/character/CharacterFixture.h"
#include "tests/core/storage/SavedItems.h"

namespace {

// Drives a started player character through its movement modes and checks the mode objects it
// leaves behind. Sneak, walk and run form a chain that AdvanceMovementMode steps along, while a
// jump stands outside it and keeps the kind to go back to in PreviousKind. A mode object outlives
// a change, so a test can still look at the mode just left, but a load makes the objects anew and
// pointers must be fetched again. The save tests compare raw chunk bytes first and then the state
// read back from them.
class MovementModes : public test::CharacterFixture {
 protected:
  CBaseCharacterObject* Player() {
    CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
    Start(hero);
    return hero;
  }
};

TEST_F(MovementModes, TheInputFlagsGiveTheDirectionCodes) {
  CMovementMode* mode = Player()->GetCurrentMovementMode();
  // On a single axis the higher code wins: forward with backward gives 2, left with right gives 4.
  // A diagonal wins over a single axis, and with all four flags set the first diagonal,
  // forward-left, gives 5. Flags without a direction give 0.
  const struct {
    int32_t flags, code;
  } cases[] = {{0, 0},
               {MOVE_FORWARD, 1},
               {MOVE_BACKWARD, 2},
               {MOVE_FORWARD | MOVE_BACKWARD, 2},
               {MOVE_STRAFE_LEFT, 3},
               {MOVE_STRAFE_LEFT | MOVE_STRAFE_RIGHT, 4},
               {MOVE_FORWARD | MOVE_STRAFE_LEFT, 5},
               {MOVE_FORWARD | MOVE_STRAFE_RIGHT, 6},
               {MOVE_BACKWARD | MOVE_STRAFE_LEFT, 7},
               {MOVE_BACKWARD | MOVE_STRAFE_RIGHT, 8},
               {MOVE_FORWARD | MOVE_BACKWARD | MOVE_STRAFE_LEFT | MOVE_STRAFE_RIGHT, 5},
               {MOVE_JUMP | MOVE_SNEAK, 0}};
  for (const auto& c : cases) {
    // The same mode object serves all cases, so each call must replace the previous Direction; the
    // last case has to bring the 5 before it back to 0.
    mode->DecodeDirection(c.flags);
    EXPECT_EQ(mode->Direction, c.code) << c.flags;
  }
}

TEST_F(MovementModes, TheSpeedChainAndTheBasicOnlyRequestPickTheMode) {
  CBaseCharacterObject* hero = Player();
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  EXPECT_FALSE(hero->IsSpecialControllerMode());
  // The request allows basic modes only, so asking for the wall walk ends in the sneak.
  hero->ChangeMovementMode(MM_WALL_WALK, true, true);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK);
  hero->RequestRunMode();
  // Two steps down from run pass walk and reach sneak. PreviousKind is then run and not walk, so
  // the change is made in one go and not step by step.
  hero->AdvanceMovementMode(-2);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK);
  EXPECT_EQ(hero->GetCurrentMovementMode()->PreviousKind, MM_RUN);
  // Five steps up from sneak go past the end of the chain and stop at run.
  hero->AdvanceMovementMode(5);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  hero->AdvanceMovementMode(0);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  hero->AdvanceMovementMode(-1);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  // The direction goes over; the mode left loses its upright posture.
  hero->RequestSneakMode(true);
  EXPECT_EQ(hero->GetCurrentMovementMode()->Upright, 1);
  // Set by hand to a value other than 0, so that its arrival in the walk shows it was copied.
  hero->GetCurrentMovementMode()->Direction = 3;
  hero->RequestWalkMode();
  EXPECT_EQ(hero->GetCurrentMovementMode()->Direction, 3);
  EXPECT_EQ(hero->FindMovementMode(MM_SNEAK)->Upright, 0);
  // A kind the character has no mode for changes nothing.
  EXPECT_EQ(hero->GetCurrentMovementMode()->ChangeMode(MM_USER, true), nullptr);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  // MM_JUMP goes by the name JUMP_RUN; the jump from a walk is a separate kind, MM_JUMP_WALK.
  EXPECT_EQ(hero->FindMovementModeByName("JUMP_RUN"), hero->FindMovementMode(MM_JUMP));

  // A jump cannot be left without force and changes only the mode it returns to.
  hero->RequestRunMode();
  // Entering the jump from the run needs no force. ChangeMode returns the new mode, or null when
  // it refuses, as it does for the unforced change to walk below.
  ASSERT_NE(hero->GetCurrentMovementMode()->ChangeMode(MM_JUMP, false), nullptr);
  CMovementMode* jump = hero->GetCurrentMovementMode();
  EXPECT_EQ(jump->CanLeave, 0);  // its entry lock
  EXPECT_EQ(jump->ChangeMode(MM_WALK, false), nullptr);
  // The step is applied to the remembered kind: PreviousKind goes from run to walk while the jump
  // stays current, and the step of +1 below takes it back to run.
  hero->AdvanceMovementMode(-1);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_JUMP);
  EXPECT_EQ(jump->PreviousKind, MM_WALK);
  hero->AdvanceMovementMode(1);
  EXPECT_EQ(jump->PreviousKind, MM_RUN);
  // Goes to the kind in PreviousKind, although an unforced ChangeMode was refused above.
  jump->ReturnToBasicMode();
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);

  // A character without modes is left alone.
  CBaseCharacterObject* guard = Character(Template("Guard"), "Guard");
  guard->RequestRunMode();
  guard->AdvanceMovementMode(1);
  EXPECT_EQ(guard->GetActualMovementMode(), MM_NONE);
  EXPECT_FALSE(guard->IsSpecialControllerMode());
}

TEST_F(MovementModes, TheCurrentModeIsSavedAndALoadMakesItCurrentBeforeItReads) {
  CBaseCharacterObject* hero = Player();
  // Passing through the walk's jump first makes PreviousKind MM_JUMP_WALK, which the Prev chunk
  // must then hold as 3. Leaving that jump for the next one takes force.
  hero->GetCurrentMovementMode()->ChangeMode(MM_JUMP_WALK, true);
  hero->GetCurrentMovementMode()->ChangeMode(MM_JUMP, true);
  auto* jump = static_cast<CJumpMovementMode*>(hero->GetCurrentMovementMode());
  jump->Phase = 2;
  jump->Ready = 0;
  jump->ImpulsePending = 0;
  jump->Direction = 6;
  jump->LaunchVector = CVector3(1, 0, 0);
  const std::string file = SaveObject(hero);
  // The kind is stored as four bytes, lowest first. The explicit length 4 is needed because a
  // string built from the literal alone would stop at the first zero byte.
  EXPECT_EQ(test::Payload(file, "MMod"), std::string("\2\0\0\0", 4));
  EXPECT_EQ(test::Payload(file, "mv_C").size(), 93u);
  EXPECT_EQ(test::Payload(file, "Prev"), std::string("\3\0\0\0", 4));
  const std::string own = test::Payload(file, "mvM1");
  // Checked first because the last byte read below, own[28], exists only if the chunk has all 29
  // bytes.
  ASSERT_EQ(own.size(), 29u);
  EXPECT_EQ(own[1], 0);   // the launch has been made
  EXPECT_EQ(own[28], 0);  // a jump is under way
  // Phase lies at bytes 48 to 51 of the common block mv_C, not in the jump's own chunk mvM1.
  EXPECT_EQ(test::Payload(file, "mv_C").substr(48, 4), std::string("\2\0\0\0", 4));  // phase

  // A second character with its own template, so the values checked below can only have come from
  // the file.
  CBaseCharacterObject* copy = Character(Template("Copy", true), "Copy");
  LoadObject(copy);
  ASSERT_EQ(copy->GetActualMovementMode(), MM_JUMP);
  const auto* loaded = static_cast<const CJumpMovementMode*>(copy->GetCurrentMovementMode());
  EXPECT_EQ(loaded->Phase, 2);
  EXPECT_EQ(loaded->Direction, 6);
  EXPECT_EQ(loaded->PreviousKind, MM_JUMP_WALK);
  EXPECT_EQ(loaded->Ready, 0);
  EXPECT_EQ(loaded->LaunchVector.x, 1.0f);

  // Other characters write no mode.
  CBaseCharacterObject* guard = Character(Template("Guard"), "Guard");
  EXPECT_EQ(SaveObject(guard).find("MMod"), std::string::npos);
}

TEST_F(MovementModes, ASavedModeOfNoKindAndChunksOfTheWrongSizeKeepTheState) {
  CBaseCharacterObject* hero = Player();
  // The file is written item by item here, since saving a real character would not produce an
  // unknown kind or a cut chunk.
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  uint8_t player = 1;
  gChunkSaver.SaveItem("PLYR", player);
  int32_t kind = 19;  // no mode has it
  gChunkSaver.SaveItem("MMod", kind);
  ASSERT_TRUE(gChunkSaver.Close());
  // Cleared so that the message found below comes from this load.
  ClearLog();
  LoadObject(hero);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  EXPECT_NE(FindLogged("the saved movement mode 19 is none of its modes"), "");

  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  gChunkSaver.SaveItem("PLYR", player);
  kind = MM_WALK;
  gChunkSaver.SaveItem("MMod", kind);
  // 40 zero bytes where 93 are expected. Had they been copied in, they would have overwritten the
  // start of the mode's state with zeros.
  uint8_t shortBlock[40] = {};
  gChunkSaver.SaveItem("mv_C", shortBlock, 40);
  // Two bytes instead of four. The value 3 would be MM_JUMP_WALK, so PreviousKind still being run
  // below shows that the chunk was not used.
  int16_t shortPrevious = 3;
  gChunkSaver.SaveItem("Prev", shortPrevious);
  ASSERT_TRUE(gChunkSaver.Close());
  ClearLog();
  LoadObject(hero);
  // The load made the modes anew: the walk keeps what it was made with, not the zeros of a cut block.
  EXPECT_EQ(hero->GetActualMovementMode(), MM_WALK);
  EXPECT_EQ(hero->GetCurrentMovementMode()->NoiseMultiplier, 1.0f);
  EXPECT_EQ(hero->GetCurrentMovementMode()->CanLeave, 1);
  EXPECT_EQ(hero->GetCurrentMovementMode()->PreviousKind, MM_RUN);
  EXPECT_NE(FindLogged("chunk 'mv_C' holds 40 bytes instead of 93"), "");
  EXPECT_NE(FindLogged("chunk 'Prev' holds 2 bytes instead of 4"), "");
}

}  // namespace
