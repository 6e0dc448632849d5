#pragma once
// Registers the effects layer with the layers below it: the scene's way to the combat and special
// effects (start, stop, events, dropped objects, the frame's step, the effects pass, deletion and the
// templates' descriptions), and the particle kinds (their property lists and the template class).
// Idempotent; the engine's start-up, and the tools and tests that run effects, call it after the world
// layer.
void RegisterEffectsLayer();
