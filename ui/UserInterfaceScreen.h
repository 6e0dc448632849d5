#pragma once
// CLEUserInterfaceScreen: the root of one tree of user-interface elements in the fixed 1024 x 768
// interface space (x right, y down), converted to the window's pixels with the client size. The current
// screen takes the mouse from the game (cursor, mouse limit, focus, clicks, drags), is asked each frame
// whether it takes the input, is drawn after the scene and passes engine notifications to its script
// as events by name. It also keeps the clock of its elements that are not pause-aware, which stands
// still while the screen is not current. The screen does not own its root elements. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "math/Vector2.h"
#include "script/LuaElement.h"

class CBaseObject;
class CLEUserInterfaceElement;
class CLEUserInterfaceText;

class CLEUserInterfaceScreen : public CLuaElement {
 public:
  static constexpr float kWidth = 1024.0f;
  static constexpr float kHeight = 768.0f;

  CLEUserInterfaceScreen();
  // Takes every root element out and raises its script method "delete".
  ~CLEUserInterfaceScreen() override;
  CLEUserInterfaceScreen(const CLEUserInterfaceScreen&) = delete;
  CLEUserInterfaceScreen& operator=(const CLEUserInterfaceScreen&) = delete;

  // Interface units to window pixels and back, in place, with the game's client size.
  static void UIToScreen(CVector2& v);
  static void ScreenToUI(CVector2& v);
  static int WindowWidth();
  static int WindowHeight();

  // Appends a root element (null ignored) and hands it the screen and the pause-aware flag.
  void Add(CLEUserInterfaceElement* element);
  // Inserts before the index (the end at most); false (nothing changed) for a null element or an index
  // outside 0..count. An element that stood elsewhere (another parent, another screen's or this screen's
  // roots) leaves that place first.
  bool Insert(CLEUserInterfaceElement* element, int index);
  // Takes every occurrence out of the roots (not deleted).
  void Remove(CLEUserInterfaceElement* element);
  // Takes the roots out one by one and raises "delete" on each.
  void DeleteContent();
  // Clears the pressed (and drag) and focus slots that name the element.
  void ForgetElement(CLEUserInterfaceElement* element);
  int GetElementCount() const { return static_cast<int>(roots_.size()); }
  CLEUserInterfaceElement* GetElementByIndex(int index) const;

  void EnableMouse(bool on);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  // An index outside 0..7 stores -1 (no cursor).
  void SetCurrentCursor(int index) { currentCursor_ = index >= 0 && index < 8 ? index : -1; }
  int GetCurrentCursor() const { return currentCursor_; }
  static constexpr int kCursorCount = 8;
  // Releases the slot's texture, then registers the file as an interface texture, loads it and binds it
  // once; the slot keeps the id the load answers (-1 when it fails). A slot outside 0..7 is ignored.
  void LoadMouseCursor(int index, const char* fileName);
  // Unbinds and unloads the slot's texture; the slot becomes empty (-1).
  void RemoveMouseCursor(int index);
  // The texture id of the slot; -1 when empty or outside 0..7.
  int GetCursorTexture(int index) const { return index >= 0 && index < kCursorCount ? cursors_[index] : -1; }
  CVector2 GetCursorPosition() const { return cursor_; }
  // Moves the interface cursor and the system cursor, then updates the focus.
  void SetCursorPosition(float x, float y);
  // Ignored unless left < right and top < bottom; then the cursor is brought inside.
  void SetMouseLimit(float left, float top, float right, float bottom);
  const float* GetMouseLimit() const { return mouseLimit_; }
  // A cursor outside the limit goes 2 units inside it.
  void ClampCursorToMouseLimit();

  // The input of the game's mouse callbacks; false while the mouse is disabled (the input is not taken).
  bool OnMouseMove(int pixelX, int pixelY);
  bool OnLButtonDown();
  bool OnLButtonUp();
  bool OnLButtonDblClk();
  bool OnRButtonDown();
  bool OnRButtonUp();
  // The middle button holds and drags like the others but sends no click.
  bool OnMButtonDown();
  bool OnMButtonUp();
  void EndDrag();
  void UpdateFocus();
  CLEUserInterfaceElement* GetFocusElement() const { return focus_; }
  CLEUserInterfaceElement* GetPressedElement() const { return pressed_; }
  int GetDragState() const { return dragState_; }

  // Questions to the script: the answer it gives through ReturnBool during the event.
  bool OnProcessInput();
  bool IsStandardInputDisabled();
  bool IsFadingComplete();
  void ReturnBool(bool answer) { answer_ = answer; }

  // Game keys in the STDKEY_ numbering (0 = none, never down): down; down and gone down this frame;
  // released this frame (armed since the last reset, up, and not up in the frame before).
  bool KeyPressed(int key) const;
  bool KeyPressedForTheFirstTime(int key) const;
  bool KeyReleasedForTheFirstTime(int key) const;
  void ResetKeyboard();

  void OnScreenResolutionChanged();
  void OnBecomeActive(CLEUserInterfaceScreen* previous);
  void OnBecomeInactive(CLEUserInterfaceScreen* next);
  void SetFullScreen(bool on) { fullScreen_ = on; }
  bool IsFullScreen() const { return fullScreen_; }
  // Raises "OnObjectDeleted" with the object on the screen, then on every root element.
  void OnDeleteObject(CBaseObject* object);
  void Enter3DMode();
  void Exit3DMode();
  void PauseAware(bool on, bool recursive = true);
  bool IsPauseAware() const { return pauseAware_; }
  void CallScript(const char* method, bool recursive = true);

  // Draws the tree in interface space: overlay mode on, PureRender, overlay mode off.
  void Render();
  void PureRender();
  void RenderFreeElement(CLEUserInterfaceElement* element);
  // The current cursor's texture at the cursor (its top-left corner), one texel per interface unit;
  // nothing while the mouse is off or the slot is empty.
  void RenderCursor();

  void OnRefresh();
  void OnCutsceneBegin();
  void OnCutsceneEnd();
  // Holds the name and text (UTF-16, either may be null) while "OnSetDialogText" runs with the object.
  void OnSetDialogText(CBaseObject* object, const char16_t* speaker, const char16_t* text);
  const std::u16string* GetSpeakerName() const {
    return speaker_.empty() && !hasSpeaker_ ? nullptr : &speaker_;
  }
  const std::u16string* GetDialogText() const { return dialog_.empty() && !hasDialog_ ? nullptr : &dialog_; }
  // While "OnSetDialogText" runs: the held speaker name or dialog text appended to the text element
  // (nothing without an element or a held string).
  void AppendSpeakerName(CLEUserInterfaceText* text) const;
  void AppendDialogText(CLEUserInterfaceText* text) const;
  // Stores the fade and raises "OnFade".
  void OnFade(const float colour[4], float seconds);

  // The ticks the screen was not current, which the clock of its non-pause-aware elements leaves out.
  int64_t GetInactiveOffset() const { return inactiveOffset_; }

  float FadeColor[4] = {0, 0, 0, 0};
  float FadeTime = 0;
  bool supportsProgress = false;

 private:
  void Fire(const char* event);
  // The system cursor as the window sees it (pixels).
  static CVector2 SystemCursor();
  static void MoveSystemCursor(CVector2 pixels);

  std::vector<CLEUserInterfaceElement*> roots_;
  bool fullScreen_ = false;
  bool mouseEnabled_ = false;
  int currentCursor_ = 0;
  int cursors_[kCursorCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int cursorSize_[kCursorCount][2] = {};
  CVector2 cursor_{512, 384};
  CVector2 savedSystemCursor_{0, 0};
  float mouseLimit_[4] = {0, 0, kWidth, kHeight};
  bool leftHeld_ = false, middleHeld_ = false, rightHeld_ = false;
  int dragState_ = 0;
  bool pauseAware_ = true;
  CLEUserInterfaceElement* pressed_ = nullptr;
  CLEUserInterfaceElement* focus_ = nullptr;
  std::u16string speaker_, dialog_;
  bool hasSpeaker_ = false, hasDialog_ = false;
  bool answer_ = false;
  int64_t inactiveSince_ = 0;
  int64_t inactiveOffset_ = 0;
};
