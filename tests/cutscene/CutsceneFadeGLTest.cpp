// The cutscene's screen fade drawn through the cutscene camera on a GL context of SDL's offscreen video
// (320 x 240, the picture 320 x 160 between the letterbox bars): a fade action at half its way over a
// white picture, and a skip's darkening to black.
#include <gtest/gtest.h>

#include "cutscene/Cutscene.h"
#include "cutscene/CutscenePictureActions.h"
#include "render/camera/CutsceneCamera.h"
#include "tests/render/camera/CameraFixture.h"

namespace {

using test::Rgba;

class CutsceneFade : public test::CameraFixture {};

TEST_F(CutsceneFade, AFadeHalfWayGreysThePictureAndLeavesTheBarsBlack) {
  CutsceneCamera camera(0, 0);
  camera.SetViewport(kWidth, kHeight, 0, 0);
  CCutscene cutscene;
  cutscene.FadeFullScreen = 0;
  auto* fade = new CCutsceneActionScreenFade();
  fade->SetStartTime(1.0f);
  fade->SetLength(2.0f);
  fade->Resolved = 1;
  cutscene.AddAction(fade);
  cutscene.UpdateTimeline(0.0f, nullptr, false, false);
  cutscene.UpdateTimeline(2.0f, nullptr, false, false);
  Clear(1, 1, 1);
  camera.DrawLetterbox();
  cutscene.DrawScreenFade(&camera);
  EXPECT_TRUE(Near(Pixel(160, 120), Rgba{128, 128, 128, 255}, 2));
  EXPECT_TRUE(Near(Pixel(160, 10), Rgba{0, 0, 0, 255}, 0)) << "the bar stays black";
  EXPECT_TRUE(Near(Pixel(160, 230), Rgba{0, 0, 0, 255}, 0));

  // A skip at its end: the whole picture black.
  cutscene.SkipStart = 2.0f;
  CCutscene::LastTime = cutscene.GetEnd();
  Clear(1, 1, 1);
  cutscene.DrawScreenFade(&camera);
  EXPECT_TRUE(Near(Pixel(160, 120), Rgba{0, 0, 0, 255}, 0));
}

}  // namespace
