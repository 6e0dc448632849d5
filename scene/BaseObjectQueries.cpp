// What scripts ask an object about itself: its classes and class expressions, its usability, its own and
// its template's attributes by name, hierarchy searches, directions and relative angles, the other
// object's position sector, references carried over to a replacing object, and the debug string.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/reflection/PropertyDesc.h"
#include "core/reflection/PropertyList.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "script/TickScheduler.h"

namespace {

// Answers questions about an object and changes a few of its traits by name. Class tests and class
// changes share the same text helpers, which pad the list with blanks so that only whole words
// match. Attribute access goes through the property lists, with one set of helpers serving both
// the object and its template. The direction methods read the global renderMatrix, so they are as
// current as the last location update, and the position sectors build on the relative angle.
constexpr double kDegreesPerRadian = 57.29577951308232;

// The words of a class expression or modifier: semicolons count as blanks.
std::vector<std::string> SplitWords(const char* text) {
  // Runs of separators give no empty words, so "A;; B" yields A and B. The text must not be null.
  std::vector<std::string> words;
  std::string word;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ' || *c == ';') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *c;
    }
  }
  // The last word has no separator behind it and is added here.
  if (!word.empty()) words.push_back(word);
  return words;
}

// The class list between single blanks, its semicolons made blanks; two blanks without a list.
std::string ClassText(const CDynamicString& classes) {
  // The outer blanks let a search for " Car " find the word at either end of the list without
  // matching "CarBig".
  std::string text = std::string(" ") + classes.c_str() + " ";
  for (char& c : text)
    if (c == ';') c = ' ';
  return text;
}

// The word without a leading "-" or "+".
std::string NameOf(const std::string& word) {
  return !word.empty() && (word[0] == '-' || word[0] == '+') ? word.substr(1) : word;
}

// Refuses a class list or expression longer than the class tests take, with one logged line.
bool TooLong(const char* what, const char* text, size_t limit, const char* objectName) {
  // True means refused, and a text of exactly the limit still passes.
  const size_t length = std::strlen(text);
  if (length <= limit) return false;
  if (gConsole)
    gConsole->print(1, "%s: %s of %d characters refused (at most %d)", objectName, what,
                    static_cast<int>(length), static_cast<int>(limit));
  return true;
}

// Gives null for a missing item, name, list or property. Callers must address the field through
// target, which the lookup receives along with the name, and not through the item they passed in.
const CPropertyDesc* FindAttribute(const CItem* item, const char* name, void*& target) {
  if (!item || !name) return nullptr;
  CPropertyList* list = item->GetPropertyList();
  if (!list) return nullptr;
  target = const_cast<CItem*>(item);
  return list->FindInHierarchy(name, target);
}

// A fixed-capacity text filled to its capacity has no terminator: the answer is a terminated copy,
// kept until the next question.
const char* StringAttribute(const CItem* item, const char* name) {
  static std::string answer;
  void* target = nullptr;
  const CPropertyDesc* d = FindAttribute(item, name, target);
  if (!d) return nullptr;
  if (d->GetKindCode() == CPropertyDesc::KIND_FIXED_STRING) {
    const char* field = static_cast<const char*>(d->GetAddress(static_cast<const void*>(target)));
    answer.assign(field, strnlen(field, static_cast<size_t>(d->GetSize())));
    return answer.c_str();
  }
  if (d->GetKindCode() == CPropertyDesc::KIND_DYNAMIC_STRING) {
    const auto* text = static_cast<const CDynamicString*>(d->GetAddress(static_cast<const void*>(target)));
    // An empty dynamic string answers null, like an unknown name, whereas an empty fixed string
    // answers "". The pointer leads into the object's own text, not to a copy.
    return text->IsEmpty() ? nullptr : text->c_str();
  }
  return nullptr;
}

// The value takes a detour through its text form, so one function serves each kind of property;
// text that does not start with a number gives 0, as does an unknown name.
double FloatAttribute(const CItem* item, const char* name) {
  void* target = nullptr;
  const CPropertyDesc* d = FindAttribute(item, name, target);
  if (!d) return 0.0;
  char text[1024];
  d->FormatText(static_cast<const void*>(target), text, sizeof text);
  return std::atof(text);
}

// Unknown names are ignored, and a null text is parsed as an empty one.
void SetAttribute(CItem* item, const char* name, const char* text) {
  void* target = nullptr;
  const CPropertyDesc* d = FindAttribute(item, name, target);
  if (d) d->ParseText(target, text ? text : "");
}

float SquaredDistance(const CVector3& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Values that hold no object, or a different one, stay untouched. The extra part is carried over
// to the new object, and without a new object the value becomes unset.
void ReplaceInValue(CValue& value, const CBaseObject* oldObject, CBaseObject* newObject) {
  if (!CValue::IsObjectKind(value.GetKind()) || value.GetObject() != oldObject) return;
  if (newObject) {
    value.SetObject(newObject, value.GetExtra());
  } else {
    value.SetUnset();
  }
}

}  // namespace

// Each word must hold: a plain or "+" word has to be in the list, a "-" word must not be. With the
// classes "A B", the expression "A;-C" is true and "A -B" is false. Null, empty and "*" match any
// object.
bool CBaseObject::TestClass(const char* expression) const {
  if (!expression || !*expression || std::strcmp(expression, "*") == 0) return true;
  if (TooLong("class expression", expression, kMaxClassExpressionLength, Name)) return false;
  if (TooLong("class list", CurrentClass.c_str(), kMaxClassListLength, Name)) return false;
  const std::string classes = ClassText(CurrentClass);
  for (const std::string& word : SplitWords(expression)) {
    const bool found = classes.find(" " + NameOf(word) + " ") != std::string::npos;
    if (word[0] == '-' ? found : !found) return false;
  }
  return true;
}

// Words are applied one after another, and each sees the list the previous one left. A refusal
// halfway keeps the changes already made.
void CBaseObject::ModifyClass(const char* modifier) {
  if (!modifier || std::strcmp(modifier, "*") == 0) return;
  if (TooLong("class modifier", modifier, kMaxClassExpressionLength, Name)) return;
  for (const std::string& word : SplitWords(modifier)) {
    if (TooLong("class list", CurrentClass.c_str(), kMaxClassListLength, Name)) return;
    std::string list = CurrentClass.c_str();
    const std::string classes = ClassText(CurrentClass);
    const std::string name = NameOf(word);
    const std::string key = " " + name + " ";
    if (word[0] == '-') {
      // The class text is the list behind one blank: the word starts in the list where its key does.
      const size_t at = classes.find(key);
      if (at == std::string::npos) continue;
      // Removes the name and the blank behind it: in "A B", removing A finds the key at 0 and
      // erases two characters, leaving "B". The cap covers a last word with no blank after it.
      list.erase(at, std::min(name.size() + 1, list.size() - at));
      CurrentClass.Set(list.empty() ? nullptr : list.c_str());
      continue;
    }
    // A new "#" word takes the place of the first one in the list: adding "#y" to " A #x B " cuts
    // out " #x" and gives " A B #y ".
    if (name[0] == '#') {
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != '#' || (i > 0 && list[i - 1] != ' ' && list[i - 1] != ';')) continue;
        size_t end = list.find_first_of(" ;", i);
        if (end == std::string::npos) end = list.size();
        const size_t begin = i > 0 ? i - 1 : i;
        list.erase(begin, end - begin);
        break;
      }
    }
    // A name already in the list is not added twice. The list is padded again here because the
    // step above may have changed it.
    if (ClassText(CDynamicString(list.c_str())).find(key) == std::string::npos) {
      if (list.empty()) list = " ";
      list += name + " ";
    }
    // The length is tested before the list is stored, so an overlong result leaves CurrentClass as
    // it was.
    if (list.size() > static_cast<size_t>(kMaxClassListLength)) {
      TooLong("class list", list.c_str(), kMaxClassListLength, Name);
      return;
    }
    CurrentClass.Set(list.empty() ? nullptr : list.c_str());
  }
}

bool CBaseObject::IsUnique() const {
  return baseTemplate && baseTemplate->Unique != 0;
}

// The object's own value comes first: 2 is usable whatever the template says, and 0 leaves it to
// the template, where 1 means usable.
bool CBaseObject::IsUsable() const {
  return Object_usable == 2 || (Object_usable == 0 && baseTemplate && baseTemplate->Object_usable == 1);
}

void CBaseObject::SetUsabilityFlag(int32_t state) {
  // Both answers are taken before the field changes, because the manager's lists are touched only
  // on a real change. Going from 2 to 0 with a usable template leaves the usable list alone.
  const bool wasUsable = IsUsable();
  const bool neededUpdate = NeedsUpdate();
  Object_usable = state;
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  const bool usable = IsUsable();
  if (usable && !wasUsable) manager->AddObjectToUsableList(this);
  if (!usable && wasUsable) manager->RemoveObjectFromUsableList(this);
  const bool needsUpdate = NeedsUpdate();
  if (needsUpdate && !neededUpdate) manager->AddObjectToUpdateList(this);
  if (!needsUpdate && neededUpdate) manager->RemoveObjectFromUpdateList(this);
}

const char* CBaseObject::GetStringTemplateAttribute(const char* name) const {
  return StringAttribute(baseTemplate, name);
}

double CBaseObject::GetFloatTemplateAttribute(const char* name) const {
  return FloatAttribute(baseTemplate, name);
}

// The write lands in the template itself, which is reference-counted and can serve other objects
// too.
void CBaseObject::SetTemplateAttribute(const char* name, const char* text) {
  SetAttribute(baseTemplate, name, text);
}

const char* CBaseObject::GetStringObjectAttribute(const char* name) const {
  return StringAttribute(this, name);
}

double CBaseObject::GetFloatObjectAttribute(const char* name) const {
  return FloatAttribute(this, name);
}

// The reference leads to the live field, or to a shared zero vector when the name is unknown or
// not a vector.
const Vector& CBaseObject::GetVectorObjectAttribute(const char* name) const {
  static const Vector kZero{0.0f, 0.0f, 0.0f, 0.0f};
  void* target = nullptr;
  const CPropertyDesc* d = FindAttribute(this, name, target);
  if (!d || d->GetKindCode() != CPropertyDesc::KIND_VECTOR) return kZero;
  return *static_cast<const Vector*>(d->GetAddress(static_cast<const void*>(target)));
}

// Parses straight into the field; this method itself does not update the location or the manager's
// lists as SetPosition or SetUsabilityFlag do.
void CBaseObject::SetObjectAttribute(const char* name, const char* text) {
  SetAttribute(this, name, text);
}

// Starts at the parent, so unlike in IsInSubtreeOf an object is not its own parent.
bool CBaseObject::HasParent(const CBaseObject* object) const {
  if (!object) return false;
  for (const CBaseObject* parent = belongsTo; parent; parent = parent->belongsTo)
    if (parent == object) return true;
  return false;
}

// Looks at direct children only and returns the first match in chain order.
CBaseObject* CBaseObject::FindChildByClass(const char* expression) const {
  for (CBaseObject* child = objfirst; child; child = child->next)
    if (child->TestClass(expression)) return child;
  return nullptr;
}

// Compares squared distances, which order the same way as the real ones and need no root. On a tie
// the earlier child stays.
CBaseObject* CBaseObject::FindNearestChildByClass(const CVector3& point, const char* expression) const {
  CBaseObject* nearest = nullptr;
  float best = 0.0f;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (!child->TestClass(expression)) continue;
    const CVector3 position(child->renderMatrix.m[3][0], child->renderMatrix.m[3][1],
                            child->renderMatrix.m[3][2]);
    const float d = SquaredDistance(position, point);
    if (!nearest || d < best) {
      nearest = child;
      best = d;
    }
  }
  return nearest;
}

CVector3 CBaseObject::GetGlobalDirVector() const {
  CVector3 z(renderMatrix.m[2][0], renderMatrix.m[2][1], renderMatrix.m[2][2]);
  // A vector this close to zero, as with a zero scale, is returned as it is, which avoids a
  // division by zero.
  if (std::fabs(z.x) <= 1e-6f && std::fabs(z.y) <= 1e-6f && std::fabs(z.z) <= 1e-6f) return z;
  const float length = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
  return CVector3(z.x / length, z.y / length, z.z / length);
}

// For an object facing (0, 0, 1) this gives (-1, 0, 0).
CVector3 CBaseObject::GetGlobalLeftVector() const {
  const CVector3 z = GetGlobalDirVector();
  return CVector3(-z.z, z.y, z.x);
}

// Measures in the XZ plane only; height plays no part. From the origin facing +Z, a point at +X
// gives 90, on the side opposite to GetGlobalLeftVector. The wrapping keeps the result above -180
// and up to 180: a raw -340 becomes 20.
float CBaseObject::GetRelativeAngle(const CVector3& point) const {
  const double toPoint = std::atan2(point.x - renderMatrix.m[3][0], point.z - renderMatrix.m[3][2]);
  const double facing = std::atan2(renderMatrix.m[2][0], renderMatrix.m[2][2]);
  // Reduced in single precision: straight behind is 180 exactly, never a hair above it (then -180).
  float angle = std::fmod(static_cast<float>((toPoint - facing) * kDegreesPerRadian), 360.0f);
  if (angle < 0.0f) angle += 360.0f;
  if (angle > 180.0f) angle -= 360.0f;
  return angle;
}

int32_t CBaseObject::Get2ndObjectPosition(const CBaseObject* other, float frontWidth, float* angle) const {
  CVector3 centre;
  other->GetCenterUsingMarkers(centre);
  return Get2ndObjectPosition(centre, frontWidth, angle);
}

// The front takes frontWidth degrees, and the rest is split in three. With 90, up to 45 either way
// is 0, from there to 135 is 2, the mirrored range is 3, and what remains behind is 1.
int32_t CBaseObject::Get2ndObjectPosition(const CVector3& point, float frontWidth, float* angle) const {
  const float a = GetRelativeAngle(point);
  if (angle) *angle = a;
  const float half = frontWidth / 2.0f;
  const float side = (360.0f - frontWidth) * 0.33333334f;
  if (a >= -half && a <= half) return 0;
  if (a > half && a <= half + side) return 2;
  if (a >= -(half + side) && a < -half) return 3;
  return 1;
}

// Requirements have their own numbering: 1, 2 and 3 ask for the sectors 2, 3 and 1. From 4 to 6
// the front is combined with one or both sides, 7 accepts any position, and unknown requirements
// accept none.
bool CBaseObject::IsPositionValid(int32_t position, int32_t requirement) {
  switch (requirement) {
    case 0:
      return position == 0;
    case 1:
      return position == 2;
    case 2:
      return position == 3;
    case 3:
      return position == 1;
    case 4:
      return position == 0 || position == 2;
    case 5:
      return position == 0 || position == 3;
    case 6:
      return position == 0 || position == 2 || position == 3;
    case 7:
      return true;
    default:
      return false;
  }
}

// Pending ticks are searched whichever object this is called on; the character links are followed
// only when this object is a character. A null newObject clears the references.
void CBaseObject::ReplaceObjectReferences(CBaseObject* oldObject, CBaseObject* newObject, int32_t /*oldId*/,
                                          int32_t /*newId*/, int32_t /*flags*/) {
  if (!oldObject) return;
  for (const auto& tick : gTickScheduler.GetPending()) {
    if (tick->owner.object == oldObject) tick->owner.object = newObject;
    ReplaceInValue(tick->source, oldObject, newObject);
    ReplaceInValue(tick->target, oldObject, newObject);
  }
  if (typeBits & TYPE_BASE_CHARACTER) {
    if (CCharacterListLinks* links = GetCharacterListLinks()) {
      if (links->PlayerCharacters_prev == oldObject) links->PlayerCharacters_prev = newObject;
      if (links->PlayerCharacters_next == oldObject) links->PlayerCharacters_next = newObject;
    }
    if (gObjectManager) {
      CObjectManager::CPlayerCharactersList& list = gObjectManager->GetPlayerCharactersList();
      if (list.FirstLink() == oldObject) list.FirstLink() = newObject;
      if (list.LastLink() == oldObject) list.LastLink() = newObject;
    }
  }
  // A trigger box's objects and a light's occluder list follow in their kinds' overrides.
}

// Null or empty text clears the string, and GetDebugString then falls back to Name.
void CBaseObject::SetDebugString(const char* text) {
  debugString.Set(text && *text ? text : nullptr);
}

const char* CBaseObject::GetDebugString() const {
  return debugString.IsEmpty() ? Name : debugString.c_str();
}
