#pragma once
// CNotifyEvent: a notification an object receives through CBaseObject::OnNotify: the event's name as an
// index into the string pool (gStringPool; 0 is the empty name "NONE") and a parameter, 0 unless the
// sender sets one. Event names are interned once and compared as integers.

#include <cstddef>
#include <cstdint>

struct CNotifyEvent {
  // The event with parameter 0 (an event id converts to it implicitly).
  CNotifyEvent(int32_t eventId) : id(eventId) {}  // NOLINT(google-explicit-constructor)
  CNotifyEvent(int32_t eventId, int32_t eventParameter) : id(eventId), parameter(eventParameter) {}

  int32_t id = 0;
  int32_t parameter = 0;
};

// The text of the event id ("" for an id the pool does not hold).
const char* GetNotifyName(int32_t eventId);
// Copies that text, terminator included, into the buffer, cut to `capacity` bytes.
void CopyNotifyName(int32_t eventId, char* buffer, size_t capacity);
