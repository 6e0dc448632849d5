#pragma once
// What the math library imports from above the floor. The higher subsystems fill these in when they
// start; until then each has a neutral default, so the library and its tests run on their own.
//
// - The rendering context (renderer): frustum planes, user clip planes and the view matrix read by the
//   box visibility tests. Without one, no plane culls anything.
// - The wire-box call (renderer's geometry batcher) behind CBoundingBox::Render. Without one, nothing
//   is drawn.
// - The SSE switch (start-up's processor probe and the Engine setting Use_SSE_extension) read by
//   CBoundingBox::Expand. Without them, SSE is on (every x86_64 processor executes it).
//
// Installing is done on the main thread while nothing renders; the installed objects must outlive
// their use (install null before destroying them).

class CBoundingBox;
class Matrix;
class Vector;

// The current rendering context as the box visibility tests see it.
class CCullingContext {
 public:
  virtual ~CCullingContext() = default;
  // The six frustum planes in eye space, normals pointing into the view volume; never null.
  virtual const Vector* GetClipPlanes() const = 0;
  // User clip plane `index` (0..5) in world space when it is set, null when it is not.
  virtual const Vector* GetClipPlane(int index) const = 0;
  // The view matrix (world to eye) of the camera that began the current frame.
  virtual const Matrix& GetViewMatrix() const = 0;
};

void SetCullingContext(const CCullingContext* context);
// The installed context, or null.
const CCullingContext* GetCullingContext();

// The geometry batcher's wire-box call (box, colour, matrix, line value); its answer is not looked at.
using WireBoxHook = bool (*)(const CBoundingBox& box, const Vector& colour, const Matrix& matrix,
                             float value);
void SetWireBoxHook(WireBoxHook hook);
WireBoxHook GetWireBoxHook();

// The processor probe's SSE support word: 2 when SSE instructions execute, 0 when not (2 until set).
void SetSSESupportWord(int word);
int GetSSESupportWord();
// The Engine setting Use_SSE_extension, read each time a path is chosen; null counts as on.
using UseSSEExtensionQuery = bool (*)();
void SetUseSSEExtensionQuery(UseSSEExtensionQuery query);
// True when the SSE paths may run: the support word is 2 and the setting is on.
bool UseSSEPath();
