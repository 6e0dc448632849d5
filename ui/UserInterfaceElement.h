#pragma once
// CLEUserInterfaceElement: a node of the user-interface tree, a rectangle in the 1024 x 768 interface
// space around an anchor (position relative to the parent's anchor, centre = the anchor's offset from
// the top-left corner), with a colour, blend mode, clip sides for its children, up to four data sources
// it borrows colour from at draw time, and script events for showing, hiding, focus, clicks, drags and
// rendering. An element owns its children; its destructor unlinks it from its parent and its screen so
// neither keeps a stale pointer. Main thread, drawing with a current GL context.

#include <cstdint>
#include <vector>

#include "math/Vector2.h"
#include "script/LuaElement.h"

class CBaseObject;
class CLEUIAction;
class CLEUserInterfaceScreen;

enum EUIClip : int32_t {
  UICLIP_LEFT = 1,
  UICLIP_RIGHT = 2,
  UICLIP_TOP = 4,
  UICLIP_BOTTOM = 8,
  UICLIP_ALL = 15,
};

enum EUIData : int32_t {
  UIDATA_NONE = 0,
  UIDATA_COPYCOLOR = 1,
  UIDATA_COPYALPHA = 2,
  UIDATA_MULTIPLYCOLOR = 3,
  UIDATA_MULTIPLYALPHA = 4,
};

class CLEUserInterfaceElement : public CLuaElement {
 public:
  static constexpr int kDataSourceCount = 4;

  CLEUserInterfaceElement();
  CLEUserInterfaceElement(float x, float y, float width, float height);
  ~CLEUserInterfaceElement() override;
  CLEUserInterfaceElement(const CLEUserInterfaceElement&) = delete;
  CLEUserInterfaceElement& operator=(const CLEUserInterfaceElement&) = delete;

  // The tree. SetParent stores the pointer only (the child lists stay as they are); a parent that would
  // make the element its own ancestor is refused, and an element that dies clears the parent pointer of
  // every element that names it, so the pointer is always a live element or null. SetScreen makes the
  // old screen forget the element and passes the screen on to the children.
  virtual void SetParent(CLEUserInterfaceElement* parent);
  virtual void SetScreen(CLEUserInterfaceScreen* screen);
  CLEUserInterfaceScreen* GetScreen() const { return screen_; }
  CLEUserInterfaceElement* GetParent() const { return parent_; }
  // Appends the child (null ignored) and hands it this element's screen and pause-aware flag.
  void AddChild(CLEUserInterfaceElement* child);
  // Inserts before the index (the end at most); false (nothing changed) for a null child, this element
  // or one of its ancestors, or a negative index. A child that stood elsewhere in a tree (another
  // parent's children, a screen's roots) leaves that place first: an element has one place.
  bool InsertChild(CLEUserInterfaceElement* child, int index);
  // Takes the child out of the tree without deleting it.
  void RemoveChild(CLEUserInterfaceElement* child);
  // Takes the element out of its parent's children and its screen's roots (not deleted).
  void Detach();
  // Whether the element is this one or one of its ancestors (the parent chain, which has no cycle).
  bool IsSelfOrAncestor(const CLEUserInterfaceElement* element) const;
  int GetElementCount() const { return static_cast<int>(children_.size()); }
  // The child at the index; null outside 0..count-1.
  CLEUserInterfaceElement* GetElementByIndex(int index) const;

  // Fires "OnBeforeShow" / "OnBeforeHide" on an actual change only.
  void Show();
  void Hide();
  bool IsVisible() const { return visible_; }

  CVector2 GetPosition() const { return position_; }
  // The members themselves, for scripts that read or change them in place.
  CVector2& PositionRef() { return position_; }
  float* ColorRef() { return colour_; }
  void SetPosition(float x, float y) { position_ = CVector2(x, y); }
  void SetCenter(float x, float y) { centre_ = CVector2(x, y); }
  CVector2 GetCenter() const { return centre_; }
  // Stores whole units (floor).
  void SetSize(float width, float height);
  float SizeX() const { return size_.x; }
  float SizeY() const { return size_.y; }
  // Widgets whose size follows the scale override these.
  virtual void SetScale(float scale) { scale_ = scale; }
  virtual float GetScale() const { return scale_; }
  void SetRotation(float degrees) { rotation_ = degrees; }
  float Rotation() const { return rotation_; }
  void SetColor(float r, float g, float b, float a);
  const float* GetColor() const { return colour_; }
  void SetTransparent(bool on) { transparent_ = on; }
  bool IsTransparent() const { return transparent_; }
  void SetFocusable(bool on) { focusable_ = on; }
  bool IsFocusable() const { return focusable_; }
  void SetBlendMode(int mode) { blendMode_ = mode; }
  int BlendMode() const { return blendMode_; }
  void SetDepth(float depth) { depth_ = depth; }
  void SetPixelMode(bool on) { pixelMode_ = on; }
  void SetViewportMode(bool on) { viewportMode_ = on; }
  // All four sides or none.
  void ClipChildren(bool on) { clipFlags_ = on ? UICLIP_ALL : 0; }
  // False (flags unchanged) for a value outside 0..15.
  bool SetClipFlags(int flags);
  int GetClipFlags() const { return clipFlags_; }
  // The anchor in interface space: the sum of the positions up the tree.
  CVector2 GetGlobalPosition() const;

  // The element hit at the point (in the parent's space): children last to first, then the element's own
  // rectangle (edges included); clip sides cut the whole subtree away outside them. Non-focusable
  // elements answer only with includeNonFocusable.
  CLEUserInterfaceElement* FindElementAt(CVector2 point, bool includeNonFocusable) const;

  void PauseAware(bool on, bool recursive = true);
  bool IsPauseAware() const { return pauseAware_; }
  // The element's clock in counter ticks: game time when pause-aware, else universal time less the
  // screen's inactive time.
  int64_t GetElementTime() const;
  // Fires the named script method, and on every child when recursive.
  void CallScript(const char* method, bool recursive = true);

  void OnGetFocus();
  void OnLooseFocus();
  bool IsFocused() const { return focused_; }
  // Clicks at a position relative to the anchor: stored as relativeCursorPosition, the event fired, and
  // handed on to the parent (in its anchor space) until a script answers true through ReturnBool.
  void OnLClick(CVector2 local);
  void OnLDblClick(CVector2 local);
  void OnRClick(CVector2 local);
  void OnBeginDrag();
  // With the element under the cursor as argument, none without.
  void OnEndDrag(CLEUserInterfaceElement* target);
  virtual void OnScreenResolutionChanged();
  // Fires "OnObjectDeleted" and hands the object to the children; widgets that hold scene objects
  // drop them here.
  virtual void OnObjectDeleted(CBaseObject* object);
  void EnableRenderCallbacks(bool before = false, bool after = false);

  // Draws the element and its children with the parent's anchor as origin, clipped to the rectangle
  // (left, top, right, bottom, interface units).
  virtual void Render(CVector2 origin, const float clip[4]);
  // The body at the anchor: the base draws a flat quad in the element's colour and blend mode.
  virtual void RenderContent();
  // Draws another element as if it were a child of this one (null ignored).
  void RenderFreeChild(CLEUserInterfaceElement* element);

  // Borrows colour from the source at draw time; false for a slot outside 0..3 or a kind outside
  // 0..4. A null source clears the slot.
  bool SetDataSource(CLEUserInterfaceElement* source, int kind, int slot = 0);
  // Clears every slot naming the element and forgets it as a dependent.
  virtual void DropDataSource(CLEUserInterfaceElement* element);
  // Whether the element is still borrowed from (a data slot; widgets add their own uses).
  virtual bool UsesSource(const CLEUserInterfaceElement* element) const;

  // The action queue. AddUIAction appends at the tail (null ignored; an action queued elsewhere leaves
  // that queue first) and makes this element the parent; RemoveUIAction unlinks without deleting.
  void AddUIAction(CLEUIAction* action);
  void RemoveUIAction(CLEUIAction* action);
  // Starts and steps the queue from the head, up to the first unfinished blocking action; a finished
  // action goes back to the tail when it loops, else it is deleted.
  void ProcessUIActions();
  // Empties the queue and deletes every action, first to last.
  void RemoveAllUIActions();
  bool IsUIActionActive() const { return actionHead_ != nullptr; }
  CLEUIAction* GetFirstUIAction() const { return actionHead_; }

  void ReturnBool(bool answer) { answer_ = answer; }
  CVector2 relativeCursorPosition{0, 0};

 protected:
  // Registers this element with the source as one that borrows from it, so that the source's death
  // reaches it; Unlink takes the registration back once nothing of this element uses the source.
  void LinkSource(CLEUserInterfaceElement* source);
  void UnlinkSource(CLEUserInterfaceElement* source);
  // Fires the event under the script profiler counter.
  void Fire(const char* event);
  // Sets the parent pointer and keeps the parent's list of the elements that name it.
  void SetParentLink(CLEUserInterfaceElement* parent);

  CLEUserInterfaceScreen* screen_ = nullptr;
  CLEUserInterfaceElement* parent_ = nullptr;
  CVector2 position_{0, 0};
  CVector2 centre_{0, 0};
  CVector2 size_{32, 32};
  float rotation_ = 0;
  float colour_[4] = {1, 1, 1, 1};
  float textureRect_[4] = {0, 0, 1, 1};
  bool visible_ = true;
  bool focused_ = false;
  bool transparent_ = false;
  bool focusable_ = true;
  bool pixelMode_ = false;
  bool viewportMode_ = false;
  int blendMode_ = 4;  // R_ALPHA
  int clipFlags_ = UICLIP_ALL;
  bool pauseAware_ = true;
  bool beforeRenderEvent_ = false;
  bool afterRenderEvent_ = false;
  float depth_ = 0;
  float scale_ = 1;
  bool answer_ = false;
  float lastChildrenClip_[4] = {0, 0, 0, 0};
  CVector2 lastGlobalAnchor_{0, 0};
  std::vector<CLEUserInterfaceElement*> children_;
  // The elements whose parent pointer names this one (its children and those given it by SetParent).
  std::vector<CLEUserInterfaceElement*> namedBy_;
  std::vector<CLEUserInterfaceElement*> backReferences_;
  struct CDataSource {
    int kind = UIDATA_NONE;
    CLEUserInterfaceElement* element = nullptr;
  };
  CDataSource dataSources_[kDataSourceCount];
  CLEUIAction* actionHead_ = nullptr;
  CLEUIAction* actionTail_ = nullptr;
  // The next action of the running queue walk; kept right when handlers unlink actions.
  CLEUIAction* walkNext_ = nullptr;
  bool walkingActions_ = false;

 private:
  using TClick = void (CLEUserInterfaceElement::*)(CVector2);
  void Click(CVector2 local, const char* event, TClick parentCall);
};
