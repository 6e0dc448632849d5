/*
 * Logs the text, if there is a console, before the box opens and the exception leaves the
 * function.
 */
#include "scene/templates/CriticalErrorException.h"

#include "core/log/Console.h"
#include "platform/window/MessageBox.h"

void RaiseCriticalError(const char* text) {
  if (gConsole) gConsole->print(1, "Exception: %s", text);
  platform::ShowMessageBox(text, "Exception", platform::MB_OK | platform::MB_SYSTEMMODAL);
  throw CriticalErrorException(text);
}
