#pragma once
// CGroupObject: an object without geometry that groups its children in the hierarchy. The editor shows
// it as an axis cross and, with the Game debug setting Display_Null_render_names on, its Render_text.
// Group templates create it; paths, flags, cameras and the scene root derive from it. Main thread.

#include "properties/DynamicString.h"
#include "scene/BaseObject.h"

class CGroupObject : public CBaseObject {
 public:
  // Type bit TYPE_NULL; draw colour (0.8, 0.2, 0.4, 1).
  CGroupObject();

  const char* GetClassName() const override { return "CGroupObject"; }
  CPropertyList* GetPropertyList() const override;
  // In pass 11 exactly when the render text is shown; in every other pass the base test.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t argument3) override;
  // True when the render text is shown.
  bool IsRenderable() const override;
  // Outside pass 11 the group's axis cross; then the render text when it is shown, in white at the
  // origin of the current model-view matrix, 2 units high. Needs a current GL context.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CGroupObject)); }

  // Display_Null_render_names is on and Render_text is not empty.
  bool ShowsRenderText() const;

  CDynamicString Render_text;
};
