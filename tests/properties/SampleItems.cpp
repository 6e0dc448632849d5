/*
 * Builds the property lists that describe the sample classes to the reader and writer. Each List()
 * keeps one static list and fills it on the first call, when it is still empty; later calls return
 * the same list. A derived class links its parent's list before adding its own properties, so
 * asking for CSample's list also builds CSampleBase's.
 */
#include "tests/properties/SampleItems.h"

namespace test {

// The null entry ends the names, since the array is passed on without a count.
const char* const kModeNames[] = {"Off", "Slow", "Fast", nullptr};

// The parameter list is a member, so it is filled once per access object and needs no check for
// being empty.
FakePackageAccess::FakePackageAccess() {
  CPropertyListBuilder b(parameters_);
  PROPERTY_FLOAT(b, FakePackage, strength);
}

CPropertyList& CSampleNested::List() {
  static CPropertyList list;
  if (list.IsEmpty()) {
    CPropertyListBuilder b(list);
    PROPERTY_FIXED_STRING(b, CSampleNested, Name);
    PROPERTY_INT(b, CSampleNested, depth);
  }
  return list;
}

CPropertyList& CSampleBase::List() {
  static CPropertyList list;
  if (list.IsEmpty()) {
    list.SetParent(&GetItemPropertyList());
    CPropertyListBuilder b(list);
    PROPERTY_FIXED_STRING(b, CSampleBase, Name).SetFlags(CPropertyDesc::FLAG_IDENTITY);
    PROPERTY_INT(b, CSampleBase, Version);
  }
  return list;
}

CPropertyList& CSample::List() {
  static CPropertyList list;
  if (list.IsEmpty()) {
    list.SetParent(&CSampleBase::List());
    CPropertyListBuilder b(list);
    b.Group("Look");
    PROPERTY_VECTOR(b, CSample, Position);
    PROPERTY_INT(b, CSample, Count);
    PROPERTY_FLOAT(b, CSample, Speed);
    PROPERTY_FIXED_STRING(b, CSample, Label);
    b.Block("Sep1");
    PROPERTY_BOOL(b, CSample, Enabled);
    PROPERTY_ENUM(b, CSample, Mode, kModeNames);
    PROPERTY_UNSIGNED(b, CSample, Mask, 8);
    PROPERTY_DYNAMIC_STRING(b, CSample, Script, 1);
    PROPERTY_INT_LIST(b, CSample, Grid);
    PROPERTY_INT(b, CSample, Hidden).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
    PROPERTY_NESTED(b, CSample, Inner, &CSampleNested::List());
    PROPERTY_OBJECT(b, CSample, Shader, 0);
  }
  return list;
}

CSample::CSample() {
  Position = {1.0f, 2.5f, -3.0f, 0.0f};
  Script.Set("print(1)");
  CIntList* cell = Grid.MakeCell(1, 0);
  cell->values = {5, 7};
}

}  // namespace test
