#pragma once
// CLuaElement: the base of every script-bound engine class that is not a scene object (user-interface
// screens, elements and actions, the unicode helper, the sound material). It carries the script type
// name under which the element is pushed to scripts, and its destructor makes the script system forget
// the element before the memory goes. Main thread.

class CLuaElement {
 public:
  // Tag "CLuaElement"; a derived constructor replaces it with its own class name through SetTag.
  CLuaElement();
  // Copies the tag (an empty tag becomes none).
  CLuaElement(const CLuaElement& other);
  CLuaElement& operator=(const CLuaElement& other);
  // Forgets the element on the script side (CLuaSystem::ReleaseObject with its tag), then frees the tag.
  virtual ~CLuaElement();

  // Replaces the tag by a copy of the text; an empty or null text leaves no tag.
  void SetTag(const char* tag);
  // The script type name; null when there is none.
  const char* GetTag() const { return tag_; }

  // Raises the element's script method "delete" (screens and elements call it from their destructors)
  // under the user-interface profiler counter.
  void CallScriptDelete();

 private:
  void FreeTag();

  char* tag_ = nullptr;
};
