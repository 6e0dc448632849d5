/*
 * Keeps a tree of rectangular elements and carries drawing, hit tests, clicks, script events and
 * timed actions through it. Render first runs the action queue, then draws the element's content
 * in a viewport of its own and passes its anchor and a narrowed clip to the children. Three kinds
 * of links must stay in step on both sides: children_ with the parent pointer, namedBy_ for
 * elements that name a parent, and backReferences_ for elements that take their colour from
 * another. The destructor undoes all of them. An element owns its children and its queued actions.
 */
#include "ui/UserInterfaceElement.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/time/GlobalTimer.h"
#include "math/SaturatedInt.h"
#include "render/gl/GLState.h"
#include "render/textures/RenderStatistics.h"
#include "script/LuaSystem.h"
#include "ui/UserInterfaceAction.h"
#include "ui/UserInterfaceScreen.h"

CLEUserInterfaceElement::CLEUserInterfaceElement() {
  SetTag("CLEUserInterfaceElement");
}

CLEUserInterfaceElement::CLEUserInterfaceElement(float x, float y, float width, float height)
    : position_(x, y), size_(width, height) {
  SetTag("CLEUserInterfaceElement");
}

CLEUserInterfaceElement::~CLEUserInterfaceElement() {
  RemoveAllUIActions();
  // Cuts the colour links in both directions: first this element leaves the lists of its sources,
  // then the elements that use it as a source drop it from their slots.
  for (CDataSource& source : dataSources_) {
    if (source.element) {
      auto& refs = source.element->backReferences_;
      refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
    }
    source = CDataSource();
  }
  // A copy is walked, so the loop does not depend on the list staying unchanged during the calls.
  const std::vector<CLEUserInterfaceElement*> dependents = backReferences_;
  for (CLEUserInterfaceElement* dependent : dependents) dependent->DropDataSource(this);
  // Unlinked from the tree, so that neither the parent nor the screen keeps a stale pointer.
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    SetParentLink(nullptr);
  }
  if (screen_) {
    screen_->Remove(this);
    screen_ = nullptr;
  }
  // The children are owned; each unlinks itself from this element as it goes.
  while (!children_.empty()) {
    CLEUserInterfaceElement* child = children_.back();
    // The child leaves the list and loses parent and screen before it is deleted, so its own
    // destructor finds neither to unregister from. Taking the last one anew each time holds no
    // iterator across the delete.
    children_.pop_back();
    child->SetParentLink(nullptr);
    child->screen_ = nullptr;
    delete child;
  }
  // Elements that only name this one as their parent keep no pointer to it.
  for (CLEUserInterfaceElement* named : namedBy_) named->parent_ = nullptr;
  namedBy_.clear();
}

// Keeps parent_ and the parent's namedBy_ together but leaves children_ alone. An element can thus
// name a parent that does not list it: it takes part in global positions and passes clicks up, but
// that parent does not draw it as a child.
void CLEUserInterfaceElement::SetParentLink(CLEUserInterfaceElement* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& named = parent_->namedBy_;
    named.erase(std::remove(named.begin(), named.end(), this), named.end());
  }
  parent_ = parent;
  if (parent_) parent_->namedBy_.push_back(this);
}

// Walks up from this element: with A above B above C, C answers true for A, while A answers false
// for C. The walk ends because SetParent refuses loops.
bool CLEUserInterfaceElement::IsSelfOrAncestor(const CLEUserInterfaceElement* element) const {
  for (const CLEUserInterfaceElement* e = this; e; e = e->parent_) {
    if (e == element) return true;
  }
  return false;
}

void CLEUserInterfaceElement::SetParent(CLEUserInterfaceElement* parent) {
  // A parent below this element (or this element) would make the parent chain a loop.
  if (parent && parent->IsSelfOrAncestor(this)) return;
  SetParentLink(parent);
}

// Leaves both places that may list the element, parent and screen, so that InsertChild does not
// end up with it listed twice.
void CLEUserInterfaceElement::Detach() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    SetParentLink(nullptr);
  }
  if (screen_) screen_->Remove(this);
}

void CLEUserInterfaceElement::SetScreen(CLEUserInterfaceScreen* screen) {
  // The old screen is told while screen_ still points to it; setting the same screen again skips
  // this. The whole subtree follows below.
  if (screen_ && screen_ != screen) screen_->ForgetElement(this);
  screen_ = screen;
  for (CLEUserInterfaceElement* child : children_) child->SetScreen(screen);
}

void CLEUserInterfaceElement::AddChild(CLEUserInterfaceElement* child) {
  InsertChild(child, GetElementCount());
}

bool CLEUserInterfaceElement::InsertChild(CLEUserInterfaceElement* child, int index) {
  // An index equal to the count appends. The element itself and its ancestors are refused, since
  // they would close a loop in the tree.
  if (!child || IsSelfOrAncestor(child) || index < 0 || index > GetElementCount()) return false;
  child->Detach();
  // Detach shortens this list when the child was already in it: of three children, moving the
  // first to index 3 leaves two, and the index becomes 2, the new end.
  index = std::min(index, GetElementCount());
  children_.insert(children_.begin() + index, child);
  child->SetParent(this);
  child->SetScreen(screen_);
  // The child and everything below it take over this element's pause setting, whatever they had
  // before.
  child->PauseAware(pauseAware_, true);
  return true;
}

// Unlinks without deleting, so the child no longer belongs to this element and the caller must see
// to its lifetime. An element that is not in children_ is left as it is.
void CLEUserInterfaceElement::RemoveChild(CLEUserInterfaceElement* child) {
  if (!child) return;
  const auto at = std::find(children_.begin(), children_.end(), child);
  if (at == children_.end()) return;
  child->SetParent(nullptr);
  child->SetScreen(nullptr);
  children_.erase(at);
}

CLEUserInterfaceElement* CLEUserInterfaceElement::GetElementByIndex(int index) const {
  return index >= 0 && index < GetElementCount() ? children_[index] : nullptr;
}

// The event runs before the flag changes, so its handler still finds the old state; Hide does the
// same. A call that would change nothing fires no event.
void CLEUserInterfaceElement::Show() {
  if (visible_) return;
  Fire("OnBeforeShow");
  visible_ = true;
}

void CLEUserInterfaceElement::Hide() {
  if (!visible_) return;
  Fire("OnBeforeHide");
  visible_ = false;
}

void CLEUserInterfaceElement::SetSize(float width, float height) {
  // Rounds down to whole units: 10.7 becomes 10 and -0.5 becomes -1. The constructor stores its
  // size as given.
  size_ = CVector2(std::floor(width), std::floor(height));
}

void CLEUserInterfaceElement::SetColor(float r, float g, float b, float a) {
  colour_[0] = r;
  colour_[1] = g;
  colour_[2] = b;
  colour_[3] = a;
}

bool CLEUserInterfaceElement::SetClipFlags(int flags) {
  if (flags < 0 || flags > UICLIP_ALL) return false;
  clipFlags_ = flags;
  return true;
}

// Adds up positions along the parent chain; centre and rotation do not enter the sum.
CVector2 CLEUserInterfaceElement::GetGlobalPosition() const {
  CVector2 sum(0, 0);
  for (const CLEUserInterfaceElement* e = this; e; e = e->parent_) {
    sum.x += e->position_.x;
    sum.y += e->position_.y;
  }
  return sum;
}

// Takes p in the parent's coordinates and returns the topmost hit. With position 100, centre 10
// and width 50 the element spans 90 to 140; p.x 95 becomes -5 in its own coordinates, inside -10
// to 40.
CLEUserInterfaceElement* CLEUserInterfaceElement::FindElementAt(CVector2 p, bool includeNonFocusable) const {
  if (!visible_) return nullptr;
  const float left = position_.x - centre_.x;
  const float top = position_.y - centre_.y;
  const float right = left + size_.x;
  const float bottom = top + size_.y;
  // Only a side with its clip flag cuts off the search. Past an unflagged side children can still
  // be hit, just as they are still drawn there.
  if (((clipFlags_ & UICLIP_LEFT) && p.x < left) || ((clipFlags_ & UICLIP_TOP) && p.y < top) ||
      ((clipFlags_ & UICLIP_RIGHT) && p.x > right) || ((clipFlags_ & UICLIP_BOTTOM) && p.y > bottom)) {
    return nullptr;
  }
  const CVector2 q(p.x - position_.x, p.y - position_.y);
  // Runs backwards because Render draws children_ from first to last, which puts the last one on
  // top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (CLEUserInterfaceElement* hit = (*it)->FindElementAt(q, includeNonFocusable)) return hit;
  }
  const bool inside =
      -centre_.x <= q.x && q.x <= size_.x - centre_.x && -centre_.y <= q.y && q.y <= size_.y - centre_.y;
  // An element that cannot take the focus returns null here unless asked for, so the caller goes
  // on to the siblings beneath it.
  if (inside && (includeNonFocusable || focusable_)) return const_cast<CLEUserInterfaceElement*>(this);
  return nullptr;
}

void CLEUserInterfaceElement::PauseAware(bool on, bool recursive) {
  pauseAware_ = on;
  if (!recursive) return;
  for (CLEUserInterfaceElement* child : children_) child->PauseAware(on, true);
}

// Pause-aware elements read game time, others universal time less the screen's inactive offset.
// The two clocks are unrelated, so a time taken before a PauseAware switch must not be compared
// with one taken after it.
int64_t CLEUserInterfaceElement::GetElementTime() const {
  if (pauseAware_) return gGlobalTimer.GetGameTime().Ticks();
  const int64_t universal = gGlobalTimer.GetUniversalTime().Ticks();
  return screen_ ? universal - screen_->GetInactiveOffset() : universal;
}

void CLEUserInterfaceElement::CallScript(const char* method, bool recursive) {
  if (!method) return;
  Fire(method);
  if (!recursive) return;
  for (CLEUserInterfaceElement* child : children_) child->CallScript(method, true);
}

void CLEUserInterfaceElement::Fire(const char* event) {
  gLua.CallElementMethod(this, event);
}

void CLEUserInterfaceElement::OnGetFocus() {
  focused_ = true;
  Fire("OnGetFocus");
}

void CLEUserInterfaceElement::OnLooseFocus() {
  focused_ = false;
  Fire("OnLooseFocus");
}

void CLEUserInterfaceElement::Click(CVector2 local, const char* event, TClick parentCall) {
  relativeCursorPosition = local;
  // Cleared before the event, so that only an answer given during this event keeps the click from
  // the parent. Otherwise the parent gets it in its own coordinates: (5, 5) in an element at (100,
  // 20) arrives as (105, 25), and the same steps repeat there.
  answer_ = false;
  Fire(event);
  if (answer_ || !parent_) return;
  (parent_->*parentCall)(CVector2(local.x + position_.x, local.y + position_.y));
}

void CLEUserInterfaceElement::OnLClick(CVector2 local) {
  Click(local, "OnLClick", &CLEUserInterfaceElement::OnLClick);
}

void CLEUserInterfaceElement::OnLDblClick(CVector2 local) {
  Click(local, "OnLDblClick", &CLEUserInterfaceElement::OnLDblClick);
}

void CLEUserInterfaceElement::OnRClick(CVector2 local) {
  Click(local, "OnRClick", &CLEUserInterfaceElement::OnRClick);
}

void CLEUserInterfaceElement::OnBeginDrag() {
  Fire("OnBeginDrag");
}

void CLEUserInterfaceElement::OnEndDrag(CLEUserInterfaceElement* target) {
  if (target) {
    gLua.CallElementMethodElement(this, "OnEndDrag", target);
  } else {
    Fire("OnEndDrag");
  }
}

void CLEUserInterfaceElement::OnScreenResolutionChanged() {
  Fire("OnScreenResolutionChanged");
  for (CLEUserInterfaceElement* child : children_) child->OnScreenResolutionChanged();
}

void CLEUserInterfaceElement::OnObjectDeleted(CBaseObject* object) {
  gLua.CallElementMethodObject(this, "OnObjectDeleted", object);
  for (CLEUserInterfaceElement* child : children_) child->OnObjectDeleted(object);
}

void CLEUserInterfaceElement::EnableRenderCallbacks(bool before, bool after) {
  beforeRenderEvent_ = before;
  afterRenderEvent_ = after;
}

bool CLEUserInterfaceElement::SetDataSource(CLEUserInterfaceElement* source, int kind, int slot) {
  // Refused arguments leave the slot as it was.
  if (slot < 0 || slot >= kDataSourceCount || kind < UIDATA_NONE || kind > UIDATA_MULTIPLYALPHA) return false;
  if (source == this) return false;
  CDataSource& entry = dataSources_[slot];
  if (entry.element != source) {
    CLEUserInterfaceElement* previous = entry.element;
    // The slot must change before UnlinkSource, which asks UsesSource whether a slot still names
    // the old source and would otherwise keep the link.
    entry.element = source;
    // Another slot (or a widget's own use) may still name the old source.
    if (previous) UnlinkSource(previous);
    if (source) LinkSource(source);
  }
  // A null source empties the slot, whatever kind was passed.
  entry.kind = source ? kind : UIDATA_NONE;
  return true;
}

bool CLEUserInterfaceElement::UsesSource(const CLEUserInterfaceElement* element) const {
  for (const CDataSource& source : dataSources_) {
    if (source.element == element) return true;
  }
  return false;
}

void CLEUserInterfaceElement::LinkSource(CLEUserInterfaceElement* source) {
  if (!source || source == this) return;
  auto& refs = source->backReferences_;
  // One entry per user is enough, even when several slots name the same source.
  if (std::find(refs.begin(), refs.end(), this) == refs.end()) refs.push_back(this);
}

void CLEUserInterfaceElement::UnlinkSource(CLEUserInterfaceElement* source) {
  // The link stays as long as one slot still needs it.
  if (!source || UsesSource(source)) return;
  auto& refs = source->backReferences_;
  refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
}

// Called by an element that is being destroyed: it is cleared from each slot that names it and
// from the list of this element's own users.
void CLEUserInterfaceElement::DropDataSource(CLEUserInterfaceElement* element) {
  for (CDataSource& source : dataSources_) {
    if (source.element == element) source = CDataSource();
  }
  backReferences_.erase(std::remove(backReferences_.begin(), backReferences_.end(), element),
                        backReferences_.end());
}

// Draws an element outside children_ as if it were a child, with the anchor and clip kept by this
// element's latest Render.
void CLEUserInterfaceElement::RenderFreeChild(CLEUserInterfaceElement* element) {
  if (element) element->Render(lastGlobalAnchor_, lastChildrenClip_);
}

// The origin is the parent's global anchor; the clip holds left, top, right and bottom in
// interface units.
void CLEUserInterfaceElement::Render(CVector2 origin, const float clip[4]) {
  // The queue runs even for hidden elements.
  ProcessUIActions();
  if (!visible_) return;
  const CVector2 g(origin.x + position_.x, origin.y + position_.y);
  // Copied because RenderFreeChild passes an element's lastChildrenClip_ by pointer, and that
  // array is rewritten by the element's next Render.
  const float own[4] = {clip[0], clip[1], clip[2], clip[3]};
  // Less than one unit left in either direction: neither content, children nor render events
  // follow.
  if (own[2] - own[0] < 1 || own[3] - own[1] < 1) return;
  // The clip flags narrow only what the children get; the element's own content keeps the
  // inherited clip. With an anchor at 100, centre 10 and width 50, both side flags turn 0 to 800
  // into 90 to 140.
  float k[4] = {own[0], own[1], own[2], own[3]};
  if (clipFlags_ & UICLIP_LEFT) k[0] = std::max(k[0], g.x - centre_.x);
  if (clipFlags_ & UICLIP_TOP) k[1] = std::max(k[1], g.y - centre_.y);
  if (clipFlags_ & UICLIP_RIGHT) k[2] = std::min(k[2], g.x + size_.x - centre_.x);
  if (clipFlags_ & UICLIP_BOTTOM) k[3] = std::min(k[3], g.y + size_.y - centre_.y);
  // Stored before the event and the content run, so a RenderFreeChild made from them uses this
  // pass's values.
  std::copy(k, k + 4, lastChildrenClip_);
  lastGlobalAnchor_ = g;
  if (beforeRenderEvent_) Fire("OnBeforeRender");

  float saved[4];
  const bool sourced = dataSources_[0].kind != UIDATA_NONE;
  if (sourced) {
    std::copy(colour_, colour_ + 4, saved);
    for (const CDataSource& source : dataSources_) {
      // The first empty slot ends the chain, so later slots count only when those before them are
      // filled. They work on each other's result: a copied alpha of 0.8, then a multiplied 0.5,
      // gives 0.4.
      if (source.kind == UIDATA_NONE || !source.element) break;
      const float* c = source.element->colour_;
      switch (source.kind) {
        case UIDATA_COPYCOLOR:
          std::copy(c, c + 4, colour_);
          break;
        case UIDATA_COPYALPHA:
          colour_[3] = c[3];
          break;
        case UIDATA_MULTIPLYCOLOR:
          for (int i = 0; i < 4; ++i) colour_[i] *= c[i];
          break;
        case UIDATA_MULTIPLYALPHA:
          colour_[3] *= c[3];
          break;
        default:
          break;
      }
    }
  }

  // Nothing of the content would show at zero alpha, or with black when adding, so its drawing is
  // skipped. The children are still rendered.
  const bool invisibleAlpha = blendMode_ == R_ALPHA && colour_[3] <= 0;
  const bool invisibleAdd = blendMode_ == R_ADD_WITH_ALPHA &&
                            (colour_[3] <= 0 || (colour_[0] <= 0 && colour_[1] <= 0 && colour_[2] <= 0));
  if (!transparent_ && !invisibleAlpha && !invisibleAdd) {
    const int windowHeight = CLEUserInterfaceScreen::WindowHeight();
    int32_t savedViewport[4];
    if (!viewportMode_) {
      CVector2 topLeft(own[0], own[1]);
      CVector2 extent(own[2] - own[0], own[3] - own[1]);
      CLEUserInterfaceScreen::UIToScreen(topLeft);
      CLEUserInterfaceScreen::UIToScreen(extent);
      // The viewport needs whole pixels. GL counts from the bottom edge, so y is flipped: in a
      // window 600 high, a top of 100 and a height of 50 give 450.
      const float px = std::floor(topLeft.x), py = std::floor(topLeft.y);
      const float pw = std::ceil(extent.x), ph = std::ceil(extent.y);
      PushViewport(savedViewport, static_cast<int>(px), windowHeight - static_cast<int>(py + ph),
                   static_cast<int>(pw), static_cast<int>(ph));
      CVector2 anchor = g;
      // Pixel mode projects in window pixels and rounds the anchor to the nearest one, 10.5 to 11.
      // The other mode converts the rounded viewport back to interface units, so that projection
      // and viewport cover the same area.
      if (pixelMode_) {
        CLEUserInterfaceScreen::UIToScreen(anchor);
        anchor = CVector2(std::floor(anchor.x + 0.5f), std::floor(anchor.y + 0.5f));
        SetOrtho2D(px, py, px + pw, py + ph);
      } else {
        CVector2 uiTopLeft(px, py), uiExtent(pw, ph);
        CLEUserInterfaceScreen::ScreenToUI(uiTopLeft);
        CLEUserInterfaceScreen::ScreenToUI(uiExtent);
        SetOrtho2D(uiTopLeft.x, uiTopLeft.y, uiTopLeft.x + uiExtent.x, uiTopLeft.y + uiExtent.y);
      }
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      // Content draws around the anchor and turns about it. The matrix is popped before the
      // children are drawn, so they do not inherit the rotation.
      glTranslatef(anchor.x, anchor.y, 0);
      glRotatef(rotation_, 0, 0, 1);
    } else {
      // Here the element's own rectangle is the viewport, not the inherited clip. The 3D mode is
      // entered before the viewport is pushed and left after it is popped, so the two nest.
      if (screen_) screen_->Enter3DMode();
      CVector2 anchor = g, extent = size_;
      CLEUserInterfaceScreen::UIToScreen(anchor);
      CLEUserInterfaceScreen::UIToScreen(extent);
      // The element's place and size are a script's: held to the int range before they are pixels.
      PushViewport(
          savedViewport, SaturatedInt32(anchor.x),
          SaturatedInt32(static_cast<double>(windowHeight) - (static_cast<double>(extent.y) + anchor.y)),
          SaturatedInt32(extent.x), SaturatedInt32(extent.y));
    }
    // A depth other than 0 draws with depth writes; the state is read back and restored afterwards.
    GLboolean depthWasOn = GL_FALSE, depthMask = GL_FALSE;
    GLint depthFunction = GL_LESS;
    if (depth_ != 0) {
      depthWasOn = glIsEnabled(GL_DEPTH_TEST);
      glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
      glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
      // GL writes no depth while the test is off, so it is enabled; GL_ALWAYS then lets each
      // fragment pass and leave its depth.
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      glDepthFunc(GL_ALWAYS);
    }
    RenderContent();
    if (depth_ != 0) {
      if (!depthWasOn) glDisable(GL_DEPTH_TEST);
      if (!depthMask) glDepthMask(GL_FALSE);
      glDepthFunc(static_cast<GLenum>(depthFunction));
    }
    if (!viewportMode_) {
      // Set again because glPopMatrix works on the current matrix mode, which the content may have
      // changed.
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
      PopViewport(savedViewport);
    } else {
      PopViewport(savedViewport);
      if (screen_) screen_->Exit3DMode();
    }
  }

  // A child may delete itself or a sibling from its events: walk a copy and skip what is gone.
  const std::vector<CLEUserInterfaceElement*> children = children_;
  for (CLEUserInterfaceElement* child : children) {
    // The search compares pointers only and so never touches a deleted child. Children added
    // during the walk wait for the next Render.
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) child->Render(g, k);
  }
  // Restored only after the children, so a child that uses this element as its source sees the
  // combined colour. A colour set in between is overwritten here.
  if (sourced) std::copy(saved, saved + 4, colour_);
  if (afterRenderEvent_) Fire("OnAfterRender");
}

void CLEUserInterfaceElement::RenderContent() {
  // The quad counts as two triangles.
  gRenderStatistics.primitives += 2;
  glColor4f(colour_[0], colour_[1], colour_[2], colour_[3]);
  ::SetBlendMode(blendMode_);
  COverlayVertex v[4];
  // Corners are relative to the anchor, which lies centre_ away from the top left: width 50 and
  // centre 10 span -10 to 40, the same range FindElementAt tests.
  SetVertex(v[0], -centre_.x, -centre_.y, depth_);
  SetVertex(v[1], size_.x - centre_.x, -centre_.y, depth_);
  SetVertex(v[2], size_.x - centre_.x, size_.y - centre_.y, depth_);
  SetVertex(v[3], -centre_.x, size_.y - centre_.y, depth_);
  DrawVertexArray(GL_QUADS, 4, v, 0);
  ::SetBlendMode(R_NONE);
}

// Appends at the tail and takes ownership: the queue deletes the action when it finishes without
// looping or when all actions are removed.
void CLEUserInterfaceElement::AddUIAction(CLEUIAction* action) {
  if (!action) return;
  // An action sits in one queue at a time, as its links are part of itself. Adding it again to the
  // same element moves it to the end.
  if (action->queued_ && action->parent_) action->parent_->RemoveUIAction(action);
  action->previous_ = actionTail_;
  action->next_ = nullptr;
  if (actionTail_) {
    actionTail_->next_ = action;
  } else {
    actionHead_ = action;
  }
  actionTail_ = action;
  action->queued_ = true;
  action->SetParent(this);
}

// Unlinks without deleting; an action queued elsewhere or nowhere is ignored.
void CLEUserInterfaceElement::RemoveUIAction(CLEUIAction* action) {
  if (!action || !action->queued_ || action->parent_ != this) return;
  // A handler may remove the very action the running walk would visit next, so the walk is moved
  // on past it.
  if (walkNext_ == action) walkNext_ = action->next_;
  (action->previous_ ? action->previous_->next_ : actionHead_) = action->next_;
  (action->next_ ? action->next_->previous_ : actionTail_) = action->previous_;
  action->previous_ = action->next_ = nullptr;
  action->queued_ = false;
}

void CLEUserInterfaceElement::ProcessUIActions() {
  // A handler that asks for the walk that is running gets nothing.
  if (!actionHead_ || walkingActions_) return;
  walkingActions_ = true;
  // A looping action that finishes at once would go round for ever: the walk takes at most two turns
  // of the queue it found.
  int steps = 0;
  // Two looping actions that finish at once would keep following each other; they get four steps,
  // so each runs twice in this call.
  for (CLEUIAction* a = actionHead_; a; a = a->next_) steps += 2;
  CLEUIAction* action = actionHead_;
  while (action && steps-- > 0) {
    // Read before the step, since the action may be gone afterwards. When the tail runs, actions
    // appended by its handlers wait for the next call.
    walkNext_ = action->next_;
    // Handlers may delete the action: the deletion waits until its step returns.
    action->held_ = true;
    if (!action->started_) action->OnStart();
    const bool finished = action->Process();
    action->held_ = false;
    if (action->deletionRequested_ || finished) {
      RemoveUIAction(action);
      // A looping action goes back in at the tail, behind those still waiting; a requested
      // deletion takes precedence over the loop.
      if (finished && !action->deletionRequested_ && action->loop_) {
        AddUIAction(action);
      } else {
        delete action;
      }
    } else if (action->blocking_) {
      break;
    }
    action = walkNext_;
  }
  walkNext_ = nullptr;
  walkingActions_ = false;
}

void CLEUserInterfaceElement::RemoveAllUIActions() {
  while (CLEUIAction* action = actionHead_) {
    RemoveUIAction(action);
    // When DeferDeletion returns true the action is already out of the queue but is not deleted
    // here; ProcessUIActions deletes one with deletionRequested_ set after its step returns.
    if (!action->DeferDeletion()) delete action;
  }
}
