// The game control's share of a savegame: the "GAME" group's chunks in their order, the three "gcon"
// images with every field at its stored offset (reserved bytes zero), and the targetter's two images.
// A chunk of another size is logged and its fields keep their values.

#include <cstring>

#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "character/vehicles/VehicleObject.h"

namespace {

using character_chunks::CBlockCursor;

constexpr const char* kKind = "Game control";
constexpr const char* kOwner = "GAME";

// Adds the owner and kind shared by this file's chunks. Callers treat a true result on reading as
// meaning that the field's bytes have been filled.
bool Exact(ChunkSaver& saver, const char* tag, void* field, int32_t size) {
  return character_chunks::TransferExact(saver, tag, field, size, kOwner, kKind);
}

// One of the chunks that share a tag: reading moves on to the next one of them first.
bool ExactNext(ChunkSaver& saver, const char* tag, void* field, int32_t size) {
  // Chunks with one tag are told apart only by position, so they must be read in the order they
  // were written. When no further one is found, the field is not touched.
  if (saver.IsReading() && !saver.SkipToNextChild(tag)) return false;
  return Exact(saver, tag, field, size);
}

}  // namespace

// One offset list serves both directions: with writing true the fields go into the buffer, with
// false they come back out. The numbers are positions in the stored chunk, so changing one breaks
// existing saves.
void CGameControl::FirstImage(uint8_t* bytes, bool writing) {
  CBlockCursor c(bytes, writing);
  c.At(8, BackShockActive);
  c.At(16, BackShockStart);
  c.At(24, BackShockEnd);
  c.At(32, BackShockStrength);
  c.At(36, BackShockPeak);
  c.At(40, QuakeActive);
  c.At(48, QuakeStart);
  c.At(56, QuakeDuration);
  c.At(60, QuakeAmplitudeA);
  c.At(64, QuakeAmplitudeB);
  c.At(68, QuakeFrequencyA);
  c.At(72, QuakeFrequencyB);
  c.At(80, SavedZoom);
  c.At(84, TppPitch);
  c.At(92, TargetPosition);
  c.At(108, TargetRotation);
  c.At(124, TargetZoom);
  c.At(128, StartPosition);
  c.At(144, StartRotation);
  c.At(160, StartZoom);
  c.At(168, ForwardSpringFactor);
  c.At(172, BackwardSpringFactor);
  c.At(232, ForwardSpringRamp);
  c.At(236, DistanceRamp);
  c.At(240, BackwardSpringRamp);
  c.At(244, DistanceRampStart);
  c.At(248, TppDistance);
  c.At(260, UnclippedDistance);
  c.At(264, DistanceUnclipped);
  c.At(268, PlayerHeadPoint);
  c.At(300, DistanceRatio);
  c.At(304, SmoothedDistance);
  c.At(308, CameraResetPending);
  c.At(312, FreeCameraOffset);
  c.At(344, PropertyTransitionActive);
  c.At(348, TransitionFrom);
  // TransitionFrom has 240 bytes before this offset (348 + 240 = 588), so a settings block that
  // outgrew them would overlap the next.
  c.At(588, TransitionTo);
  c.At(832, PropertyTransitionStart);
  c.At(840, PropertyTransitionDuration);
}

void CGameControl::SecondImage(uint8_t* bytes, bool writing) {
  CBlockCursor c(bytes, writing);
  c.At(4, ReferenceRotation);
  c.At(16, YawLimitActive);
  c.At(17, ReferenceRotationStored);
  c.At(20, YawLimitInput);
  c.At(24, BodyYaw);
  c.At(28, StoredCameraRotation);
  c.At(40, ResetTime);
  c.At(48, ForceObjectBlending);
  // Three settings blocks lie end to end, 240 bytes apart: 52, 292, 532, ending at 772 where the
  // flags begin.
  c.At(52, CameraSettings);
  c.At(292, CameraSettingsActual);
  c.At(532, CameraSettingsOld);
  // Offsets 772 to 775 leave one byte for each of these four fields.
  c.At(772, SettingsTransitionActive);
  c.At(773, TppModeSwitchPending);
  c.At(774, TPPMode);
  c.At(775, InputLocked);
  c.At(776, LookAtPointCopy);
  c.At(792, SettingsTransitionStart);
  c.At(800, UpDownJumpStart);
  c.At(808, UpDownJumpState);
  c.At(812, UpDownJumpAmount);
  c.At(816, SettingsPitchCopy);
  c.At(820, FovInput);
  c.At(824, MouseSensitivityMultiplier);
  c.At(828, ForwardAngleKept);
  c.At(832, ForwardAngle);
  c.At(836, SpecialCameraMode);
  c.At(837, ModeDrivenCamera);
  c.At(840, CameraRotationStored);
  c.At(860, DoubleTapKey);
  c.At(864, CameraLengthDistance);
  c.At(868, TppModeSwitching);
}

void CGameControl::ThirdImage(uint8_t* bytes, bool writing) {
  CBlockCursor c(bytes, writing);
  c.At(4, VehicleView);
  c.At(8, VehicleSteeringLocked);
  c.At(9, VehicleThrottleLocked);
  c.At(10, VehicleHandbrakeValue);
  c.At(12, SpringMinDistance);
  c.At(16, SpringParamA);
  c.At(20, SpringParamB);
  c.At(24, SpringTime);
}

// The direction comes from gChunkSaver, not from the parameter. The result is 1 even when chunks
// were refused.
int CGameControl::Serialize(int /*direction*/) {
  ChunkSaver& saver = gChunkSaver;
  const bool writing = saver.IsWriting();

  // These settings are also stored at offset 292 of the second image, which is applied later, so
  // on loading that copy wins if both are accepted.
  Exact(saver, "camS", &CameraSettingsActual, CCameraSettings::kSavedSize);
  // The local gives the chunk a fixed four-byte size whatever type CameraMode has.
  int32_t mode = CameraMode;
  if (Exact(saver, "Cmod", &mode, sizeof mode)) CameraMode = mode;

  // An image is built from the fields in both directions, so that a chunk that is missing or refused
  // leaves every field as it was.
  auto image = [&](const char* tag, int32_t size, void (CGameControl::*fields)(uint8_t*, bool)) {
    // The size must reach past the end of the last field in the list; in the first image that
    // field starts at 840.
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    (this->*fields)(bytes.data(), true);
    if (ExactNext(saver, tag, bytes.data(), size) && !writing) (this->*fields)(bytes.data(), false);
  };
  image("gcon", kFirstImageSize, &CGameControl::FirstImage);
  saver.SaveObjectRef("Lobj", LinkedObject);
  Exact(saver, "LPos", &LinkedPosition, sizeof LinkedPosition);
  Exact(saver, "LRot", &LinkedRotation, sizeof LinkedRotation);
  Exact(saver, "LZom", &LinkedZoom, sizeof LinkedZoom);
  saver.SaveObjectRef("$Vel", PlayerVehicle);
  saver.SaveObjectRef("$SCT", SpringTarget);
  image("gcon", kSecondImageSize, &CGameControl::SecondImage);
  image("gcon", kThirdImageSize, &CGameControl::ThirdImage);
  saver.SaveObjectRefPair("$SKB", SpringNode);
  for (CSpringCameraData* data : {&SpringCameraDataA, &SpringCameraDataB}) {
    // Four zero bytes come first, then the positions, which may take at most 36 bytes. The buffer
    // starts with the current values.
    uint8_t bytes[40] = {};
    std::memcpy(bytes + 4, data->positions, sizeof data->positions);
    if (ExactNext(saver, "SCDa", bytes, sizeof bytes) && !writing)
      std::memcpy(data->positions, bytes + 4, sizeof data->positions);
  }
  Targetter.Serialize(saver);
  // No chunk here stores this pointer, so loading clears it rather than keeping one from before
  // the load.
  if (!writing) LinkedDollElement = nullptr;
  return 1;
}
