#pragma once
// The character layer's start-up: its property lists and the character template kind (type code 72).
// Called once at start-up, after the world layer.

void RegisterCharacterLayer();
