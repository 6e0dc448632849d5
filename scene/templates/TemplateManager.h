#pragma once
// CTemplateManager: owns every template of the running program in 10,000 slots (gTemplateManager).
//
// A slot is empty, a plug (a registered template file, not loaded) or a template. Slots move: empty ->
// plug (RegisterTemplateFile) -> template (GetTemplate) -> plug (UnloadTemplate) -> template again, and
// to empty by RemoveTemplate. The 17 built-in templates ("Null", "PointLight" ... "LightmapSphereDust")
// have no file; Init puts them in slots 0 to 16 and they are never unloaded or removed. Templates are
// found by internal name (scene files, group files, savegames; case matters), by file name without
// folder and extension (scripts, effects; built-ins by name) or by slot index.
//
// The type code of a template selects its class (CreateTemplate): the scene's own kinds are built here,
// those of higher layers by the builders the layers register (RegisterTemplateBuilder). Objects hold
// pointers to their template: a template that objects use is never replaced or destroyed while they
// live (GetTemplate reads a template that failed to load again in place). The manager is also the chunk
// saver's way to templates (gChunkTemplateLinks). One manager exists at a time; the constructor
// publishes it, the destructor withdraws it. Higher layers keep companions beside it for its lifetime
// (RegisterCompanion). Main thread only; no locks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/log/PerfCounter.h"
#include "core/storage/ChunkLinks.h"

class CItem;
class CTemplatePlug;
class CBaseTemplate;

// Builds a template of one class: with slot, name and path (initialised) or without them. May throw
// CriticalErrorException (a name too long).
using TemplateBuildFunction = std::unique_ptr<CBaseTemplate> (*)(bool initialised, int32_t index,
                                                                 const char* name, const char* path);

// What a higher layer keeps beside every template manager, for the manager's lifetime (the mesh layer's
// animation manager, which mesh templates release their animations to).
class CTemplateCompanion {
 public:
  virtual ~CTemplateCompanion() = default;
};
using TemplateCompanionMaker = std::unique_ptr<CTemplateCompanion> (*)();

class CTemplateManager final : public CChunkTemplateLinks {
 public:
  static constexpr int32_t kSlotCount = 10'000;
  static constexpr int32_t kBuiltInCount = 17;

  // Makes the registered companions.
  CTemplateManager();
  // Destroys every occupant, then the companions (the last made first).
  ~CTemplateManager() override;
  CTemplateManager(const CTemplateManager&) = delete;
  CTemplateManager& operator=(const CTemplateManager&) = delete;

  // --- Kinds of higher layers, for every manager of the program -------------------------------------
  // The builder of the type code's class (the bit TYPE_NULL ignored) for CreateTemplate,
  // CreateDefaultTemplate and GetTemplate; a null builder withdraws the code's. The scene's own kinds are
  // always built here (a builder for one of their codes is never used), but for the billboard and the
  // billboard container, whose registered builders come first.
  static void RegisterTemplateBuilder(int32_t typeCode, TemplateBuildFunction build);
  // The builder of class T, made with T(index, name, path) or T().
  template <typename T>
  static std::unique_ptr<CBaseTemplate> Build(bool initialised, int32_t index, const char* name,
                                              const char* path) {
    if (initialised) return std::make_unique<T>(index, name, path);
    return std::make_unique<T>();
  }
  // Every manager constructed from now on makes a companion with the maker; a maker is kept once,
  // however often it is registered.
  static void RegisterCompanion(TemplateCompanionMaker make);

  // --- Slots ----------------------------------------------------------------------------------------
  // The last slot given back, else the next above the used range. A slot on the free list that turns out
  // occupied is logged and passed over, never handed out. More than 10,000 slots: the box "Too many
  // templates defined." and CriticalErrorException.
  int32_t AllocateSlot();
  // Gives a slot back: the last used one shrinks the used range past every empty slot below it (and
  // drops those from the free list); any other goes on the free list.
  void ReleaseSlot(int32_t index);
  // The factory: builds the class of the type code (8388616 and 9437192 read as 8, the bit TYPE_NULL
  // ignored) with slot, name and path, destroys the slot's occupant, stores the template and runs its
  // SetDefaults. Null for a code without a class (no scene kind, no registered builder), an index outside
  // the table or a name the template refuses (the slot is then left as it was).
  CBaseTemplate* CreateTemplate(int32_t index, int32_t typeCode, const char* name, const char* filePath);
  // An unregistered template of the code's class, built without slot, name and file, with its defaults;
  // null for the billboard and the two lightmap dust kinds and for codes without a class.
  static std::unique_ptr<CBaseTemplate> CreateDefaultTemplate(int32_t typeCode);
  // AllocateSlot and CreateTemplate; the slot is given back when creation fails (null). Also null when
  // the table is full (logged).
  CBaseTemplate* RegisterTemplate(int32_t typeCode, const char* name, const char* filePath);
  // Stores a template built by code: index -1 allocates a slot, any other destroys that slot's occupant.
  // The template's slot index is set; the index is returned.
  int32_t SetTemplateAt(std::unique_ptr<CBaseTemplate> tmpl, int32_t index);

  // --- Registration and lookup ----------------------------------------------------------------------
  // Empties the table and registers the 17 built-in templates; outside the game also makes the folder
  // "Terrain_tiles" in the templates folder.
  void Init();
  // Registers every ".tmpdata" file (extension in any case) of the folder and its sub-folders, across
  // every mount that covers it. The path of a file is the folder, "\\" and the entry's name. With
  // `temporary` (a scene's own templates) every file's slot is marked temporary.
  void ScanTemplates(const char* folder, bool checkDuplicates, bool temporary = false);
  // Reads the file's header and stores a plug with its type, version, name and path; the older type
  // codes 3, 4 and 6 become 8, 24 and 72. -1 (nothing registered) for an unreadable header. With the
  // duplicate check a slot already holding the path is returned ("Warning! Template %s already loaded").
  // With `temporary` the slot (new or found) is marked temporary.
  int32_t RegisterTemplateFile(const char* path, bool checkDuplicates, bool temporary = false);
  // The slot's template, loaded on first use; null for an index out of range, an empty slot, or a
  // plug whose type has no class ("Cannot load template file.").
  CBaseTemplate* GetTemplate(int32_t index);
  // FindTemplateByFileName, then GetTemplate.
  CBaseTemplate* LoadTemplate(const char* fileName);
  // The first slot whose occupant has exactly this internal name, or -1. Timed by the name-search
  // counter.
  int32_t FindTemplateByName(const char* name);
  // The first slot whose occupant's file name without folder and extension is exactly this (an
  // occupant without a file is compared by its name), or -1.
  int32_t FindTemplateByFileName(const char* name) const;
  // The first slot whose occupant has exactly this path, or -1.
  int32_t FindTemplateByPath(const char* path) const;
  // From the slot at the cursor on, the next loaded template; the cursor is left just past it.
  CBaseTemplate* NextLoadedTemplate(int32_t& cursor) const;

  // Accessors by index, as scripts see them; an index outside the used range is an empty slot.
  int32_t GetTemplateType(int32_t index) const;
  const char* GetTemplateName(int32_t index) const;      // null for an empty slot
  const char* GetTemplateFileName(int32_t index) const;  // the path; null for an empty slot
  bool IsTemplateReady(int32_t index) const;             // a loaded template
  // The templates folder of the Directories settings.
  static const char* GetEditorTemplatePath();
  // Gives a template built by code a free name ("_" for blanks, then ":1", ":2" ...) and a free path in
  // the folder (the templates folder by default): "<base>.tmpdata", else "<base>_1.tmpdata" ...
  void MakeUniqueTemplateName(CBaseTemplate* tmpl, const char* baseName, const char* folder);

  // --- Unloading and removal ------------------------------------------------------------------------
  // Turns an unused template with a file back into a plug ("Unloading template %s"). True for an empty
  // slot or a plug; false while objects use it or when it has no file.
  bool UnloadTemplate(int32_t index);
  // Destroys the occupant of a slot and frees the slot ("Removing template %s"); nothing for a bad
  // index, an empty slot or a template without a file. A template that objects still use is never
  // removed: objects point at it (logged, kept).
  void RemoveTemplate(int32_t index);
  // Removes every temporary template and every plug registered as temporary ("Unloading temporary
  // templates"); one still in use stays, as RemoveTemplate keeps it.
  void UnloadTemporaryTemplates();
  // UnloadTemplate on every slot that does not hold a temporary template.
  void UnloadUnreferencedTemplates();
  // The same with the listed templates held for the pass.
  void UnloadUnusedTemplates(const std::vector<CBaseTemplate*>* keep);

  // --- Data of the loaded templates -----------------------------------------------------------------
  // Reload(true) on every loaded template.
  void ReloadAllTemplates();
  // Preloads the Globals' effect descriptions, then those of every loaded template whose effects are not
  // prepared yet (of all with `all`), marking them prepared (through the effects layer; nothing without
  // it).
  void PrecacheTemplateEffects(bool all);
  void ReloadFlaggedTemplates();
  int32_t CountLoadedTemplates() const;
  // Starts block 9 of the loading progress with the slot count.
  void ReportTemplateCount() const;
  // With list: every template with its reference count, then a rule; always the five counts.
  void ReportStatisticsToConsole(bool list) const;
  // The savegame chunk "TPLS" (mode 0 save, 1 load) through the global chunk saver: the count and one
  // "tpl=" name per loaded, non-temporary template in use. Loading loads the named templates and turns
  // every other unused, non-temporary template back into a plug; a name no template carries is
  // reported and skipped.
  void SerializeSavegame(int32_t mode);

  // Slot count: one past the highest slot in use.
  int32_t GetSlotCount() const { return slotCount_; }
  const std::vector<int32_t>& GetFreeSlots() const { return freeSlots_; }
  // The occupant of a slot (empty, plug or template), or null.
  CTemplatePlug* GetOccupant(int32_t index) const;
  // The counter FindTemplateByName adds its time to.
  CPerfCounter& GetNameSearchCounter() { return nameSearchCounter_; }

  // --- CChunkTemplateLinks ----------------------------------------------------------------------------
  CBaseTemplate* FindTemplate(const char* name) override;
  const char* GetTemplateName(const CBaseTemplate* tmpl) override;

 private:
  // The occupant as a template, or null (empty or plug).
  CBaseTemplate* TemplateAt(int32_t index) const;
  void ScanFolder(const std::string& folder, bool checkDuplicates, bool temporary, int depth);
  // Reads a template's data: ReadData, PrepareData, the Last_modified check.
  void LoadData(CBaseTemplate& tmpl);

  std::vector<int32_t> freeSlots_;
  std::vector<std::unique_ptr<CTemplatePlug>> slots_;
  // What the higher layers keep beside the manager, in the order made.
  std::vector<std::unique_ptr<CTemplateCompanion>> companions_;
  int32_t slotCount_ = 0;
  CPerfCounter nameSearchCounter_;
};

extern CTemplateManager* gTemplateManager;
