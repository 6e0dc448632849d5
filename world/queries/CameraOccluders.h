#pragma once
// Hiding what stands between the camera and the player: when the player's occluder camera volume
// touches scene geometry, the objects that cross the segment from the player's centre to the camera's
// eye point are faded out through the object manager's blended list (the game control fades them and
// brings them back) instead of letting the camera jump. Free-space elements hide their source objects;
// terrain is never hidden. Called from the camera contact inside the collision pass (main thread).

class CBaseObject;
class CFSMElement;

namespace world_queries {

// The object joins the blended list with blend state 2 (once: an object already in state 2 stays);
// one already on the list whose state is not 2 gets 4 while no world step has run in this frame.
// Nothing for a null object, one that is no mesh object with physics, one whose template never blends
// automatically or already in state 2; with `precise`, nothing unless the player-eye segment crosses its
// triangles.
void HideCameraOccluder(CBaseObject* object, bool precise);

// The element's source object, or those of its sub-elements that the segment crosses, when their
// triangles meet the segment. Terrain tiles are ignored.
void HideCameraOccluders(CFSMElement* element);

}  // namespace world_queries
