#pragma once
// The scene optimiser behind the object manager's script commands: a hierarchy of plain mesh objects
// merged into one mesh object with a template of its own ("~" and the root's name), a hierarchy of
// billboards gathered into one billboard container, every suitable hierarchy under the scene root
// optimised at once, and the optimisation undone. The merged objects stay in the scene with Optimized 1
// and the result's id in Optimized_source, so that the results can be removed and the members shown
// again. Main thread.

#include <cstdint>

class CBaseObject;

// The four counters of the last optimisation: objects and materials before and after.
struct COptimizationStatistics {
  int32_t objectsBefore = 0;
  int32_t materialsBefore = 0;
  int32_t objectsAfter = 0;
  int32_t materialsAfter = 0;
};

COptimizationStatistics& GetOptimizationStatistics();

// The root and its descendants merged into one new mesh object under the scene root; a hierarchy with
// a member that cannot be merged is logged and left as it is. The result, or null.
CBaseObject* OptimizeMeshHierarchy(CBaseObject* root);
// The root and its descendants gathered into a new billboard container (template "BillboardContainer");
// the result, or null.
CBaseObject* OptimizeBillboardHierarchy(CBaseObject* root);
// Every direct child of the scene root with children and not optimised yet (only the selected ones when
// asked): mesh hierarchies merged, billboard hierarchies gathered; the statistics logged.
void OptimizeScene(bool selectedOnly = false);
// The members of every result (only the selected results when asked) restored, the results deleted and
// their templates removed once nothing uses them.
void RemoveOptimization(bool selectedOnly = false);
