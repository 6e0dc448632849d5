#pragma once
// What the renderer fills into the floor's hook tables once its resources exist (start-up phase 4):
// the geometry batcher's wire box behind CBoundingBox::Render, and the Rendering settings group's
// hooks. RemoveRendererHooks takes both out again before the batcher is released. Main thread.

void InstallRendererHooks();
void RemoveRendererHooks();
