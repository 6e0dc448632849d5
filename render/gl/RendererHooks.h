#pragma once
// What the renderer fills into the floor's hook tables once its resources exist (start-up phase 4):
// the geometry batcher's wire box behind CBoundingBox::Render, the Rendering and Current scene settings
// groups' renderer steps and the shader package access. RemoveRendererHooks takes them out again before
// the batcher is released. The groups' steps on the scene are the scene's to fill in. Main thread.

void InstallRendererHooks();
void RemoveRendererHooks();

// The scene's step behind the Rendering group's rebuild: the terrain textures of the scene in force.
// The scene layer fills it in; without it (or before the renderer starts) the rebuild does nothing.
using TerrainTexturesStep = void (*)();
void SetTerrainTexturesStep(TerrainTexturesStep step);
TerrainTexturesStep GetTerrainTexturesStep();
