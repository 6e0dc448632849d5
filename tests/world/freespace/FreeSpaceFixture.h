#pragma once
// The physics fixture with the world layer registered, so that the object manager has its free-space
// map (emptied to a bare head); helpers that add elements as the map's building does, put them into the
// physics world, and read and write "freespacemap.data" of the folder "scenes\\Map.scene".
#include <memory>
#include <string>
#include <utility>

#include "math/Matrix.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/support/TempDir.h"
#include "world/WorldLayer.h"
#include "world/freespace/FreeSpaceMap.h"

namespace test {

class FreeSpaceFixture : public PhysicsFixture {
 protected:
  static constexpr const char* kFolder = "scenes\\Map.scene";

  void SetUp() override {
    RegisterWorldLayer();
    PhysicsFixture::SetUp();
    Put("scenes/Map.scene/.keep", "");
    map_ = GetFreeSpaceMap(manager_.get());
    ASSERT_NE(map_, nullptr);
    map_->Reset();
  }

  CFSMElement* Root() { return map_->Root.get(); }
  template <typename T>
  T* Add(std::unique_ptr<T> element) {
    T* raw = element.get();
    CFSMElement::Append(Root(), std::move(element));
    return raw;
  }
  // A box of the centre and lengths (game units, in its own frame) under the transform, in the grid.
  CFSMBoxElement* AddBox(const CVector3& centre, const CVector3& size, const Matrix& m = Matrix::Identity()) {
    auto box = std::make_unique<CFSMBoxElement>();
    box->SetMatrix(m);
    box->SetCenter(centre.x, centre.y, centre.z);
    box->SetSize(size.x, size.y, size.z);
    box->SetLocalBounds(centre - size * 0.5f, centre + size * 0.5f);
    map_->RegisterElement(*box);
    return Add(std::move(box));
  }
  // An element of the kind made from the template's mesh under the transform, sharing the geometry of
  // an earlier element of the same mesh and mirroring.
  template <typename T>
  T* AddMesh(CMeshTemplate* tmpl, const Matrix& m = Matrix::Identity()) {
    auto element = std::make_unique<T>();
    element->Template = tmpl;
    element->MeshData = &tmpl->GetMesh();
    element->SetMatrix(m);
    element->GeometrySource = CFSMElement::FindGeometrySource(Root(), element.get());
    element->BuildGeometry(*map_);
    return Add(std::move(element));
  }
  // Every element enters the physics world.
  void Enter() { CFSMElement::AddToEngine(Root(), detail_); }

  std::string DataPath() const { return Path("scenes/Map.scene/freespacemap.data"); }
  std::string SaveBytes() {
    EXPECT_TRUE(map_->Save(kFolder));
    return ReadFile(DataPath());
  }
  void LoadBytes(const std::string& bytes) {
    Put("scenes/Map.scene/freespacemap.data", bytes);
    map_->Load(kFolder);
  }
  // The error lines (type 1) since the last look.
  std::vector<std::string> NewErrors() {
    std::vector<std::string> errors;
    for (auto& [type, text] : NewLines())
      if (type == 1) errors.push_back(text);
    return errors;
  }
  static Matrix Placed(const CVector3& at) {
    Matrix m = Matrix::Identity();
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
  }

  CFreeSpaceMap* map_ = nullptr;
};

}  // namespace test
