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
// without one. Main thread; the sound thread reads a list only under its lock (Lock), which the list's
// own changes (Read, AddBlock, AddKeyToAll, RemoveKeyFromAll) take too: change a list through them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/storage/StringPool.h"

class CBaseObject;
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
  // One of the n enabled waves, each equally likely, chosen by a value r 0..32767 of the caller's
  // generator (the wave k = n r / 32767, at most n - 1): its index (-1 when not loaded), with the volume
  // and randomiser; -1 when the key has none or wave k is not in use.
  int PickRandomWave(int random, float& volume, float& freqRandomizer) const;
  int GetWaveCount() const;
  // Sets the event by name (interned; "NONE" or blank: none).
  void SetEvent(const char* eventName);
  // Sends the event to the object (unless "NONE"), calls the script method on it ("LUA-CALL" keys);
  // returns whether the first wave is in use. Main thread (defined with the animation events).
  bool Fire(CBaseObject* object) const;

  std::string name;
  float time = 0.0f;
  std::string eventName;      // empty: none ("NONE")
  CPooledStringId event = 0;  // the pool id of eventName; 0 ("NONE") when none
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
  // "*block" sections until "*end" (or the end of the file); later blocks then take the first block's
  // key times, events and scripts.
  void Read(CInputFile& file);
  void ShareMasterKeys();
  bool Write(COutputFile& file) const;
  // Fires the events and scripts of the first block's keys whose time lies in the played window
  // [from, to) clipped to the range [rangeStart, rangeEnd) (fractions of the animation); when from is
  // above to (the animation wrapped) the windows are [rangeStart, to) and [from, rangeEnd). Main thread
  // (defined with the animation events).
  void FireKeysInWindow(CBaseObject* object, float from, float to, float rangeStart, float rangeEnd) const;
  // The block activating on the material, else the first block, else null.
  const CSoundMaterialBlock* FindBlockForMaterial(int material) const;

  // Editor operations: a new block starts with the first block's key names and times; keys are added
  // to and removed from every block.
  CSoundMaterialBlock* AddBlock(const char* blockName);
  void AddKeyToAll(const char* keyName, float keyTime);
  void RemoveKeyFromAll(const char* keyName);

  int GetBlockCount() const { return static_cast<int>(blocks.size()); }
  CSoundMaterialBlock* GetBlock(int index) const { return blocks[static_cast<size_t>(index)].get(); }

  // Held by the sound thread while it reads the blocks, keys and waves; any thread.
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(*lock_); }

  std::vector<std::unique_ptr<CSoundMaterialBlock>> blocks;

 private:
  std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
};

// The longest word the reader keeps.
constexpr int kMaxSoundMaterialWord = 259;
