#pragma once
// CThreadMessage: one fixed-size message of a worker thread's ring.
//
// The payload holds the message code (4 bytes) and then the arguments back to back, in the order they
// were added; `length` counts the used bytes, code included. Adding never writes past the payload (a
// text is cut to the room left, a value that does not fit is dropped) and reading never reads past
// `length` (a missing value reads as zero).

#include <cstdint>
#include <cstring>

namespace platform {
class CEvent;
}

class CThreadMessage {
 public:
  static constexpr int32_t kPayloadSize = 512;

  CThreadMessage() = default;
  explicit CThreadMessage(int32_t code) { AddInt(code); }

  bool AddInt(int32_t value) { return AddRaw(&value, sizeof value); }
  bool AddUInt(uint32_t value) { return AddRaw(&value, sizeof value); }
  bool AddFloat(float value) { return AddRaw(&value, sizeof value); }
  bool AddByte(uint8_t value) { return AddRaw(&value, sizeof value); }
  bool AddPointer(const void* value) { return AddRaw(&value, sizeof value); }
  // Appends a zero-terminated text, cut to the room left in the payload.
  void AddText(const char* text);
  // Appends raw bytes; false (nothing written) when they do not fit.
  bool AddRaw(const void* data, int32_t size);

  // The stream form the farm's messages use: 32-bit values little-endian at the write length, texts
  // with their zero byte; reading takes the value at the read offset (zero when none is left).
  CThreadMessage& operator<<(int32_t value) {
    AddInt(value);
    return *this;
  }
  CThreadMessage& operator<<(uint32_t value) {
    AddUInt(value);
    return *this;
  }
  CThreadMessage& operator<<(float value) {
    AddFloat(value);
    return *this;
  }
  CThreadMessage& operator<<(const char* text) {
    AddText(text);
    return *this;
  }
  CThreadMessage& operator>>(int32_t& value) {
    value = GetInt();
    return *this;
  }
  CThreadMessage& operator>>(uint32_t& value) {
    value = GetUInt();
    return *this;
  }
  CThreadMessage& operator>>(float& value) {
    value = GetFloat();
    return *this;
  }

  int32_t GetInt() { return Get<int32_t>(); }
  uint32_t GetUInt() { return Get<uint32_t>(); }
  float GetFloat() { return Get<float>(); }
  uint8_t GetByte() { return Get<uint8_t>(); }
  void* GetPointer() { return Get<void*>(); }
  // The zero-terminated text at the read offset (empty when none is left); the offset moves behind it.
  const char* GetText();

  // The code in the first four bytes (0 for an empty message).
  int32_t Code() const;
  // Room left for arguments.
  int32_t Room() const { return kPayloadSize - length; }

  uint8_t payload[kPayloadSize];
  int32_t length = 0;
  int32_t readOffset = 0;
  platform::CEvent* replyEvent = nullptr;
  uint32_t extra = 0;

 private:
  template <typename T>
  T Get() {
    T value{};
    if (readOffset >= 0 && readOffset + static_cast<int32_t>(sizeof(T)) <= length) {
      std::memcpy(&value, payload + readOffset, sizeof(T));
    }
    readOffset += static_cast<int32_t>(sizeof(T));
    return value;
  }
};
