// The object manager's sectors: the chain compiled from the sector-box list.

#include "core/log/Console.h"
#include "core/log/ProgressScheme.h"
#include "scene/ObjectManager.h"
#include "scene/Sector.h"
#include "scene/TestBoxObject.h"

void CObjectManager::CompileSectors(bool gather) {
  DeleteSectors();
  int32_t count = 0;
  for (CTestBoxObject* box = sectorBoxes_.GetFirst(); box; box = box->SectorBoxes_next) {
    box->overlapMark = 0;
    ++count;
  }
  gProgressScheme.StartBlock(PB_BUILD_SECTORS, count);
  for (CTestBoxObject* box = sectorBoxes_.GetFirst(); box; box = box->SectorBoxes_next) {
    gProgressScheme.NextElement();
    auto* sector = new CSector(box, gather);
    if (!sectorChain_) {
      sectorChain_ = sector;
      continue;
    }
    try {
      sectorChain_->AppendSector(sector);
    } catch (const CSectorException&) {
      // The new sector is not linked yet; the portals made towards it go with the chain.
      delete sector;
      DeleteSectors();
      if (gConsole) gConsole->print(1, "Detected overlapping sectors (%s)", box->Name);
      break;
    }
  }
  terrain_.SetSectorChain(sectorChain_);
}

void CObjectManager::DeleteSectors() {
  CSector* chain = sectorChain_;
  sectorChain_ = nullptr;
  terrain_.SetSectorChain(nullptr);
  delete chain;
}
