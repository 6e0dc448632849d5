#pragma once
// What the renderer fills into the floor's hook tables once its resources exist (start-up phase 4):
// the geometry batcher's wire box behind CBoundingBox::Render, the Rendering and Current scene settings
// groups' renderer steps and the shader package access. RemoveRendererHooks takes them out again before
// the batcher is released. The groups' steps on the scene are the scene's to fill in. Main thread.

void InstallRendererHooks();
void RemoveRendererHooks();
