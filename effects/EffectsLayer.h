#pragma once
// Registers the effects layer with the layers below it: the scene's way to the combat and special
// effects (start, stop, events, dropped objects, the frame's step, the effects pass, deletion and the
// templates' descriptions), the particle kinds (their property lists and the template class) and the
// billboard kinds (the look's, the objects' and the templates' lists and the template classes).
// Idempotent; the engine's start-up, and the tools and tests that run effects, call it after the world
// layer.
void RegisterEffectsLayer();
