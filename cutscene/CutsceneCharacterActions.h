#pragma once
// The cutscene actions on characters: a recorded line spoken through the character's sound stub with
// its subtitle, a weapon put into the character's hand (made from a template for the cutscene when the
// character carries none of the category), a facial (mimicry) animation with its mouth poses, and the
// eyelid settings, which the game keeps but does not play. Each looks its character up by name when it
// begins; a destroyed character or weapon is forgotten at once. Main thread.

#include <cstdint>
#include <string>

#include "cutscene/CutsceneObjectAction.h"

class CBaseCharacterObject;
class CBaseObject;

class CCutsceneActionSpeech : public CCutsceneCharacterAction {
 public:
  // The longest speaker name a subtitle shows (its buffer holds the terminator too).
  static constexpr int kSpeakerNameSize = 60;

  const char* GetClassName() const override { return "CCutsceneActionSpeech"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // A changed file is measured (an Ogg name: its length; another name: 0); the volume stays in 0..1.
  void UpdateProperties() override;
  // "Speech [<file or ?>] @ <character>".
  const char* GetDescription() const override;
  bool HasFreeLength() const override { return false; }
  // Resolved when the character exists and the sample has a length.
  bool ResolveTarget() override;
  // Streams the line on the character's stub (only in an active cutscene) and shows its subtitle.
  void Begin(bool alreadyOver) override;
  // Fades the line out once a skip runs.
  void Update(float t) override;
  void Finish() override;
  // Stops whatever speech the named character says.
  void ResetTarget() override;
  const char* GetTypeCaption() const override { return "Speech"; }
  // The common items, "AarN", "SPsf", "SPtm", "SPst", "SP3d", "SPvo".
  const char* Serialize(ChunkSaver& saver) override;
  // The length becomes the sample's.
  void OnLoaded() override;
  void RegisterUsedFiles() override;
  void ForgetObject(CBaseObject* object) override;
  uint32_t GetChannelMask() const override { return 4; }

  // The character, the text and the file of a built line; the length becomes the sample's.
  void SetSpeech(const char* character, const char16_t* text, const char* file);
  // The subtitle of begin alone: false without subtitles, text, character or screen.
  bool ShowSubtitle();
  // The timeline's clearing rule: a pending subtitle goes once the time reached its clear time (forced:
  // at once).
  static void HideSubtitleIfDue(float t, bool forced);
  static void ResetSubtitleState();

  void SetSpeechFile(const char* file) { speechFile_ = file ? file : ""; }
  const char* GetSpeechFile() const { return speechFile_.c_str(); }
  bool HasSpeechFile() const { return !speechFile_.empty(); }
  // Null for none (an empty text is none).
  void SetText(const char16_t* text);
  const std::u16string& GetText() const { return text_; }
  bool HasText() const { return !text_.empty(); }
  bool IsPlaying() const { return playing_ != 0; }
  bool IsSkipFadeStarted() const { return skipFadeStarted_ != 0; }
  CBaseCharacterObject* GetTarget() const { return target_; }

  char CharacterName[kTargetNameSize] = {};
  float Volume = 1.0f;
  int32_t DisplaySubtitles = 1;
  int32_t Sound3D = 0;

  char* TargetNameBuffer() override { return CharacterName; }

 private:
  std::string speechFile_;
  std::u16string text_;
  std::string measured_;  // the file the property update measured last
  uint8_t playing_ = 0;
  uint8_t skipFadeStarted_ = 0;
  CBaseCharacterObject* target_ = nullptr;
  mutable char description_[160] = {};
};

class CCutsceneActionChangeWeapon : public CCutsceneCharacterAction {
 public:
  static constexpr int kTemplateNameSize = 60;

  // Deletes a weapon this action made.
  ~CCutsceneActionChangeWeapon() override;
  const char* GetClassName() const override { return "CCutsceneActionChangeWeapon"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // "Change weapon [<category>]@ <character>".
  const char* GetDescription() const override;
  bool ConflictsWith(const CCutsceneAction&) const override { return false; }
  // The character's own weapon of the category, else one made from the template under it; none empties
  // the hand.
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  // The hand emptied and a made weapon deleted.
  void ResetTarget() override;
  void Cleanup() override;
  const char* GetTypeCaption() const override { return "ChangeWeapon"; }
  // The common items, "AarN", "CWch", "CWcg", "CWtm".
  const char* Serialize(ChunkSaver& saver) override;
  const char* SetTargetFromSelection() override;
  void ForgetObject(CBaseObject* object) override;
  uint32_t GetChannelMask() const override { return 0; }
  char* TargetNameBuffer() override { return CharacterName; }

  // The category's name ("Unknown" past 15).
  static const char* GetCategoryName(uint32_t category);
  void SetWeaponTemplate(const char* name);
  CBaseObject* GetCreatedWeapon() const { return createdWeapon_; }

  char CharacterName[kTargetNameSize] = {};
  uint32_t Weapon_category = 0;
  char Weapon_template[kTemplateNameSize] = {};

 private:
  void DeleteCreatedWeapon();
  CBaseCharacterObject* target_ = nullptr;
  CBaseObject* createdWeapon_ = nullptr;
  mutable char description_[160] = {};
};

class CCutsceneActionMimicry : public CCutsceneFaceAction {
 public:
  static constexpr int kNameSize = 60;

  CCutsceneActionMimicry();
  const char* GetClassName() const override { return "CCutsceneActionMimicry"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // Follows a changed choice, speech flag or loop flag (the name, the list, the length).
  void UpdateProperties() override;
  // "Mimicry @ <character>".
  const char* GetDescription() const override;
  // The mimicry set up, the animation started in the channel, and for speech mimicry its two poses.
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  // The channel's animation and both poses cleared.
  void ResetTarget() override;
  const char* GetTypeCaption() const override { return "Mimicry"; }
  // The common items, "AarN", "Acci", "MYcn", "MYsm", "MYsj", "MYal", "MYab", "MYmn", "MYbt".
  const char* Serialize(ChunkSaver& saver) override;
  const char* CheckTarget() override;
  void OnLoaded() override;
  char* TargetNameBuffer() override { return CharacterName; }

  // Fills CutsceneAnimationNames with the character's "Mimicry_" animations (without the pose ones for
  // speech mimicry) and places the chosen name in it; null or the error text.
  const char* BuildMimicryList();
  void SetMimicryName(const char* name);
  const char* GetMimicryName() const { return mimicryName_; }
  float GetAnimationLength() const { return animationLength_; }
  // The name's part from its last "_" replaced by the suffix, into out; false when the name has no "_"
  // or the result does not fit.
  static bool MakePoseName(const char* name, const char* suffix, char (&out)[kNameSize]);

  char CharacterName[kTargetNameSize] = {};
  int32_t Mimicry = 0;
  int32_t Speech_mimicry = 1;
  float Speech_jaw_scale = 1.0f;
  int32_t Mimicry_animation_loop = 0;
  int32_t Mimicry_animation_blend_with_prev = 1;
  float Mimicry_animation_blend_time = -1.0f;

 private:
  void MeasureAnimation();
  // The values the property update compares with (what the editor companion caches).
  void CaptureState();
  char mimicryName_[kNameSize] = {};
  float animationLength_ = 0.0f;
  int32_t cachedMimicry_ = 0;
  int32_t cachedSpeech_ = 1;
  int32_t cachedLoop_ = 0;
  mutable char description_[128] = {};
};

// Eyelid and wink settings: kept and edited, not played.
class CCutsceneActionEyesLids : public CCutsceneFaceAction {
 public:
  CCutsceneActionEyesLids() { ChannelIndex = -1; }
  const char* GetClassName() const override { return "CCutsceneActionEyesLids"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // "Eyes lids @ <character>".
  const char* GetDescription() const override;
  void Begin(bool) override {}
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override {}
  const char* GetTypeCaption() const override { return "EyesLids"; }
  // The common items, "AarN" and "Acci" only.
  const char* Serialize(ChunkSaver& saver) override;
  char* TargetNameBuffer() override { return CharacterName; }

  char CharacterName[kTargetNameSize] = {};
  int32_t Enable_eyes_lids_winks = 0;
  float Wink_time = 0.3f;
  float Wink_min_interval = 0.5f;
  float Wink_max_interval = 1.5f;
  float Upper_eye_lid_scale = 1.0f;
  float Lower_eye_lid_scale = 1.0f;

 private:
  mutable char description_[128] = {};
};

// The property lists of the cutscene's action kinds.
void RegisterCutscenePropertyLists();
