/*
 * Keeps an ordered list of root elements and connects it with the game's mouse, the scripts and
 * the renderer. Mouse callbacks turn pixels into interface units, UpdateFocus finds the element
 * under the cursor, and clicks and drags then reach it through focus_, pressed_ and dragState_.
 * Script handlers run in the middle of these steps and may take elements out, so Remove clears
 * both slots through ForgetElement and the press and focus code reads focus_ again after a
 * handler. OnBecomeActive and OnBecomeInactive must alternate, because each uses a value the other
 * one saved.
 */
#include "ui/UserInterfaceScreen.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/frame/GameFrame.h"
#include "core/input/Mouse.h"
#include "core/time/GlobalTimer.h"
#include "render/gl/GLState.h"
#include "render/textures/TextureImage.h"
#include "render/textures/TextureManager.h"
#include "script/LuaSystem.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfaceGameHooks.h"
#include "ui/UserInterfaceText.h"

namespace {

// The game's mouse and game keys, through its hooks (none without a game).
CMouse* GameMouse() {
  CUserInterfaceGameHooks* game = GetUserInterfaceGameHooks();
  return game ? game->GetMouse() : nullptr;
}
// Without a game the key counts as up and wentDown keeps the value the caller gave it, so callers
// set it to false first.
bool GameKeyState(int key, bool& wentDown) {
  CUserInterfaceGameHooks* game = GetUserInterfaceGameHooks();
  return game && game->GetGameKeyState(key, wentDown);
}

}  // namespace

CLEUserInterfaceScreen::CLEUserInterfaceScreen() {
  // The window's centre stands in until EnableMouse or OnBecomeActive saves the real position of
  // the system cursor.
  savedSystemCursor_ =
      CVector2(static_cast<float>(WindowWidth() / 2), static_cast<float>(WindowHeight() / 2));
  // Starting the offset at the creation time makes the first activation set it to the time of that
  // activation. Created at tick 1000 and first activated at 1500, the screen gets 1000 + (1500 -
  // 1000) = 1500.
  inactiveOffset_ = gGlobalTimer.GetUniversalTime().Ticks();
  // A new screen counts as inactive since its creation until it first becomes active.
  inactiveSince_ = inactiveOffset_;
  SetTag("CLEUserInterfaceScreen");
}

CLEUserInterfaceScreen::~CLEUserInterfaceScreen() {
  // A script may delete the current screen: the game must not draw or feed it again.
  CUserInterfaceGameHooks* game = GetUserInterfaceGameHooks();
  if (game && game->GetCurrentScreen() == this) game->AddInterfaceScreen(nullptr, true);
  // Runs while the screen's members still exist, since the "delete" handlers it raises may call
  // back into this screen.
  DeleteContent();
  for (int i = 0; i < kCursorCount; ++i) RemoveMouseCursor(i);
}

void CLEUserInterfaceScreen::LoadMouseCursor(int index, const char* fileName) {
  if (index < 0 || index >= kCursorCount) return;
  // The old texture goes before the new name is checked, so a null file name simply empties the
  // slot.
  RemoveMouseCursor(index);
  if (!gTextureManager || !fileName) return;
  const int32_t id = gTextureManager->RegisterTexture(fileName, TEXTURE_UI);
  const int32_t loaded = gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
  cursors_[index] = loaded;
  CTexture* texture = loaded >= 0 ? gTextureManager->GetTexture(loaded) : nullptr;
  if (!texture) return;
  if (texture->image) {
    cursorSize_[index][0] = texture->image->width;
    cursorSize_[index][1] = texture->image->height;
  }
  // This one reference lasts as long as the slot holds the texture; RemoveMouseCursor gives it
  // back.
  texture->Bind();
}

void CLEUserInterfaceScreen::RemoveMouseCursor(int index) {
  if (index < 0 || index >= kCursorCount || cursors_[index] < 0) return;
  if (gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(cursors_[index])) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  // The slot is emptied even when the manager or the texture is already gone, so a second call
  // returns at the guard and nothing is unbound twice.
  cursors_[index] = -1;
  cursorSize_[index][0] = cursorSize_[index][1] = 0;
}

void CLEUserInterfaceScreen::RenderCursor() {
  // The test for a negative currentCursor_ must come before the array access, because
  // SetCurrentCursor stores -1 for "no cursor".
  if (!mouseEnabled_ || currentCursor_ < 0 || cursors_[currentCursor_] < 0 || !gTextureManager) return;
  CTexture* texture = gTextureManager->GetTexture(cursors_[currentCursor_]);
  if (!texture) return;
  const float x = cursor_.x, y = cursor_.y;
  const float w = static_cast<float>(cursorSize_[currentCursor_][0]);
  const float h = static_cast<float>(cursorSize_[currentCursor_][1]);
  // Bound once at loading; drawing takes no further reference.
  glBindTexture(GL_TEXTURE_2D, texture->glName);
  GLEnable(GL_TEXTURE_2D);
  SetBlendMode(R_ALPHA);
  CColoredTexturedVertex quad[4];
  // The two upper corners take v = 1 and the lower ones v = 0: interface y grows downwards while v
  // grows upwards in the picture.
  SetColoredTexturedVertex(quad[0], x, y, 0, 255, 255, 255, 255, 0, 1);
  SetColoredTexturedVertex(quad[1], x + w, y, 0, 255, 255, 255, 255, 1, 1);
  SetColoredTexturedVertex(quad[2], x + w, y + h, 0, 255, 255, 255, 255, 1, 0);
  SetColoredTexturedVertex(quad[3], x, y + h, 0, 255, 255, 255, 255, 0, 0);
  DrawVertexArray(GL_QUADS, 4, quad, 3);
  SetBlendMode(R_NONE);
  GLDisable(GL_TEXTURE_2D);
}

// At least 1, as the height below, so that the conversions from pixels never divide by zero before
// the window has a size.
int CLEUserInterfaceScreen::WindowWidth() {
  return GameFrame().displayWidth > 0 ? GameFrame().displayWidth : 1;
}

int CLEUserInterfaceScreen::WindowHeight() {
  return GameFrame().displayHeight > 0 ? GameFrame().displayHeight : 1;
}

// Both axes scale on their own, so the picture stretches with the window's aspect. In a 1920 x
// 1080 window (512, 384) becomes (512 / 1024 * 1920, 1080 / 768 * 384) = (960, 540).
void CLEUserInterfaceScreen::UIToScreen(CVector2& v) {
  v.x = v.x / kWidth * static_cast<float>(WindowWidth());
  v.y = static_cast<float>(WindowHeight()) / kHeight * v.y;
}

void CLEUserInterfaceScreen::ScreenToUI(CVector2& v) {
  v.x = kWidth * v.x / static_cast<float>(WindowWidth());
  v.y = kHeight * v.y / static_cast<float>(WindowHeight());
}

void CLEUserInterfaceScreen::Add(CLEUserInterfaceElement* element) {
  Insert(element, GetElementCount());
}

bool CLEUserInterfaceScreen::Insert(CLEUserInterfaceElement* element, int index) {
  if (!element || index < 0 || index > GetElementCount()) return false;
  // An element has one place: it leaves its parent or its screen first.
  element->Detach();
  // Detach may have shortened this very list, so the index checked above can now lie past the end.
  // With three roots, moving the first one to index 3 leaves two after Detach, and the index
  // becomes 2, the new end.
  index = std::min(index, GetElementCount());
  roots_.insert(roots_.begin() + index, element);
  element->SetScreen(this);
  // A new root takes over the screen's current flag together with its whole subtree, whatever it
  // was set to before.
  element->PauseAware(pauseAware_, true);
  return true;
}

void CLEUserInterfaceScreen::Remove(CLEUserInterfaceElement* element) {
  if (!element) return;
  roots_.erase(std::remove(roots_.begin(), roots_.end(), element), roots_.end());
  element->SetScreen(nullptr);
  // Without this, pressed_ or focus_ could go on pointing at the element or one of its descendants
  // after a script deletes it.
  ForgetElement(element);
}

void CLEUserInterfaceScreen::DeleteContent() {
  // Cleared up front, so the removals below send no focus or drag events to elements that are
  // about to go.
  pressed_ = nullptr;
  focus_ = nullptr;
  dragState_ = 0;
  // Takes the front element until none is left instead of iterating, because a "delete" handler
  // may change the list. Each element leaves the roots before its handler runs, so it is not
  // handled twice, and a root added by a handler is taken out as well.
  while (!roots_.empty()) {
    CLEUserInterfaceElement* element = roots_.front();
    Remove(element);
    element->CallScriptDelete();
  }
}

void CLEUserInterfaceScreen::ForgetElement(CLEUserInterfaceElement* element) {
  if (!element) return;
  // The element may hold the pressed or focus element as a descendant.
  for (CLEUserInterfaceElement* e = pressed_; e; e = e->GetParent()) {
    if (e == element) {
      dragState_ = 0;
      pressed_ = nullptr;
      break;
    }
  }
  for (CLEUserInterfaceElement* e = focus_; e; e = e->GetParent()) {
    if (e == element) {
      focus_ = nullptr;
      break;
    }
  }
}

CLEUserInterfaceElement* CLEUserInterfaceScreen::GetElementByIndex(int index) const {
  return index >= 0 && index < GetElementCount() ? roots_[index] : nullptr;
}

CVector2 CLEUserInterfaceScreen::SystemCursor() {
  CMouse* mouse = GameMouse();
  if (!mouse) return CVector2(0, 0);
  return CVector2(mouse->GetCursorX(), mouse->GetCursorY());
}

void CLEUserInterfaceScreen::MoveSystemCursor(CVector2 pixels) {
  if (CMouse* mouse = GameMouse()) mouse->SetCursorPosition(pixels.x, pixels.y, false);
}

void CLEUserInterfaceScreen::EnableMouse(bool on) {
  // Enabling twice must not save the system cursor again, or the position to restore later would
  // be replaced by the interface's own.
  if (on == mouseEnabled_) return;
  mouseEnabled_ = on;
  if (on) {
    savedSystemCursor_ = SystemCursor();
    CVector2 pixels = cursor_;
    UIToScreen(pixels);
    MoveSystemCursor(pixels);
    UpdateFocus();
  } else {
    if (focus_) focus_->OnLooseFocus();
    focus_ = nullptr;
    MoveSystemCursor(savedSystemCursor_);
  }
  // Button releases are not taken while the mouse is off, so a flag left set here would still
  // claim a held button after the mouse is enabled again.
  leftHeld_ = middleHeld_ = rightHeld_ = false;
  dragState_ = 0;
}

// Does not apply the mouse limit itself; ClampCursorToMouseLimit computes a position inside the
// limit and then calls this.
void CLEUserInterfaceScreen::SetCursorPosition(float x, float y) {
  cursor_ = CVector2(x, y);
  CVector2 pixels = cursor_;
  UIToScreen(pixels);
  MoveSystemCursor(pixels);
  UpdateFocus();
}

void CLEUserInterfaceScreen::SetMouseLimit(float left, float top, float right, float bottom) {
  // Written as a negated test so that NaN bounds, for which every comparison is false, are
  // rejected too.
  if (!(left < right && top < bottom)) return;
  mouseLimit_[0] = left;
  mouseLimit_[1] = top;
  mouseLimit_[2] = right;
  mouseLimit_[3] = bottom;
  ClampCursorToMouseLimit();
}

void CLEUserInterfaceScreen::ClampCursorToMouseLimit() {
  float x = cursor_.x, y = cursor_.y;
  // A cursor exactly on an edge stays. With a right limit of 1024, x = 1030 becomes 1022, and the
  // system cursor is moved along only when a coordinate changed.
  if (x < mouseLimit_[0]) x = mouseLimit_[0] + 2;
  if (y < mouseLimit_[1]) y = mouseLimit_[1] + 2;
  if (x > mouseLimit_[2]) x = mouseLimit_[2] - 2;
  if (y > mouseLimit_[3]) y = mouseLimit_[3] - 2;
  if (x != cursor_.x || y != cursor_.y) SetCursorPosition(x, y);
}

bool CLEUserInterfaceScreen::OnMouseMove(int pixelX, int pixelY) {
  if (!mouseEnabled_) return false;
  cursor_ = CVector2(static_cast<float>(pixelX) * kWidth / static_cast<float>(WindowWidth()),
                     static_cast<float>(pixelY) * kHeight / static_cast<float>(WindowHeight()));
  ClampCursorToMouseLimit();
  if (dragState_ == 0 && pressed_) {
    // A press becomes a drag at the first move with a button held: 1 for left, 3 for right, 2 for
    // middle, with left winning over right and right over middle. The state is set before
    // OnBeginDrag, so the handler already sees the drag, and the focus is updated only afterwards.
    dragState_ = leftHeld_ ? 1 : rightHeld_ ? 3 : middleHeld_ ? 2 : 0;
    if (dragState_ != 0) pressed_->OnBeginDrag();
  }
  UpdateFocus();
  return true;
}

bool CLEUserInterfaceScreen::OnLButtonDown() {
  if (!mouseEnabled_) return false;
  leftHeld_ = true;
  // Elements may have moved, appeared or gone since the last mouse move, so the focus is looked up
  // again before the click is sent.
  UpdateFocus();
  CLEUserInterfaceElement* target = focus_;
  if (target) {
    // Handlers get the click relative to the element's own position: an element at (100, 50)
    // clicked at (130, 70) receives (30, 20).
    const CVector2 anchor = target->GetGlobalPosition();
    target->OnLClick(CVector2(cursor_.x - anchor.x, cursor_.y - anchor.y));
  }
  // The script may have deleted the element in its handler (the focus slot is then clear).
  pressed_ = focus_;
  return true;
}

bool CLEUserInterfaceScreen::OnRButtonDown() {
  if (!mouseEnabled_) return false;
  rightHeld_ = true;
  UpdateFocus();
  CLEUserInterfaceElement* target = focus_;
  if (target) {
    const CVector2 anchor = target->GetGlobalPosition();
    target->OnRClick(CVector2(cursor_.x - anchor.x, cursor_.y - anchor.y));
  }
  // Read from focus_ again and not from target, which the click handler may have deleted.
  pressed_ = focus_;
  return true;
}

// Uses the focus as it stands and leaves leftHeld_ and pressed_ alone, so a double click by itself
// does not arm a left drag.
bool CLEUserInterfaceScreen::OnLButtonDblClk() {
  if (!mouseEnabled_) return false;
  if (focus_) {
    const CVector2 anchor = focus_->GetGlobalPosition();
    focus_->OnLDblClick(CVector2(cursor_.x - anchor.x, cursor_.y - anchor.y));
  }
  return true;
}

bool CLEUserInterfaceScreen::OnLButtonUp() {
  if (!mouseEnabled_) return false;
  // Releasing any of the three buttons ends a running drag, whichever button began it. As EndDrag
  // empties pressed_, a button still held cannot start another drag without a new press.
  EndDrag();
  leftHeld_ = false;
  return true;
}

bool CLEUserInterfaceScreen::OnRButtonUp() {
  if (!mouseEnabled_) return false;
  EndDrag();
  rightHeld_ = false;
  return true;
}

bool CLEUserInterfaceScreen::OnMButtonDown() {
  if (!mouseEnabled_) return false;
  middleHeld_ = true;
  UpdateFocus();
  pressed_ = focus_;
  return true;
}

bool CLEUserInterfaceScreen::OnMButtonUp() {
  if (!mouseEnabled_) return false;
  EndDrag();
  middleHeld_ = false;
  return true;
}

bool CLEUserInterfaceScreen::KeyPressed(int key) const {
  bool wentDown = false;
  return key != 0 && GameKeyState(key, wentDown);
}

bool CLEUserInterfaceScreen::KeyPressedForTheFirstTime(int key) const {
  bool wentDown = false;
  return key != 0 && GameKeyState(key, wentDown) && wentDown;
}

bool CLEUserInterfaceScreen::KeyReleasedForTheFirstTime(int key) const {
  CUserInterfaceGameHooks* game = GetUserInterfaceGameHooks();
  // A key that is not latched is answered here without asking for its state.
  if (key <= 0 || !game || !game->IsGameKeyLatched(key)) return false;
  bool wentDown = false;
  return !game->GetGameKeyState(key, wentDown) && !wentDown;
}

void CLEUserInterfaceScreen::ResetKeyboard() {
  if (CUserInterfaceGameHooks* game = GetUserInterfaceGameHooks()) game->ResetKeyboard();
}

void CLEUserInterfaceScreen::EndDrag() {
  // After a plain click pressed_ keeps its element until the next press. That starts no drag
  // later, because OnMouseMove also needs a held button.
  if (dragState_ == 0) return;
  CLEUserInterfaceElement* source = pressed_;
  // Both slots are cleared before the handler runs, so a handler that deletes the source or ends
  // the drag again finds it already finished. The element under the cursor is passed as the drop
  // target; it may be null or the source itself.
  pressed_ = nullptr;
  dragState_ = 0;
  if (source) source->OnEndDrag(focus_);
}

void CLEUserInterfaceScreen::UpdateFocus() {
  CLEUserInterfaceElement* found = nullptr;
  // Searches from the last root to the first, the reverse of the drawing order in PureRender, so
  // the element drawn on top wins.
  for (auto it = roots_.rbegin(); it != roots_.rend() && !found; ++it)
    found = (*it)->FindElementAt(cursor_, false);
  if (found == focus_) return;
  CLEUserInterfaceElement* old = focus_;
  // Stored before the handlers run, so that a nested UpdateFocus or ForgetElement works on the new
  // state.
  focus_ = found;
  if (old) old->OnLooseFocus();
  // The handler of the old element may have deleted the found one or moved the focus on;
  // OnGetFocus is sent only if focus_ still names it.
  if (found && focus_ == found) found->OnGetFocus();
}

void CLEUserInterfaceScreen::Fire(const char* event) {
  gLua.CallElementMethod(this, event);
}

bool CLEUserInterfaceScreen::OnProcessInput() {
  // Reset before the event, so a script that does not call ReturnBool answers false. The three
  // questions share this one slot.
  answer_ = false;
  Fire("OnProcessInput");
  return answer_;
}

bool CLEUserInterfaceScreen::IsStandardInputDisabled() {
  answer_ = false;
  Fire("IsStandardInputDisabled");
  return answer_;
}

bool CLEUserInterfaceScreen::IsFadingComplete() {
  answer_ = false;
  Fire("IsFadingComplete");
  return answer_;
}

void CLEUserInterfaceScreen::OnScreenResolutionChanged() {
  const std::vector<CLEUserInterfaceElement*> roots = roots_;
  for (CLEUserInterfaceElement* element : roots) element->OnScreenResolutionChanged();
}

void CLEUserInterfaceScreen::OnBecomeActive(CLEUserInterfaceScreen* previous) {
  // Adds the time spent inactive. With an offset of 1500, inactive at tick 2000 and active again
  // at 2600, it becomes 2100. A second call without OnBecomeInactive in between would count the
  // same gap again.
  inactiveOffset_ += gGlobalTimer.GetUniversalTime().Ticks() - inactiveSince_;
  if (mouseEnabled_) {
    savedSystemCursor_ = SystemCursor();
    CVector2 pixels = cursor_;
    UIToScreen(pixels);
    MoveSystemCursor(pixels);
    UpdateFocus();
  }
  if (previous) {
    gLua.CallElementMethodElement(this, "OnBecomeActive", previous);
  } else {
    Fire("OnBecomeActive");
  }
}

void CLEUserInterfaceScreen::OnBecomeInactive(CLEUserInterfaceScreen* next) {
  // Gives back the position saved on activation before the script event, so a cursor position the
  // handler sets is not overwritten here.
  if (mouseEnabled_) MoveSystemCursor(savedSystemCursor_);
  if (next) {
    gLua.CallElementMethodElement(this, "OnBecomeInactive", next);
  } else {
    Fire("OnBecomeInactive");
  }
  // Taken after the event, so the time its handler needs still counts as active.
  inactiveSince_ = gGlobalTimer.GetUniversalTime().Ticks();
}

void CLEUserInterfaceScreen::OnDeleteObject(CBaseObject* object) {
  gLua.CallElementMethodObject(this, "OnObjectDeleted", object);
  // Copied after the screen's own event, so roots its handler added or removed are already taken
  // into account.
  const std::vector<CLEUserInterfaceElement*> roots = roots_;
  for (CLEUserInterfaceElement* element : roots) element->OnObjectDeleted(object);
}

// Leaves overlay mode in the middle of a Render pass; Exit3DMode must follow before more of the
// interface is drawn, since the rest of the pass relies on overlay mode.
void CLEUserInterfaceScreen::Enter3DMode() {
  SetOverlayMode(false, static_cast<int>(kWidth), static_cast<int>(kHeight));
}

void CLEUserInterfaceScreen::Exit3DMode() {
  SetOverlayMode(true, static_cast<int>(kWidth), static_cast<int>(kHeight));
}

void CLEUserInterfaceScreen::PauseAware(bool on, bool recursive) {
  // Insert hands this flag to later roots, so a call that is not recursive affects only elements
  // added from now on.
  pauseAware_ = on;
  if (!recursive) return;
  for (CLEUserInterfaceElement* element : roots_) element->PauseAware(on, true);
}

void CLEUserInterfaceScreen::CallScript(const char* method, bool recursive) {
  if (!method) return;
  Fire(method);
  if (!recursive) return;
  const std::vector<CLEUserInterfaceElement*> roots = roots_;
  for (CLEUserInterfaceElement* element : roots) element->CallScript(method, true);
}

void CLEUserInterfaceScreen::Render() {
  SetOverlayMode(true, static_cast<int>(kWidth), static_cast<int>(kHeight));
  PureRender();
  SetOverlayMode(false, static_cast<int>(kWidth), static_cast<int>(kHeight));
}

// Leaves overlay mode to the caller, as Render does around it. Roots are drawn first to last, so
// later ones cover earlier ones, and the cursor comes after them all; only "OnAfterRender" can
// still draw over it.
void CLEUserInterfaceScreen::PureRender() {
  const float black[4] = {0, 0, 0, 1};
  SetFog(0, black, 0, 0, 0);
  Fire("OnBeforeRender");
  const float clip[4] = {0, 0, kWidth, kHeight};
  // A script may remove or delete elements while the tree is drawn: walk a copy, skip what left.
  const std::vector<CLEUserInterfaceElement*> roots = roots_;
  for (CLEUserInterfaceElement* element : roots) {
    // Compares pointer values only, so an element deleted by an earlier handler is skipped without
    // being accessed.
    if (std::find(roots_.begin(), roots_.end(), element) != roots_.end())
      element->Render(CVector2(0, 0), clip);
  }
  RenderCursor();
  Fire("OnAfterRender");
}

// Draws an element without it being one of the roots, clipped to the whole interface space;
// overlay mode is again up to the caller.
void CLEUserInterfaceScreen::RenderFreeElement(CLEUserInterfaceElement* element) {
  if (!element) return;
  const float clip[4] = {0, 0, kWidth, kHeight};
  element->Render(CVector2(0, 0), clip);
}

void CLEUserInterfaceScreen::OnRefresh() {
  Fire("OnRefresh");
}

void CLEUserInterfaceScreen::OnCutsceneBegin() {
  Fire("OnCutsceneBegin");
}

void CLEUserInterfaceScreen::OnCutsceneEnd() {
  Fire("OnCutsceneEnd");
}

void CLEUserInterfaceScreen::OnSetDialogText(CBaseObject* object, const char16_t* speaker,
                                             const char16_t* text) {
  // The flags tell a null string from an empty one: for an empty speaker GetSpeakerName returns a
  // pointer to an empty string, for a null one it returns null.
  hasSpeaker_ = speaker != nullptr;
  hasDialog_ = text != nullptr;
  speaker_ = speaker ? speaker : u"";
  dialog_ = text ? text : u"";
  if (object) {
    gLua.CallElementMethodObject(this, "OnSetDialogText", object);
  } else {
    Fire("OnSetDialogText");
  }
  // The texts last only for the event, so a pointer obtained from GetSpeakerName or GetDialogText
  // must not be relied on after the handler returns.
  hasSpeaker_ = hasDialog_ = false;
  speaker_.clear();
  dialog_.clear();
}

void CLEUserInterfaceScreen::AppendSpeakerName(CLEUserInterfaceText* text) const {
  if (text && hasSpeaker_) text->AppendWideText(speaker_.c_str());
}

void CLEUserInterfaceScreen::AppendDialogText(CLEUserInterfaceText* text) const {
  if (text && hasDialog_) text->AppendWideText(dialog_.c_str());
}

void CLEUserInterfaceScreen::OnFade(const float colour[4], float seconds) {
  // Colour and time are stored before the event, so the handler can read them from the screen;
  // colour must point to four floats.
  std::copy(colour, colour + 4, FadeColor);
  FadeTime = seconds;
  Fire("OnFade");
}
