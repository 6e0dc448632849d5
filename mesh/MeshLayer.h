#pragma once
// What the mesh layer puts into the layers below it, registered by the program's start-up and by every
// test, fuzz target and bench that uses meshes: the property lists of CMeshTemplate and CMeshObject, the
// mesh template's builder (type code 8, also 8388616 and 9437192) in the template manager, and the
// animation manager (gAnimationManager) that every template manager keeps beside itself, and the
// physics world's contact hooks, through which contacts raise the mesh objects' contact events, and
// the rag-doll hooks through which dolls read their owners' skeletons.

// Registers all four; any number of calls. Property lists registered after InitPropertyLists are
// built by its next call.
void RegisterMeshLayer();

// Installs the mesh objects' contact hooks in the physics layer (part of RegisterMeshLayer).
void InstallMeshContactHooks();
// The rag-doll's questions to its owner's mesh (MeshObjectDoll.cpp).
void InstallMeshDollHooks();
