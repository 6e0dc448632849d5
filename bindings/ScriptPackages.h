#pragma once
// The script packages, which the script system opens on every new state (CLuaSystem::Start gives the
// order). Each registers with the tolua runtime, checks its arguments and raises "#ferror in function
// '%s'." on a mismatch. Main thread.

struct lua_State;

// Hands every package's opener to the script system (script/ScriptPackageOpeners.h); the program calls it
// once at start, before the script system starts.
void InstallScriptPackages();

// Nine integer bit functions on Lua numbers (bnot, imod, band, bor, bxor, lshift, rshift, arshift, bchg),
// each argument truncated toward zero to its low 32 bits.
void OpenBitLibrary(lua_State* L);
// The console package: class CConsole with its methods, the EOLN and COLOR_ constants, the global gConsole.
void OpenConsoleScriptPackage(lua_State* L);
// Sets the globals the console package made back to nil.
void CloseConsoleScriptPackage(lua_State* L);
// gcprint (a method of CConsole), getregistry, deleteclone and globals.
void OpenScriptGlue(lua_State* L);
// The script system's own bindings: the math package, and the class CLuaElement (the interface package
// fills it in).
void OpenScriptSystemPackage(lua_State* L);
// The math package: the types CVector3, Vector, COctElement, COctBox, CBoundingBox, Matrix and CVector2
// (each with its const form), then the classes CVector2, CVector3, Vector, Matrix, CBoundingBox,
// COctElement and COctBox with all their members and the five matrix loaders. Returns 1.
int OpenMathScriptPackage(lua_State* L);
// Sets the package's twelve global names to nil, in order (CVector2, CVector3, Vector, Matrix,
// CBoundingBox, COctElement, COctBox, LoadXRotation, LoadYRotation, LoadZRotation, LoadLookAtMatrix,
// LoadIdentity); the types stay registered and existing values stay valid.
void CloseMathScriptPackage(lua_State* L);
// The objects package: its 40 usertypes, then in one fixed order its 232 constants and its 31 classes
// with their bases (CBaseObject and every object kind, the line-of-sight and hit results, the body
// rotation table, the scene iterator, the object and template managers, the free-space map) and the
// members that exist of them, with the global gObjectManager. Returns 1.
int OpenObjectsScriptPackage(lua_State* L);
// Sets the names the open made back to nil in its order and removes its global variables raw; the types
// stay registered.
void CloseObjectsScriptPackage(lua_State* L);
// CBaseObject:GetTemplateName, which the script system adds after the objects package.
void OpenTemplateNameBinding(lua_State* L);
// The game package: its 24 usertypes, then in one fixed order its 49 constants, the classes CLuaSystem
// (gLua), CGameTime, CGlobalTimer (gGlobalTimer), CTargetter, CCameraSettings, CGameControl, CGame
// (gGame), CSoundEngine (gSoundEngine), CDebug (gDebug), CSceneLoader (gSceneLoader), CFontManager,
// CTextureManager, CEnvironmentMaterialManager, CPhysicsSettings and CPhysicsDetail, the globals
// gEngineMode and program_dir (read-only) and the free functions getLoadSaveProgress, getGamma, setGamma,
// selectTerrain and ReportMemmoryAllocation. Returns 1.
int OpenGameScriptPackage(lua_State* L);
// Sets the names the open made back to nil in its order and removes its global variables raw; the types
// stay registered.
void CloseGameScriptPackage(lua_State* L);
// The Editor module: message boxes and editor commands; opened only in the editor start-up mode.
void OpenEditorScriptModule(lua_State* L);
void CloseEditorScriptModule(lua_State* L);
// The user-interface package: the usertypes, the 167 constants (STDKEY_, blend modes, texture kinds,
// texture-environment modes, UICLIP_, UITEXCOORD_, UIDATA_, UITEXTALIGN_, UIACTION_, EAX_MATERIAL_) and
// the 24 classes: CLuaElement, the screen, the element, its widgets and windows, CLEUIAction and its kinds,
// CLEUIUnicodeHelper and CEAXMaterial.
// Always returns 1.
int OpenUserInterfaceScriptPackage(lua_State* L);
// Sets the globals the open made (constants and class tables) back to nil; the usertypes stay.
void CloseUserInterfaceScriptPackage(lua_State* L);
