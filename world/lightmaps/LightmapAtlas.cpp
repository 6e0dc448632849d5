/*
 * Packs lightmap pages into one rectangle and turns each page's place into a matrix for its
 * lightmap coordinates. PackLightmapAtlas collects a request per lightmapped object and
 * PackAtlasRequests sorts them and feeds them to InsertAtlasNode, doubling the root whenever one
 * is refused. The tree is shared by all steps: leaves hold pages or free space, inner nodes just
 * lead to their two halves. The transforms are written last, because they divide by the root's
 * final size, and they go straight through the requests' pointers into the caller's matrices.
 */
#include "world/lightmaps/LightmapAtlas.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "world/lightmaps/LightmapBake.h"

namespace {

constexpr float kSlackWarning = 30.0f;

std::unique_ptr<LightmapAtlasNode> MakeNode(int32_t x, int32_t y, int32_t w, int32_t h) {
  auto node = std::make_unique<LightmapAtlasNode>();
  node->X = x;
  node->Y = y;
  node->Width = w;
  node->Height = h;
  return node;
}

void AssignFrom(const LightmapAtlasNode& node, float width, float height) {
  if (node.Target) {
    // Row vectors (u, v, 0, 1): turned (u and v swapped) when rotated, then scaled into the node's
    // rectangle and moved to its corner.
    const float sx = static_cast<float>(node.Width) / width, sy = static_cast<float>(node.Height) / height;
    // In a 256 x 128 atlas a 64 x 32 page turned into a 32 x 64 node at (128, 0) has sx 0.125, sy
    // 0.5 and tx 0.5, so its corner (1, 0) lands at (0.5, 0.5).
    const float tx = static_cast<float>(node.X) / width, ty = static_cast<float>(node.Y) / height;
    Matrix& m = *node.Target;
    if (node.Rotated) {
      m = Matrix(0, sy, 0, 0, sx, 0, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1);
    } else {
      m = Matrix(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1);
    }
  }
  for (const auto& child : node.Child)
    if (child) AssignFrom(*child, width, height);
}

// Rounds down: 256 gives 8, 300 gives 8 too, and 1 or less gives 0.
int32_t Log2(int32_t value) {
  int32_t n = 0;
  while (value > 1) {
    value >>= 1;
    ++n;
  }
  return n;
}

bool UsesLightmaps(const CMeshTemplate& tmpl) {
  for (const CMeshMaterial& material : tmpl.GetMesh().materials)
    if (MaterialNeedsLightmap(material)) return true;
  return false;
}

}  // namespace

LightmapAtlasNode* InsertAtlasNode(LightmapAtlasNode* node, const CLightmapAtlasRequest& request) {
  if (!node) return nullptr;
  // A node that has been split holds no page itself, so the request goes to its halves, the first
  // one before the second.
  if (node->Child[0] || node->Child[1]) {
    if (LightmapAtlasNode* placed = InsertAtlasNode(node->Child[0].get(), request)) return placed;
    return InsertAtlasNode(node->Child[1].get(), request);
  }
  if (node->Target) return nullptr;
  const int32_t w = request.Width, h = request.Height;
  // Compares short side with short side and long with long, so a page that would fit only when
  // turned is not refused here.
  if (std::min(w, h) > std::min(node->Width, node->Height) ||
      std::max(w, h) > std::max(node->Width, node->Height))
    return nullptr;
  if (w == node->Width && h == node->Height) {
    node->Target = request.Target;
    node->Rotated = 0;
    return node;
  }
  if (w == node->Height && h == node->Width) {
    node->Target = request.Target;
    node->Rotated = 1;
    return node;
  }
  // The cut runs so that the larger leftover stays in one piece. A 64 x 32 page in a free 128 x
  // 128 node leaves 64 across and 96 down, so the node becomes 128 x 32 and 128 x 96; the upper
  // strip is then cut into two 64 x 32 halves and the first matches exactly.
  if (node->Height - h < node->Width - w) {
    node->Child[0] = MakeNode(node->X, node->Y, w, node->Height);
    node->Child[1] = MakeNode(node->X + w, node->Y, node->Width - w, node->Height);
  } else {
    node->Child[0] = MakeNode(node->X, node->Y, node->Width, h);
    node->Child[1] = MakeNode(node->X, node->Y + h, node->Width, node->Height - h);
  }
  return InsertAtlasNode(node->Child[0].get(), request);
}

void AssignAtlasTransforms(const LightmapAtlasNode& root) {
  // An empty atlas would divide by zero below.
  if (root.Width <= 0 || root.Height <= 0) return;
  AssignFrom(root, static_cast<float>(root.Width), static_cast<float>(root.Height));
}

CLightmapAtlas PackAtlasRequests(std::vector<CLightmapAtlasRequest> requests) {
  CLightmapAtlas atlas;
  // Pages of no area cannot be placed (and could never fit by growing).
  std::erase_if(requests, [](const CLightmapAtlasRequest& r) { return r.Width <= 0 || r.Height <= 0; });
  double requested = 0.0;
  for (const CLightmapAtlasRequest& r : requests) requested += static_cast<double>(r.Width) * r.Height;
  // Equal areas keep the caller's order, which makes the layout repeatable. The products are
  // 64-bit so that large pages cannot overflow.
  std::stable_sort(
      requests.begin(), requests.end(), [](const CLightmapAtlasRequest& a, const CLightmapAtlasRequest& b) {
        return static_cast<int64_t>(a.Width) * a.Height > static_cast<int64_t>(b.Width) * b.Height;
      });
  if (requests.empty()) {
    atlas.Root = MakeNode(0, 0, 0, 0);
  } else {
    // The root starts exactly as large as the biggest page and is full at once, so a second page
    // makes it grow: 64 x 64 becomes 128 x 64 with a free square at x 64.
    atlas.Root = MakeNode(0, 0, requests[0].Width, requests[0].Height);
    atlas.Root->Target = requests[0].Target;
    for (size_t i = 1; i < requests.size(); ++i) {
      while (!InsertAtlasNode(atlas.Root.get(), requests[i])) {
        std::unique_ptr<LightmapAtlasNode> old = std::move(atlas.Root);
        const int32_t w = old->Width, h = old->Height;
        std::unique_ptr<LightmapAtlasNode> grown, free;
        if (h < w) {
          grown = MakeNode(0, 0, w, 2 * h);
          free = MakeNode(old->X, h, w, h);
        } else {
          grown = MakeNode(0, 0, 2 * w, h);
          free = MakeNode(w, old->Y, w, h);
        }
        // The old tree keeps its corner at (0, 0) and the new space is added beside or below it,
        // so pages already placed need no moving.
        grown->Child[0] = std::move(old);
        grown->Child[1] = std::move(free);
        atlas.Root = std::move(grown);
      }
    }
  }
  atlas.Width = atlas.Root->Width;
  atlas.Height = atlas.Root->Height;
  const double total = static_cast<double>(atlas.Width) * atlas.Height;
  // Pages of 64 x 64 and 32 x 32 in a 128 x 64 atlas use 5120 of 8192 texels, which is 37.5 per
  // cent slack and is logged as a warning.
  atlas.Slack = total > 0.0 ? static_cast<float>((1.0 - requested / total) * 100.0) : 0.0f;
  if (gConsole)
    gConsole->print(atlas.Slack > kSlackWarning ? 2 : 0, "Lightmap slack space: %f\n", atlas.Slack);
  AssignAtlasTransforms(*atlas.Root);
  return atlas;
}

CLightmapAtlas PackLightmapAtlas(const std::vector<CMeshObject*>& objects, std::vector<Matrix>& transforms,
                                 CMeshTemplate* merged) {
  // Sized once and up front: the requests below keep pointers into this vector, so it must not be
  // resized before the transforms are assigned.
  transforms.assign(objects.size(), Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  std::vector<CLightmapAtlasRequest> requests;
  for (size_t i = 0; i < objects.size(); ++i) {
    const CMeshTemplate* tmpl = objects[i] ? objects[i]->GetMeshTemplate() : nullptr;
    if (!tmpl || tmpl->Ignore_uv_mapping || !UsesLightmaps(*tmpl)) continue;
    int32_t w = 0, h = 0;
    // The object's matrix goes in, so an automatic page size follows the object's scale in the
    // world.
    GetLightmapResolution(tmpl->GetMesh(), tmpl, w, h, &objects[i]->renderMatrix);
    requests.push_back({&transforms[i], w, h});
  }
  CLightmapAtlas atlas = PackAtlasRequests(std::move(requests));
  if (merged) {
    // A resolution setting n stands for 2^(n-1) texels, so a width of 256 is stored as 9; an empty
    // atlas is stored as 1.
    merged->Lightmap_resolution_x = atlas.Width > 0 ? Log2(atlas.Width) + 1 : 1;
    merged->Lightmap_resolution_y = atlas.Height > 0 ? Log2(atlas.Height) + 1 : 1;
  }
  return atlas;
}
