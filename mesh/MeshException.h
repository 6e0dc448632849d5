#pragma once
// MeshException: thrown by the editor's dotXSI import (CMeshData::ImportXsiFile) when a texture of the
// mesh cannot be imported; the text names the texture and the model.

#include <stdexcept>

class MeshException : public std::runtime_error {
 public:
  explicit MeshException(const char* text) : std::runtime_error(text ? text : "") {}
  const char* GetText() const { return what(); }
};
