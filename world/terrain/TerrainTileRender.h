#pragma once
// The GPU side of a terrain tile: its main geometry in texture batches with their render items, and
// the editor's wireframe (TerrainTileRender.cpp builds and draws them).

struct CTerrainTileRenderData {};
