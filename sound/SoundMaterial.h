#pragma once
// Sound materials of animations: per animation of a template a list of blocks (CSoundMaterialBlockList),
// one per surface material, each a named set of keys (CSoundKey) at times of the animation clip, each key
// choosing among up to eight waves (SoundKeyWave). Their text form lives inside the template's
// animation data:
//   *block <name>
//    *activatesOnMaterial <material>          (only when the block has a material)
//     *key <name> <time>
//     *event <name> / *script <name>          (when set)
//       *wavename <file> *volume <v> *freqRandomizer <r> *waveprob <p>   (per enabled wave)
//     *endkey
//   *endblock, an empty line ... *end
// Reading takes words of at most kMaxWord characters (longer ones are cut, logged); a key with more than
// eight waves keeps the first eight (logged); a material name not in the material list leaves the block
// without one. Main thread; the sound thread reads finished lists.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInputFile;
class COutputFile;

class SoundKeyWave {
 public:
  void Reset();
  // Registers the wave as 3D and enables the entry.
  void SetWave(const char* name);
  void Disable() { enabled = false; }

  bool enabled = false;
  int32_t probability = 100;
  int32_t waveIndex = -1;
  float volume = 1.0f;
  float freqRandomizer = 0.0f;
};

class CSoundKey {
 public:
  static constexpr int kWaves = 8;

  CSoundKey(const char* keyName, float keyTime);
  // The body after the "*key" line, up to "*endkey".
  void Read(CInputFile& file);
  bool Write(COutputFile& file) const;
  // One of the enabled waves, chosen by their probabilities with a value 0..32767 of the caller's
  // generator: its index, with the volume and randomiser; -1 when the key has none.
  int PickRandomWave(int random, float& volume, float& freqRandomizer) const;
  int GetWaveCount() const;

  std::string name;
  float time = 0.0f;
  std::string eventName;  // empty: none ("NONE")
  std::string scriptMethod;
  SoundKeyWave waves[kWaves];
};

class CSoundMaterialBlock {
 public:
  CSoundMaterialBlock() = default;
  virtual ~CSoundMaterialBlock() = default;

  CSoundKey* AddKey(const char* keyName, float keyTime);
  // Removes the first key of that name (any case).
  void RemoveKey(const char* keyName);
  CSoundKey* FindKey(const char* keyName) const;
  // The block's body; the "*block" line is the list's.
  bool Write(COutputFile& file) const;
  void Read(CInputFile& file);

  int GetKeyCount() const { return static_cast<int>(keys.size()); }
  CSoundKey* GetKey(int index) const { return keys[static_cast<size_t>(index)].get(); }

  int32_t materialIndex = -1;
  std::string name;  // empty: none
  std::vector<std::unique_ptr<CSoundKey>> keys;
};

class CSoundMaterialBlockList {
 public:
  // "*block" sections until "*end" (or the end of the file).
  void Read(CInputFile& file);
  bool Write(COutputFile& file) const;
  // The block activating on the material, else the first block, else null.
  const CSoundMaterialBlock* FindBlockForMaterial(int material) const;

  // Editor operations: a new block starts with the first block's key names and times; keys are added
  // to and removed from every block.
  CSoundMaterialBlock* AddBlock(const char* blockName);
  void AddKeyToAll(const char* keyName, float keyTime);
  void RemoveKeyFromAll(const char* keyName);

  int GetBlockCount() const { return static_cast<int>(blocks.size()); }
  CSoundMaterialBlock* GetBlock(int index) const { return blocks[static_cast<size_t>(index)].get(); }

  std::vector<std::unique_ptr<CSoundMaterialBlock>> blocks;
};

// The longest word the reader keeps.
constexpr int kMaxSoundMaterialWord = 259;
