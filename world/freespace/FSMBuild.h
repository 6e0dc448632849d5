#pragma once
// Building the free-space map from the loaded scene (an editor operation; the game only loads the
// result): one element per static obstacle mesh object, one per walkable terrain tile, one wall box per
// segment of every wall path; and the linking of ladder pieces into ladder chains, which building and
// loading share. Main thread.

#include "math/Matrix.h"
#include "math/Vector3.h"

class CFSMElement;
class CFreeSpaceMap;
class CObjectManager;

// Replaces the map by one built from the manager's scene and hands it to the physics world.
void BuildFreeSpaceMap(CFreeSpaceMap& map, CObjectManager& objects);

// Every ladder element (kind flag 1) of the list behind the head is linked with the pieces it meets; the
// head keeps a chain of the first ladder when it has none.
void ComputeLadderInfo(CFSMElement* head);
// Links the ladder element, its block placed by `matrix`, with every other ladder element whose block
// meets it (ends within 1.1 units): connected pieces share one chain; a piece that meets none gets its
// own.
void LinkLadder(CFSMElement* head, CFSMElement* element, const Matrix& matrix);

// The view matrix looking from the eye to the target with the up direction (gluLookAt's).
Matrix ComputeLookAtMatrix(const CVector3& eye, const CVector3& target, const CVector3& up);
