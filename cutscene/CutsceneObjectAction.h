#pragma once
// Cutscene actions that name a scene object: the object is stored by name and looked up in the current
// scene (the first object of the scene's order that the kind accepts and whose name matches exactly).
// Mesh actions drive a mesh object's animation channels; character actions need a character; face
// actions work in one animation channel of the face. Main thread.

#include <cstdint>

#include "cutscene/CutsceneAction.h"

class CBaseObject;

class CCutsceneObjectAction : public CCutsceneAction {
 public:
  static constexpr int kTargetNameSize = 60;

  void GetBoundingBox(CBoundingBox& out) const override;
  int32_t GetTargetFlags() const override { return 2; }
  bool ResolveTarget() override;
  // The common items, then "AarN"; reading reports a target missing from the scene.
  const char* Serialize(ChunkSaver& saver) override;
  const char* SetTargetFromSelection() override;
  const char* CheckTarget() override;

  virtual bool AcceptsTarget(const CBaseObject* object) const { return true; }
  virtual const char* GetTargetKindName() const { return "BaseObject"; }
  // Keeps at most 59 characters and the terminator.
  void SetTargetName(const char* name);
  const char* GetTargetName() const { return const_cast<CCutsceneObjectAction*>(this)->TargetNameBuffer(); }
  // The kind's own name member (each kind keeps the name at the head of its own property list).
  virtual char* TargetNameBuffer() { return targetName_; }

  // The target in the current scene, or null.
  CBaseObject* FindTarget() const;

 protected:
  char targetName_[kTargetNameSize] = {};
};

class CCutsceneMeshAction : public CCutsceneObjectAction {
 public:
  int32_t GetTargetFlags() const override { return 6; }
  bool AcceptsTarget(const CBaseObject* object) const override;
  const char* GetTargetKindName() const override { return "Mesh"; }
  // The channel rule: the other action drives a mesh, shares a channel bit and names the same object.
  bool ConflictsWith(const CCutsceneAction& other) const override;
  // The animation channels the kind drives.
  virtual uint32_t GetChannelMask() const = 0;
};

class CCutsceneCharacterAction : public CCutsceneMeshAction {
 public:
  bool AcceptsTarget(const CBaseObject* object) const override;
  const char* GetTargetKindName() const override { return "Character"; }
};

class CCutsceneFaceAction : public CCutsceneCharacterAction {
 public:
  // The face rule: the other is a face action in the same channel on the same object.
  bool ConflictsWith(const CCutsceneAction& other) const override;
  uint32_t GetChannelMask() const override { return 8; }
  int32_t ChannelIndex = 0;
};
