/*
 * Reads, writes and edits the keyed sound text of animations and picks the wave a key plays. The
 * readers are nested: the list hands the file to a block and the block to a key, each consuming
 * words up to its own end word before control returns to the one above. Waves are registered with
 * the sound engine as they are read and kept as indices, which writing turns back into names. The
 * first block is the master whose keys line up by position with those of later blocks. The lookups
 * and the wave choice take no lock, so a caller on the sound thread must hold the list's.
 */
#include "sound/SoundMaterial.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "sound/SoundEngine.h"

namespace {

// Warnings of the reader; a reader without a console (tools, fuzzing) goes on silently.
template <typename... TArgs>
void Warn(const char* format, TArgs... args) {
  if (gConsole) gConsole->print(2, format, args...);
}

// Ignores case, for keywords as well as for key names.
bool Same(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// The next whitespace-separated word, at most kMaxSoundMaterialWord characters; false at the end.
bool ReadWord(CInputFile& file, std::string& out) {
  // A "word" of NUL bytes is no text: it is passed over.
  char word[kMaxSoundMaterialWord + 2] = {};
  do {
    word[0] = '\0';
    if (file.Scanf("%s", word) != 1) return false;
  } while (word[0] == '\0');
  out = word;
  if (out.size() > static_cast<size_t>(kMaxSoundMaterialWord)) {
    out.resize(static_cast<size_t>(kMaxSoundMaterialWord));
    Warn("Sound material: a word longer than %d characters was cut: %.40s...", kMaxSoundMaterialWord,
         out.c_str());
  }
  return true;
}

int FindMaterial(const std::string& name) {
  // Without a material manager any name gives -1, the value that also means no material, so the
  // text can still be read.
  return gMaterialManager ? gMaterialManager->FindMaterial(name.c_str()) : -1;
}

}  // namespace

// ---- wave entry

void SoundKeyWave::Reset() {
  *this = SoundKeyWave();
}

void SoundKeyWave::SetWave(const char* waveName) {
  waveIndex = gSoundEngine.RegisterWave(waveName, true);
  // Set whatever index the engine returned. An entry may thus be in use with index -1, which
  // PickRandomWave passes on and the player skips.
  enabled = true;
}

// ---- key

CSoundKey::CSoundKey(const char* keyName, float keyTime) : name(keyName ? keyName : ""), time(keyTime) {}

void CSoundKey::SetEvent(const char* text) {
  event = gStringPool.FindOrAdd(text);
  // The name is taken back from the pool, not from the text. An empty name for EventNone makes
  // Write leave the line out.
  eventName = event == EventNone ? "" : gStringPool.GetText(event);
}

int CSoundKey::GetWaveCount() const {
  int count = 0;
  for (const SoundKeyWave& w : waves) count += w.enabled ? 1 : 0;
  return count;
}

void CSoundKey::Read(CInputFile& file) {
  std::string word;
  // The wave that the volume, randomiser and probability words apply to. It is null before the
  // first *wavename and after one too many; the numbers are then still read, to keep the place in
  // the file, but dropped.
  SoundKeyWave* current = nullptr;
  int used = 0;
  bool overflowLogged = false;
  while (ReadWord(file, word)) {
    if (Same(word, "*endkey")) return;
    if (Same(word, "*event")) {
      std::string word;
      if (!ReadWord(file, word)) return;
      SetEvent(word.c_str());
    } else if (Same(word, "*script")) {
      if (!ReadWord(file, scriptMethod)) return;
    } else if (Same(word, "*wavename")) {
      std::string waveName;
      if (!ReadWord(file, waveName)) return;
      if (used < kWaves) {
        current = &waves[used++];
        // Attributes missing from the text must come out as the defaults (volume 1, randomiser 0,
        // probability 100), not as leftovers of an earlier read.
        current->Reset();
        current->SetWave(waveName.c_str());
      } else {
        current = nullptr;
        if (!overflowLogged) {
          Warn("Sound key '%s': more than %d waves, '%s' and later ones are left out", name.c_str(), kWaves,
               waveName.c_str());
          overflowLogged = true;
        }
      }
    } else if (Same(word, "*volume")) {
      float v = 1.0f;
      // A missing number ends this key with what it has so far; the block's reader then carries on
      // from the current place. Words this loop does not know are passed over.
      if (file.Scanf("%f", &v) != 1) return;
      if (current) current->volume = v;
    } else if (Same(word, "*freqRandomizer")) {
      float v = 0.0f;
      if (file.Scanf("%f", &v) != 1) return;
      if (current) current->freqRandomizer = v;
    } else if (Same(word, "*waveprob")) {
      int v = 100;
      if (file.Scanf("%d", &v) != 1) return;
      if (current) current->probability = v;
    }
  }
}

bool CSoundKey::Write(COutputFile& file) const {
  // Failures are gathered without stopping: later lines are still attempted, and one failed print
  // makes the result false.
  bool ok = true;
  if (!eventName.empty()) ok &= file.Printf("  *event %s\n", eventName.c_str()) > 0;
  if (!scriptMethod.empty()) ok &= file.Printf("  *script %s\n", scriptMethod.c_str()) > 0;
  for (const SoundKeyWave& w : waves) {
    if (!w.enabled) continue;
    CWaveRecord record;
    // The text holds names, not indices, so a wave whose record cannot be fetched is left out;
    // this alone does not make the result false.
    if (!gSoundEngine.GetWaveRecord(w.waveIndex, record)) continue;
    ok &= file.Printf("    *wavename %s\n", record.name) > 0;
    ok &= file.Printf("    *volume %f\n", w.volume) > 0;
    ok &= file.Printf("    *freqRandomizer %f\n", w.freqRandomizer) > 0;
    ok &= file.Printf("    *waveprob %d\n", w.probability) > 0;
  }
  ok &= file.Printf("  *endkey\n") > 0;
  return ok;
}

int CSoundKey::PickRandomWave(int random, float& volume, float& freqRandomizer) const {
  // Every used wave is equally likely (the probabilities are kept for the editor, not used): k = n r /
  // 32767 with r in 0..32767, the last wave for r = 32767. Waves are filled from index 0.
  const int n = GetWaveCount();
  // On -1 the volume and randomiser stay as the caller set them.
  if (n == 0) return -1;
  // With 3 waves, r = 16000 gives 48000 / 32767 = 1, the second wave; r = 32767 gives 3, which the
  // next line brings back to 2.
  int k = static_cast<int>(static_cast<int64_t>(n) * std::clamp(random, 0, 32767) / 32767);
  if (k >= n) k = n - 1;
  const SoundKeyWave& chosen = waves[k];
  if (!chosen.enabled) return -1;
  volume = chosen.volume;
  freqRandomizer = chosen.freqRandomizer;
  return chosen.waveIndex;
}

// ---- block

CSoundKey* CSoundMaterialBlock::AddKey(const char* keyName, float keyTime) {
  // Appended without a check for a key of the same name. The block owns the key; the returned
  // pointer survives growth of the vector and ends with the key's removal.
  keys.push_back(std::make_unique<CSoundKey>(keyName, keyTime));
  return keys.back().get();
}

void CSoundMaterialBlock::RemoveKey(const char* keyName) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (Same((*it)->name, keyName)) {
      keys.erase(it);
      // The erase has invalidated the iterator, so the loop must not go on.
      return;
    }
  }
}

CSoundKey* CSoundMaterialBlock::FindKey(const char* keyName) const {
  for (const auto& key : keys) {
    if (Same(key->name, keyName)) return key.get();
  }
  return nullptr;
}

bool CSoundMaterialBlock::Write(COutputFile& file) const {
  bool ok = true;
  // A block without a material gets no line, and its name is tried as the material when it is read
  // again.
  if (materialIndex != -1) {
    const char* material = gMaterialManager ? gMaterialManager->_GetMaterialName(materialIndex) : nullptr;
    // A material whose entry is gone is written as NONE, which names no material when read.
    ok &= file.Printf(" *activatesOnMaterial %s\n", material && *material ? material : "NONE") > 0;
  }
  for (const auto& key : keys) {
    // Names are read back as single words, so a key name must contain no whitespace.
    ok &= file.Printf("  *key %s %f\n", key->name.c_str(), key->time) > 0;
    ok &= key->Write(file);
  }
  ok &= file.Printf("*endblock\n\n") > 0;
  return ok;
}

void CSoundMaterialBlock::Read(CInputFile& file) {
  // The block's own name serves as its material until an *activatesOnMaterial line replaces it,
  // even with -1 if that material is unknown.
  materialIndex = FindMaterial(name);
  std::string word;
  while (ReadWord(file, word)) {
    if (Same(word, "*endblock")) return;
    if (Same(word, "*key")) {
      std::string keyName;
      float keyTime = 0.0f;
      if (!ReadWord(file, keyName) || file.Scanf("%f", &keyTime) != 1) return;
      // The key's reader consumes everything through *endkey, so this loop resumes at the next key
      // or at *endblock.
      AddKey(keyName.c_str(), keyTime)->Read(file);
    } else if (Same(word, "*activatesOnMaterial")) {
      std::string material;
      if (!ReadWord(file, material)) return;
      materialIndex = FindMaterial(material);
      if (materialIndex < 0)
        Warn("Sound block '%s': material '%s' is not in the material list", name.c_str(), material.c_str());
    }
  }
}

// ---- list

void CSoundMaterialBlockList::Read(CInputFile& file) {
  // The blocks are read (their waves registered, which may wait for the sound thread) outside the lock,
  // then joined to the list under it.
  std::vector<std::unique_ptr<CSoundMaterialBlock>> read;
  std::string word;
  while (ReadWord(file, word)) {
    if (Same(word, "*end")) break;
    // Words between blocks are skipped until the next *block or *end.
    if (!Same(word, "*block")) continue;
    auto block = std::make_unique<CSoundMaterialBlock>();
    // A file ending here loses only this unnamed block; those already read are still joined below.
    if (!ReadWord(file, block->name)) break;
    block->Read(file);
    read.push_back(std::move(block));
  }
  // Held through ShareMasterKeys, which takes no lock itself and must not, as the mutex is not
  // recursive. Blocks are appended, so after a second Read the first block of the earlier one
  // remains the master.
  const auto guard = Lock();
  for (auto& block : read) blocks.push_back(std::move(block));
  ShareMasterKeys();
}

void CSoundMaterialBlockList::ShareMasterKeys() {
  // Every later block takes the first block's key times, events and scripts, key by key (a block with
  // fewer keys takes as many as it has).
  if (blocks.empty()) return;
  const CSoundMaterialBlock& master = *blocks.front();
  for (size_t b = 1; b < blocks.size(); ++b) {
    CSoundMaterialBlock& block = *blocks[b];
    // Keys are paired by position, not by name: with 3 master keys and 2 here, the first two are
    // overwritten. Their names and waves stay their own.
    const size_t count = std::min(block.keys.size(), master.keys.size());
    for (size_t k = 0; k < count; ++k) {
      block.keys[k]->time = master.keys[k]->time;
      block.keys[k]->event = master.keys[k]->event;
      block.keys[k]->eventName = master.keys[k]->eventName;
      block.keys[k]->scriptMethod = master.keys[k]->scriptMethod;
    }
  }
}

bool CSoundMaterialBlockList::Write(COutputFile& file) const {
  bool ok = true;
  for (const auto& block : blocks) {
    ok &= file.Printf("*block %s\n", block->name.c_str()) > 0;
    ok &= block->Write(file);
  }
  ok &= file.Printf("*end\n") > 0;
  return ok;
}

const CSoundMaterialBlock* CSoundMaterialBlockList::FindBlockForMaterial(int material) const {
  for (const auto& block : blocks) {
    // The first match wins when several blocks share a material. A material of -1 matches a block
    // that has none.
    if (block->materialIndex == material) return block.get();
  }
  return blocks.empty() ? nullptr : blocks.front().get();
}

CSoundMaterialBlock* CSoundMaterialBlockList::AddBlock(const char* blockName) {
  const auto guard = Lock();
  auto block = std::make_unique<CSoundMaterialBlock>();
  block->name = blockName ? blockName : "";
  block->materialIndex = FindMaterial(block->name);
  if (!blocks.empty()) {
    // Done before the new block joins the list, so front() is still the master. Only names and
    // times are copied; events, scripts and waves start empty, and the first block of a list
    // starts without keys.
    for (const auto& key : blocks.front()->keys) block->AddKey(key->name.c_str(), key->time);
  }
  blocks.push_back(std::move(block));
  return blocks.back().get();
}

void CSoundMaterialBlockList::AddKeyToAll(const char* keyName, float keyTime) {
  const auto guard = Lock();
  // Adding to every block at once keeps their keys at matching positions, which ShareMasterKeys
  // relies on.
  for (const auto& block : blocks) block->AddKey(keyName, keyTime);
}

void CSoundMaterialBlockList::RemoveKeyFromAll(const char* keyName) {
  const auto guard = Lock();
  // Matched by name in each block; a block without such a key is left as it is.
  for (const auto& block : blocks) block->RemoveKey(keyName);
}
