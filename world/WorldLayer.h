#pragma once
// Registers the world layer with the layers below it: the terrain tile template kind (type code 32)
// and its property list, the terrain grid's hooks into the tiles, the object managers' free-space and AI maps
// and the physics' way to the maps' elements. Idempotent; the engine's start-up and the tools and tests
// that use terrain tiles or free-space maps call it before the template and object managers are made.
void RegisterWorldLayer();
