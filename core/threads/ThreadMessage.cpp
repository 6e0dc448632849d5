/*
 * Packs and unpacks message arguments in a fixed payload. Writes append at the used length; text
 * reads advance a separate offset, so reading must follow the order of adding.
 */
#include "core/threads/ThreadMessage.h"

bool CThreadMessage::AddRaw(const void* data, int32_t size) {
  // Subtracting from the capacity avoids the overflow that adding a huge size to the length could
  // cause.
  if (size < 0 || length < 0 || size > kPayloadSize - length) return false;
  std::memcpy(payload + length, data, static_cast<size_t>(size));
  length += size;
  return true;
}

void CThreadMessage::AddText(const char* text) {
  if (length >= kPayloadSize) return;
  // One byte is kept for the zero: at length 500, 11 characters fit and the length becomes 512.
  const int32_t room = kPayloadSize - length - 1;
  const size_t full = text ? std::strlen(text) : 0;
  const int32_t n = full < static_cast<size_t>(room) ? static_cast<int32_t>(full) : room;
  if (n > 0) std::memcpy(payload + length, text, static_cast<size_t>(n));
  payload[length + n] = 0;
  length += n + 1;
}

const char* CThreadMessage::GetText() {
  if (readOffset < 0 || readOffset >= length) return "";
  const char* text = reinterpret_cast<const char*>(payload + readOffset);
  const void* end = std::memchr(text, 0, static_cast<size_t>(length - readOffset));
  if (!end) {
    // Unterminated text: the writer always terminates, so this is a damaged message.
    readOffset = length;
    return "";
  }
  readOffset =
      static_cast<int32_t>(static_cast<const char*>(end) - reinterpret_cast<const char*>(payload)) + 1;
  // Points into the payload, so it is valid only while this message is unchanged.
  return text;
}

int32_t CThreadMessage::Code() const {
  int32_t code = 0;
  if (length >= 4) std::memcpy(&code, payload, 4);
  return code;
}
