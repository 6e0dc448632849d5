#pragma once
// The links of the object manager's two character lists, Characters and PlayerCharacters. Characters
// live above the scene: they carry this record and hand it out through
// CBaseObject::GetCharacterListLinks, so the scene walks both lists as lists of scene objects. The
// PlayerCharacters flag is also the character's player-character flag. Main thread.

#include <cstdint>

class CBaseObject;

struct CCharacterListLinks {
  uint8_t IsOnCharactersList = 0;
  CBaseObject* Characters_prev = nullptr;
  CBaseObject* Characters_next = nullptr;
  uint8_t IsOnPlayerCharactersList = 0;
  CBaseObject* PlayerCharacters_prev = nullptr;
  CBaseObject* PlayerCharacters_next = nullptr;
};
