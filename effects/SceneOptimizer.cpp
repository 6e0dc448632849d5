/*
 * Replaces hierarchies under the scene root by single objects and can undo it. OptimizeScene walks
 * the root's children and hands each suitable one to the mesh or the billboard routine; both check
 * the members before changing anything, create the result, then mark the members with its id.
 * RemoveOptimization follows those ids back, restores the members and deletes the results. The
 * link between a result and its members is kept in the objects themselves, while the counters are
 * shared by the routines and reset by OptimizeScene.
 */
#include "effects/SceneOptimizer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "effects/billboards/BillboardContainer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "platform/window/MessageBox.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/Scene.h"
#include "scene/templates/TemplateManager.h"

namespace {

constexpr int32_t kOptimizableDisable = 0;
constexpr int32_t kOptimizableForce = 2;
constexpr int32_t kOptimizableDynamic = 4;

// Calls made directly to the two hierarchy routines add to these numbers; a new OptimizeScene
// starts them from zero.
COptimizationStatistics gStatistics;

// Formats that name just a and k leave b unused, which printf-style formatting allows. Without a
// console the message is dropped.
void Log(int type, const char* format, const char* a, int32_t k, const char* b = nullptr) {
  if (gConsole) gConsole->print(type, format, a, k, b);
}

std::string ResultName(const CBaseObject* root) {
  return std::string("~") + root->Name;
}

// Null when the object has no template or one of another kind; callers use this as the test for a
// mergeable member.
CMeshTemplate* MeshTemplateOf(const CBaseObject* object) {
  return dynamic_cast<CMeshTemplate*>(object->GetTemplate());
}

// With position 0, no turn and scale 1, the result shows its contents where the members stood only
// if they are held in world coordinates. The caller must run UpdateLocation afterwards for the new
// placement to take effect.
void PlaceAtIdentity(CBaseObject* result, const CBaseObject* root) {
  result->Layer = root->Layer;
  result->Position = Vector(0, 0, 0, 1);
  result->Rotation = Vector(0, 0, 0, 1);
  result->Scale = Vector(1, 1, 1, 1);
}

}  // namespace

COptimizationStatistics& GetOptimizationStatistics() {
  return gStatistics;
}

// Validates the members, claims a template under the result's name, builds the merged mesh in it
// and creates one object from it. The checks come first so that a refusal leaves the hierarchy
// untouched.
CBaseObject* OptimizeMeshHierarchy(CBaseObject* root) {
  if (!root || !gObjectManager || !gTemplateManager) return nullptr;
  std::vector<CBaseObject*> members;
  root->CollectDowntree(members, false);
  const int32_t k = static_cast<int32_t>(members.size());
  for (CBaseObject* member : members) {
    const CMeshTemplate* tmpl = MeshTemplateOf(member);
    const int32_t optimizable = tmpl ? tmpl->Optimizable_hierarchy : kOptimizableDisable;
    // A member that needs updates still passes when its template's setting is 2 or 4. A member
    // without a mesh template counts as 0, so it is refused here if it updates and by the type
    // test below if it does not.
    if (member->NeedsUpdate() && optimizable != kOptimizableForce && optimizable != kOptimizableDynamic) {
      Log(2, "hierarchy of %s (%d objects) cannot be optimized (reason: UPDATE list members, i.e. %s)",
          root->Name, k, member->Name);
      return nullptr;
    }
    // The type must be exactly TYPE_MESH, without further bits. Past this test the members have
    // mesh templates, which the unchecked uses of MeshTemplateOf below rely on.
    if (member->GetType() != TYPE_MESH || !tmpl) {
      Log(2,
          "hierarchy of %s (%d objects) cannot be optimized (reason: contains other types of objects, i.e. "
          "%s)",
          root->Name, k, member->Name);
      return nullptr;
    }
    if (optimizable == kOptimizableDisable) {
      Log(2, "hierarchy of %s (%d objects) cannot be optimized (reason: not optimizable members, i.e. %s)",
          root->Name, k, member->Name);
      return nullptr;
    }
  }
  Log(3, "optimizing hierarchy of %s (%d objects)", root->Name, k);
  const std::string name = ResultName(root);
  const int32_t existing = gTemplateManager->FindTemplateByName(name.c_str());
  // Two roots with the same name want the same template: after a root "wall" has produced "~wall",
  // a second "wall" stops here as long as that template is loaded. An occupant that is not loaded
  // has its slot reused below.
  if (existing >= 0) {
    const CTemplatePlug* plug = gTemplateManager->GetOccupant(existing);
    // A slot may hold a plug that is not a template, so IsTemplate has to be asked before the
    // static cast.
    const auto* loaded = plug && plug->IsTemplate() ? static_cast<const CBaseTemplate*>(plug) : nullptr;
    if (loaded && loaded->IsLoaded()) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Mesh optimizer error. Contact the nearest programmer immediately! Mesh name: %s\n",
                    name.c_str());
      platform::ShowMessageBox(text, "This is realy no good, man", platform::MB_OK);
      return nullptr;
    }
  }
  CMeshTemplate* rootTemplate = MeshTemplateOf(root);
  const std::string path = std::string(CTemplateManager::GetEditorTemplatePath()) + "\\" + name + ".tmpdata";
  CBaseTemplate* created =
      existing >= 0 ? gTemplateManager->CreateTemplate(existing, TYPE_MESH, name.c_str(), path.c_str())
                    : gTemplateManager->RegisterTemplate(TYPE_MESH, name.c_str(), path.c_str());
  auto* tmpl = dynamic_cast<CMeshTemplate*>(created);
  if (!tmpl) return nullptr;
  if (!tmpl->SetMeshFromSurfaces(members)) {
    // Frees the slot, so that a failed merge does not leave an empty template holding the name.
    gTemplateManager->RemoveTemplate(tmpl->GetSlotIndex());
    return nullptr;
  }
  gStatistics.objectsBefore += k;
  gStatistics.objectsAfter += 1;
  for (CBaseObject* member : members)
    gStatistics.materialsBefore += MeshTemplateOf(member)->GetMesh().GetMaterialCount();
  std::snprintf(tmpl->Name, sizeof tmpl->Name, "%s", name.c_str());
  // The mesh was built in memory, so the template is marked loaded by hand; the name check above
  // depends on this flag to recognise a result that is in use.
  tmpl->SetLoaded(true);
  tmpl->Unique = CBaseTemplate::UNIQUE_ONE_INSTANCE;
  tmpl->SetSaved(0);
  // One template now stands for the whole hierarchy, so these settings come from the root's;
  // differing values in the other members' templates have no effect on the result.
  tmpl->Object_class = rootTemplate->Object_class;
  tmpl->Never_blend_automatically = rootTemplate->Never_blend_automatically;
  tmpl->Blending_time = rootTemplate->Blending_time;
  tmpl->Blending_value = rootTemplate->Blending_value;
  tmpl->Special_blend_mode = rootTemplate->Special_blend_mode;
  tmpl->Editor_only = rootTemplate->Editor_only;
  tmpl->Use_Z_fill_for_blending = rootTemplate->Use_Z_fill_for_blending;
  tmpl->Receive_dynamic_shadow = rootTemplate->Receive_dynamic_shadow;
  tmpl->Allow_hit_marks = rootTemplate->Allow_hit_marks;
  tmpl->UpdateProperties();

  CBaseObject* result = tmpl->CreateObject();
  if (!result) return nullptr;
  gObjectManager->AddObject(result, nullptr);
  PlaceAtIdentity(result, root);
  auto* mesh = dynamic_cast<CMeshObject*>(result);
  auto* rootMesh = dynamic_cast<CMeshObject*>(root);
  if (mesh && rootMesh) {
    mesh->Cast_shadow = rootMesh->Cast_shadow;
    mesh->Receive_shadow = rootMesh->Receive_shadow;
  }
  // The result carries 3 when the root's template has setting 4, otherwise 2; the value 1 is kept
  // for merged members.
  result->Optimized = rootTemplate->Optimizable_hierarchy == kOptimizableDynamic ? 3 : 2;
  result->UpdateLocation(true, true);
  result->UpdateProperties();
  result->Rename(name.c_str());
  gStatistics.materialsAfter += tmpl->GetMesh().GetMaterialCount();
  for (CBaseObject* member : members) {
    member->Optimized = 1;
    member->Optimized_source = result->GetId();
  }
  return result;
}

// Unlike the mesh merge, this makes no template of its own: containers are instances of the one
// named "BillboardContainer", which has to exist. Members needing updates are refused whatever
// their template says.
CBaseObject* OptimizeBillboardHierarchy(CBaseObject* root) {
  if (!root || !gObjectManager || !gTemplateManager) return nullptr;
  std::vector<CBaseObject*> members;
  root->CollectDowntree(members, false);
  const int32_t k = static_cast<int32_t>(members.size());
  for (CBaseObject* member : members) {
    if (member->NeedsUpdate()) {
      Log(2, "hierarchy of %s (%d objects) cannot be optimized (reason: UPDATE list members, i.e. %s)",
          root->Name, k, member->Name);
      return nullptr;
    }
    if (member->GetType() != TYPE_BILLBOARD && member->GetType() != TYPE_BILLBOARD_SYSTEM) {
      Log(2,
          "hierarchy of %s (%d objects) cannot be optimized (reason: contains non-billboard objects, i.e. "
          "%s)",
          root->Name, k, member->Name);
      return nullptr;
    }
  }
  Log(3, "optimizing hierarchy of %s (%d objects)", root->Name, k);
  gStatistics.objectsBefore += k;
  gStatistics.materialsBefore += k;
  const int32_t slot = gTemplateManager->FindTemplateByName("BillboardContainer");
  CBaseTemplate* tmpl = slot >= 0 ? gTemplateManager->GetTemplate(slot) : nullptr;
  // A template limited to one instance cannot supply another container while something still
  // refers to it.
  if (!tmpl || (tmpl->Unique == CBaseTemplate::UNIQUE_ONE_INSTANCE && tmpl->GetReferenceCount() > 0))
    return nullptr;
  auto* container = dynamic_cast<CBillboardContainerObject*>(tmpl->CreateObject());
  if (!container) return nullptr;
  gObjectManager->AddObject(container, nullptr);
  container->Rename(ResultName(root).c_str());
  PlaceAtIdentity(container, root);
  container->Optimized = 2;
  // Has to run before the members' render data is released below, since the container is built
  // from these objects.
  container->BuildFromObjects(members);
  container->UpdateLocation(true, true);
  container->UpdateProperties();
  // Made while the game runs (a level script's OptimizeScene), the container starts at once as the game
  // start would have started it: on the animated list when it animates, its entries from now.
  if (GameFrame().running) container->GameStart(GameFrame().CurrentFrameTime, -3, false);
  for (CBaseObject* member : members) {
    member->Optimized = 1;
    member->Optimized_source = container->GetId();
    member->ReleaseRenderData();
  }
  gStatistics.objectsAfter += 1;
  gStatistics.materialsAfter += container->GetMaterialCount();
  return container;
}

void OptimizeScene(bool selectedOnly) {
  gStatistics = COptimizationStatistics();
  CBaseObject* root = gObjectManager ? gObjectManager->GetRoot() : nullptr;
  if (!root) return;
  for (CBaseObject* c = root->objfirst; c;) {
    // Read in advance because optimising adds the result under the same root. A result reached
    // later in the walk is skipped: its Optimized value is not 0.
    CBaseObject* following = c->next;
    const bool skipped = (selectedOnly && !c->IsSelected()) || !c->objfirst || c->Optimized != 0;
    if (!skipped) {
      const uint32_t type = c->GetType();
      // Characters and items can carry the mesh bit too, so they are excluded explicitly.
      if ((type & TYPE_MESH) && !(type & (TYPE_BASE_CHARACTER | TYPE_ITEM))) {
        OptimizeMeshHierarchy(c);
      } else if (type & (TYPE_BILLBOARD | TYPE_BILLBOARD_SYSTEM)) {
        OptimizeBillboardHierarchy(c);
      }
    }
    c = following;
  }
  if (gConsole)
    gConsole->print(3, "Optimized: %d->%d objects, %d->%d materials", gStatistics.objectsBefore,
                    gStatistics.objectsAfter, gStatistics.materialsBefore, gStatistics.materialsAfter);
}

void RemoveOptimization(bool selectedOnly) {
  CBaseObject* root = gObjectManager ? gObjectManager->GetRoot() : nullptr;
  if (!root || !gTemplateManager) return;
  std::vector<CBaseObject*> scene;
  root->CollectDowntree(scene, true);
  // Clears the marks before rebuilding the render data. It serves mesh and billboard members
  // alike, although only the billboard routine released that data itself.
  auto restore = [](CBaseObject* member) {
    member->Optimized = 0;
    member->Optimized_source = 0;
    member->RebuildRenderData(false);
  };
  // Results are gathered first and deleted at the end, because the scene list still holds their
  // pointers while it is being searched.
  std::vector<CBaseObject*> removal;
  if (selectedOnly) {
    for (CBaseObject* result : scene) {
      if (!result->IsSelected() || !result->IsOptimizationResult()) continue;
      int32_t restored = 0;
      for (CBaseObject* member : scene) {
        if (member->Optimized == 1 && member->Optimized_source == result->GetId()) {
          restore(member);
          ++restored;
        }
      }
      // A selected result to which no member points is kept and reported, since deleting it would
      // leave nothing to show in its place.
      if (restored > 0) {
        removal.push_back(result);
      } else if (gConsole) {
        gConsole->print(
            1, "Error. Cannot remove optimization of %s. Mesh was built by previous version of optimizer.",
            result->Name);
      }
    }
  } else {
    for (CBaseObject* object : scene) {
      if (object->Optimized == 1) restore(object);
      if (object->IsOptimizationResult()) removal.push_back(object);
    }
  }
  for (CBaseObject* result : removal) {
    // The template has to be fetched before the delete, and its reference count read after it,
    // when the result no longer counts. Slots below kBuiltInCount are kept even when unused.
    CBaseTemplate* tmpl = result->GetTemplate();
    result->UnlinkFromHierarchy();
    delete result;
    if (tmpl && tmpl->GetReferenceCount() == 0 && tmpl->GetSlotIndex() >= CTemplateManager::kBuiltInCount)
      gTemplateManager->RemoveTemplate(tmpl->GetSlotIndex());
  }
}
