#pragma once
// What the property lists need of the renderer's shader parameter packages, which reflected classes embed
// as members. The renderer installs an implementation when it starts; until then packages have no effect.

class ChunkSaver;
class CPropertyList;

class CShaderPackageAccess {
 public:
  virtual ~CShaderPackageAccess() = default;
  // Binds the named render effect (null or unknown: none) to the package at `package`.
  virtual void SetEffect(void* package, const char* effectName) = 0;
  // The name of the package's effect, or null when it has none.
  virtual const char* GetEffectName(const void* package) const = 0;
  // The parameter list of the package's effect, or null.
  virtual CPropertyList* GetParameterList(const void* package) const = 0;
  virtual void LoadTextures(void* package) = 0;
  virtual void CopyFrom(void* destination, const void* source) = 0;
  // Writes or reads the package's chunks (its effect name, block and texture names) through the saver.
  // Without a renderer there is nothing to store: the default does nothing.
  virtual void Serialize(void* /*package*/, ChunkSaver& /*saver*/) {}
};

CShaderPackageAccess* GetShaderPackageAccess();
void SetShaderPackageAccess(CShaderPackageAccess* access);
