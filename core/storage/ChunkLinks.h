#pragma once
// What chunk files need of the physics world and the template manager, which live above the floor. The
// physics detail and the template manager implement these and set the globals when they start (null
// until then: body, rag-doll and joint references are written as none and read as nothing, and a
// template name finds no template). Main thread.

#include <cstdint>

class CBaseObject;
class CBaseTemplate;
class CRagDollElement;
class CRagDollMotor;

// A body as a savegame names it: the owning object's id and the body's index in its physics instance
// (0 main body, 1 rag-doll root, 2 + i rag-doll element i), plus a float of the physics side.
struct ChunkBodyRef {
  int32_t objectId = -1;
  int32_t bodyIndex = -1;
  float value = 0.0f;
};

class CChunkPhysicsLinks {
 public:
  virtual ~CChunkPhysicsLinks() = default;

  // Bodies are the physics kit's own (opaque here).
  // The object whose physics instance holds the body; null when there is none.
  virtual CBaseObject* GetBodyOwner(void* body) = 0;
  // The body's index in the owner's physics instance; -1 for a body of another instance.
  virtual int32_t GetBodyIndex(CBaseObject* owner, void* body) = 0;
  // The body of that index in the object's physics instance; null when there is none.
  virtual void* GetBodyByIndex(CBaseObject* owner, int32_t index) = 0;

  // The element's owning object (null when none), its index and its name.
  virtual CBaseObject* GetElementOwner(CRagDollElement* element) = 0;
  virtual int32_t GetElementIndex(CRagDollElement* element) = 0;
  virtual const char* GetElementName(CRagDollElement* element) = 0;
  // The element of the object's rag doll with that index or name; null without rag doll or element.
  virtual CRagDollElement* GetElementByIndex(CBaseObject* owner, int32_t index) = 0;
  virtual CRagDollElement* FindElement(CBaseObject* owner, const char* name) = 0;

  // A rag-doll motor's owning object (null when none) and its index among the doll's motors; the
  // motor of that index in the object's rag doll (null without rag doll or motor).
  virtual CBaseObject* GetMotorOwner(CRagDollMotor* motor) {
    (void)motor;
    return nullptr;
  }
  virtual int32_t GetMotorIndex(CRagDollMotor* motor) {
    (void)motor;
    return -1;
  }
  virtual CRagDollMotor* GetMotorByIndex(CBaseObject* owner, int32_t index) {
    (void)owner;
    (void)index;
    return nullptr;
  }

  // Joints are the physics kit's own (opaque here).
  // The joint's type code 1 to 9, 0 when unknown.
  virtual int32_t GetJointType(void* joint) = 0;
  // The joint's two bodies (either may be null).
  virtual void GetJointBodies(void* joint, void*& first, void*& second) = 0;
  // Makes a joint of the type at once and queues its binding to the two bodies until the load is
  // finished; the new joint, or null.
  virtual void* CreateJoint(const ChunkBodyRef& first, const ChunkBodyRef& second, int32_t type) = 0;
};

class CChunkTemplateLinks {
 public:
  virtual ~CChunkTemplateLinks() = default;
  // The template whose internal name matches, loaded when needed; null when none carries it.
  virtual CBaseTemplate* FindTemplate(const char* name) = 0;
  // The template's internal name.
  virtual const char* GetTemplateName(const CBaseTemplate* tmpl) = 0;
};

extern CChunkPhysicsLinks* gChunkPhysicsLinks;
extern CChunkTemplateLinks* gChunkTemplateLinks;
