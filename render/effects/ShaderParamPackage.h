#pragma once
// The renderer's implementation of the floor's CShaderPackageAccess: property values bind effects by
// name (never creating one), embedded packages load their textures, copy and store their chunks through
// CHardwareShaderParamPackage's own operations. Installed with the renderer's hooks. Main thread.

void InstallShaderPackageAccess();
void RemoveShaderPackageAccess();
