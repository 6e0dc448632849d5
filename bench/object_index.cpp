// Looks objects up through the object manager's sorted id and name indexes and through std::unordered_map
// tables of the same keys, and prints the lookups per second of each and their ratio.
//   bench_object_index [objects] [lookups]   (defaults 100000 objects, 5000000 lookups per run)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

// Runs `lookup` over the keys, round after round, and returns lookups per second.
template <class Keys, class Lookup>
double Rate(const Keys& keys, long lookups, Lookup lookup, long& checksum) {
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  while (done < lookups) {
    for (const auto& key : keys) {
      checksum += lookup(key);
      if (++done == lookups) break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(lookups) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100'000;
  const long lookups = argc > 2 ? std::atol(argv[2]) : 5'000'000;
  if (count < 1 || lookups < 1) return 1;

  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  // Groups of a thousand under the root, as a scene nests its objects; names enter by one index build.
  manager->ClearNameIndex();
  std::vector<CBaseObject*> objects;
  objects.reserve(static_cast<size_t>(count));
  CBaseObject* group = nullptr;
  for (int i = 0; i < count; ++i) {
    if (i % 1000 == 0) group = manager->AddObject(new CBaseObject(), nullptr);
    CBaseObject* object = manager->AddObject(new CBaseObject(), group);
    std::snprintf(object->Name, sizeof object->Name, "Object_%07d", i);
    objects.push_back(object);
  }
  manager->BuildNameIndex();

  std::mt19937 random(7);
  std::shuffle(objects.begin(), objects.end(), random);
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  std::unordered_map<int32_t, CBaseObject*> byId;
  std::unordered_map<std::string, CBaseObject*> byName;
  for (CBaseObject* object : objects) {
    ids.push_back(object->GetId());
    names.emplace_back(object->Name);
    byId.emplace(object->GetId(), object);
    byName.emplace(object->Name, object);
  }

  long checksum = 0;
  const auto found = [](const CBaseObject* object) { return object ? 1L : 0L; };
  const double indexId = Rate(
      ids, lookups, [&](int32_t id) { return found(manager->FindObjectByID(id)); }, checksum);
  const double mapId = Rate(
      ids, lookups, [&](int32_t id) { return found(byId.find(id)->second); }, checksum);
  const double indexName = Rate(
      names, lookups, [&](const std::string& n) { return found(manager->FindObjectByName(n.c_str())); },
      checksum);
  const double mapName = Rate(
      names, lookups, [&](const std::string& n) { return found(byName.find(n)->second); }, checksum);

  std::printf("%d objects, %ld lookups per run\n", count, lookups);
  std::printf("FindObjectByID:    %12.0f /s   unordered_map<int>:    %12.0f /s   map / index %.2f\n", indexId,
              mapId, mapId / indexId);
  std::printf("FindObjectByName:  %12.0f /s   unordered_map<string>: %12.0f /s   map / index %.2f\n",
              indexName, mapName, mapName / indexName);
  delete manager;
  return checksum == 4 * lookups ? 0 : 1;
}
