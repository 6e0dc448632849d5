#pragma once
// Registers the world layer with the layers below it: the terrain tile template kind (type code 32)
// and its property list, and the terrain grid's hooks into the tiles. Idempotent; the engine's start-up
// and the tools and tests that use terrain tiles call it before the template manager is made.
void RegisterWorldLayer();
