#pragma once
// Packing the lightmap pages of several objects into one atlas, as a merge of static meshes into one
// template needs it: every page is a request (w x h texels) placed into a binary tree of free and taken
// rectangles, the largest pages first, the root doubling along its shorter side whenever a page does not
// fit. Each object's transform then maps its own lightmap coordinates (u, v) to its place in the atlas
// (u and v swapped for a page placed turned). Main thread, during one merge.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"

class CMeshObject;
class CMeshTemplate;

struct CLightmapAtlasRequest {
  Matrix* Target = nullptr;  // the transform to fill (the caller's)
  int32_t Width = 0;
  int32_t Height = 0;
};

struct LightmapAtlasNode {
  std::unique_ptr<LightmapAtlasNode> Child[2];
  Matrix* Target = nullptr;  // the placed request's target; null while free
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  uint8_t Rotated = 0;
};

struct CLightmapAtlas {
  std::unique_ptr<LightmapAtlasNode> Root;
  int32_t Width = 0;  // the root's size
  int32_t Height = 0;
  float Slack = 0.0f;  // per cent of the atlas no page uses
};

// Places the request into the tree under the node: the node that took it, or null.
LightmapAtlasNode* InsertAtlasNode(LightmapAtlasNode* node, const CLightmapAtlasRequest& request);
// Every placed request's target gets the transform of its node in the root's size.
void AssignAtlasTransforms(const LightmapAtlasNode& root);
// Packs the requests (largest area first), logs "Lightmap slack space: %f" (a warning above 30) and
// assigns the transforms. No requests give an empty 0 x 0 atlas.
CLightmapAtlas PackAtlasRequests(std::vector<CLightmapAtlasRequest> requests);
// The objects' pages from their templates' lightmap resolutions under their world matrices, into one
// transform each (all zeros for an object without a lightmap or with its uv mapping ignored); the merged
// template's resolution settings become log2 of the atlas size + 1. Null templates are skipped.
CLightmapAtlas PackLightmapAtlas(const std::vector<CMeshObject*>& objects, std::vector<Matrix>& transforms,
                                 CMeshTemplate* merged);
