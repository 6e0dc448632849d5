#pragma once
// CNCComputingThread: the farm's "NC_computing" thread, at the lowest priority. It loads the scene that
// LOAD_SCENE names and bakes the lightmap page of each task (a mesh object, a terrain tile, or rows of a
// terrain tile into their part file), answering NC2_FINISHED to the local agent thread when it was done
// and NC2_FAILED when not: a scene that does not load, an object or tile the scene lacks, rows outside
// the page, a page or part that could not be written. It owns the scene while the farm runs (the main
// thread then leaves the scene alone) and makes no GL call: at an agent the texture manager makes none,
// and baking only writes pictures. It attaches itself to the physics kit before it loads anything.

#include <atomic>
#include <string>

#include "core/threads/MessageThread.h"

class CNCComputingThread : public CMessageThread {
 public:
  enum EState : int32_t { STATE_IDLE = 0, STATE_LOADING = 1, STATE_BAKING = 2 };

  CNCComputingThread();
  ~CNCComputingThread() override;

  // Deletes the current scene and loads "scenes\\<name>.scene"; true when the scene was accepted (its
  // name is then the current scene name). On the computing thread.
  bool LoadScene(const std::string& name);

  int32_t GetState() const { return state_.load(); }

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override;

 private:
  std::atomic<int32_t> state_{STATE_IDLE};
};

// The plain scene name of a scene path ("scenes\\demo.scene" -> "demo").
std::string SceneNameOfPath(const std::string& path);
