#pragma once
// CLEUIAction: a timed animation of one property of a user-interface element. The element runs its
// queue at the start of every Render; each step turns the elapsed time of the element's clock into a
// factor 0..1, shapes it with a curve, and the kind blends the property from the value it had at the
// start to the target: start x (1 - f) + target x f. The base animates nothing and only fires its script
// events ("OnStart", "OnExecute", "OnFinish", each when enabled). Main thread.

#include <cstdint>

#include "math/Vector.h"
#include "math/Vector2.h"
#include "script/LuaElement.h"

class CLEUserInterfaceElement;

enum EUIActionCurve : int32_t {
  UIACTION_LINEAR = 0,
  UIACTION_HALFSINE = 1,
  UIACTION_INVHALFSINE = 2,
  UIACTION_SINE = 3,
};

class CLEUIAction : public CLuaElement {
 public:
  CLEUIAction(float duration, bool blocking = true, int curve = UIACTION_LINEAR, bool loop = false,
              float mix = 0);
  CLEUIAction(const CLEUIAction& other);
  CLEUIAction& operator=(const CLEUIAction&) = delete;
  // A queued action leaves its element's queue first.
  ~CLEUIAction() override;

  virtual void OnExecute();
  virtual void OnFinish();
  // Marks the action started at the clock's now and fires "OnStart"; kinds then read their start value.
  virtual void OnStart();
  // One step; true when the action finished.
  virtual bool Process();

  void SetParent(CLEUserInterfaceElement* parent) { parent_ = parent; }
  CLEUserInterfaceElement* GetParent() const { return parent_; }
  float GetFactor() const { return factor_; }
  void EnableHandlers(bool start = false, bool execute = false, bool finish = false);
  bool IsBlocking() const { return blocking_; }
  bool IsLooping() const { return loop_; }
  bool IsStarted() const { return started_; }
  bool IsQueued() const { return queued_; }

  // The curve applied to the linear factor f with the share mix of f blended in.
  static float Shape(int curve, float mix, float f);

  // While the queue runs the action's step its handlers may ask to delete it; the deletion then waits
  // until the step returns (the queue deletes it). True when the request was deferred.
  bool DeferDeletion();
  bool IsDeletionRequested() const { return deletionRequested_; }

 protected:
  // The parent's element clock, or the frame's game time without a parent (ticks).
  int64_t Clock() const;
  void Fire(const char* event);

  CLEUserInterfaceElement* parent_ = nullptr;
  bool blocking_;
  bool started_ = false;
  float duration_;
  int64_t startTime_ = 0;
  float factor_ = 0;
  float previousFactor_ = 0;
  int curve_;
  float mix_;
  bool loop_;
  bool startEvent_ = false, executeEvent_ = false, finishEvent_ = false;

 private:
  friend class CLEUserInterfaceElement;
  CLEUIAction* previous_ = nullptr;
  CLEUIAction* next_ = nullptr;
  bool queued_ = false;
  bool held_ = false;
  bool deletionRequested_ = false;
};

class CLEUIActionColor : public CLEUIAction {
 public:
  CLEUIActionColor(float duration, const Vector& target, bool blocking = true, int curve = 0,
                   bool loop = false, float mix = 0);
  CLEUIActionColor(float duration, float r, float g, float b, float a, bool blocking = true, int curve = 0,
                   bool loop = false, float mix = 0);
  void OnStart() override;
  void OnExecute() override;

 private:
  Vector start_{0, 0, 0, 0};
  Vector target_;
};

class CLEUIActionScale : public CLEUIAction {
 public:
  CLEUIActionScale(float duration, float target, bool blocking = true, int curve = 0, bool loop = false,
                   float mix = 0);
  void OnStart() override;
  void OnExecute() override;

 private:
  float start_ = 0, target_;
};

class CLEUIActionRotation : public CLEUIAction {
 public:
  CLEUIActionRotation(float duration, float target, bool blocking = true, int curve = 0, bool loop = false,
                      float mix = 0);
  void OnStart() override;
  // The blended angle modulo 360, its sign kept.
  void OnExecute() override;

 private:
  float start_ = 0, target_;
};

class CLEUIActionPosition : public CLEUIAction {
 public:
  CLEUIActionPosition(float duration, const CVector2& target, bool blocking = true, int curve = 0,
                      bool loop = false, float mix = 0, float gridX = 0, float gridY = 0);
  CLEUIActionPosition(float duration, float x, float y, bool blocking = true, int curve = 0,
                      bool loop = false, float mix = 0, float gridX = 0, float gridY = 0);
  void OnStart() override;
  void OnExecute() override;
  // The coordinate at the nearest multiple of the grid (a grid of 0 or less leaves it).
  static float Snap(float v, float grid);

 private:
  CVector2 start_{0, 0}, target_;
  float gridX_, gridY_;
};

class CLEUIActionSize : public CLEUIAction {
 public:
  CLEUIActionSize(float duration, const CVector2& target, bool blocking = true, int curve = 0,
                  bool loop = false, float mix = 0);
  CLEUIActionSize(float duration, float x, float y, bool blocking = true, int curve = 0, bool loop = false,
                  float mix = 0);
  void OnStart() override;
  void OnExecute() override;

 private:
  CVector2 start_{0, 0}, target_;
};

// Shows or hides the element at the start; then it only lasts its duration.
class CLEUIActionShowHide : public CLEUIAction {
 public:
  CLEUIActionShowHide(float duration, bool show, bool blocking = true, int curve = 0, bool loop = false,
                      float mix = 0);
  void OnStart() override;

 private:
  bool show_;
};

// What the progress action needs of its element: a progress bar implements it.
class CUIProgressTarget {
 public:
  virtual ~CUIProgressTarget() = default;
  virtual float CurrentValue() const = 0;
  virtual void SetCurrentValue(float value) = 0;
};

// What the extra-x-scale action needs of its element: a text widget implements it.
class CUIExtraXScaleTarget {
 public:
  virtual ~CUIExtraXScaleTarget() = default;
  virtual float GetExtraXScale() const = 0;
  virtual void SetExtraXScale(float scale) = 0;
};

// Animates a progress bar's value. On an element that is no progress bar it applies nothing and logs
// once.
class CLEUIActionProgress : public CLEUIAction {
 public:
  CLEUIActionProgress(float duration, float target, bool blocking = true, int curve = 0, bool loop = false,
                      float mix = 0);
  void OnStart() override;
  void OnExecute() override;

 private:
  CUIProgressTarget* Target();
  float start_ = 0, target_;
  bool reported_ = false;
};

// Animates a text widget's extra horizontal font scale; on any other element it applies nothing and logs
// once.
class CLEUIActionExtraFontXScale : public CLEUIAction {
 public:
  CLEUIActionExtraFontXScale(float duration, float target, bool blocking = true, int curve = 0,
                             bool loop = false, float mix = 0);
  void OnStart() override;
  void OnExecute() override;

 private:
  CUIExtraXScaleTarget* Target();
  float start_ = 0, target_;
  bool reported_ = false;
};
