// The particle system object's script methods: StartSpawning (delay in seconds, default 0),
// StopSpawning, SetSpawnRateMultiplicator (default 1) and IsSpawning.

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "effects/particles/ParticleSystemObject.h"

namespace {

using namespace bind;

// Passes four script calls on to a particle system object: a binding checks the stack with Args,
// finds the object with SelfOf and then calls it, and OpenParticleSystem enters the four in the
// class's table.
constexpr const char* kParticleSystem = "CParticleSystemObject";

int StartSpawning(lua_State* L) {
  if (!Args(L, 1, {kParticleSystem, Opt("number")})) FunctionError(L, "StartSpawning");
  // Index 1 is the object, so the delay sits at index 2.
  SelfOf<CParticleSystemObject>(L, "StartSpawning")->StartSpawning(Float(L, 2, 0.0));
  return 0;
}

int StopSpawning(lua_State* L) {
  if (!Args(L, 1, {kParticleSystem})) FunctionError(L, "StopSpawning");
  SelfOf<CParticleSystemObject>(L, "StopSpawning")->StopSpawning();
  return 0;
}

int SetSpawnRateMultiplicator(lua_State* L) {
  if (!Args(L, 1, {kParticleSystem, Opt("number")})) FunctionError(L, "SetSpawnRateMultiplicator");
  // A call without a number sets the factor to 1.0; it does not leave the current one in place.
  SelfOf<CParticleSystemObject>(L, "SetSpawnRateMultiplicator")->SetSpawnRateMultiplicator(Float(L, 2, 1.0));
  return 0;
}

int IsSpawning(lua_State* L) {
  if (!Args(L, 1, {kParticleSystem})) FunctionError(L, "IsSpawning");
  tolua_pushbool(L, SelfOf<CParticleSystemObject>(L, "IsSpawning")->IsSpawning());
  return 1;
}

}  // namespace

// Adds functions only, so the class table must exist before this runs.
void objects_package::OpenParticleSystem(lua_State* L) {
  tolua_function(L, kParticleSystem, "StartSpawning", StartSpawning);
  tolua_function(L, kParticleSystem, "StopSpawning", StopSpawning);
  tolua_function(L, kParticleSystem, "SetSpawnRateMultiplicator", SetSpawnRateMultiplicator);
  tolua_function(L, kParticleSystem, "IsSpawning", IsSpawning);
}
