#pragma once
// The character layer's start-up: its property lists, the character template kind (type code 72) and
// the item, weapon and weapon-module kinds (8200, 532488, 4202504) and the vehicle kind (262152).
// Called once at start-up, after the world layer.

void RegisterCharacterLayer();
// The effects' way to characters and weapon templates (CharacterEffectsHooks.cpp).
void InstallCharacterEffectsHooks();
