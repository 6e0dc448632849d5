#pragma once
// The editor's texture import: copies a source TGA, or converts a source PIC (the PIC reader first, the
// external converter "soft2tga" beside the program second), into the data's folder of the texture kind
// and registers it. The user is asked with Yes/No boxes (platform/window; headless they are answered by
// setting). Where the original opened a file dialog, the source path given to the import is taken as the
// located file. Main thread.

#include <cstdint>
#include <string>

// -1 when the PIC cannot be opened; 0 when the TGA was written (by the reader, or by the converter with
// exit code 0 and the file in place); otherwise non-zero, a failure: the TGA could not be written (1),
// the converter could not be started or did not end normally (-1), it exited with 0 but left no TGA (1),
// or its own non-zero exit code.
int ConvertPicToTga(const char* converterPath, const char* picPath, const char* tgaPath);

// Runs the program with the arguments (no shell, no quoting) and waits for it: its exit code, or -1
// when it cannot be started or does not end normally.
int RunTextureConverter(const char* program, const char* picPath, const char* tgaPath);

// The converter's path: "soft2tga" in the running program's folder.
std::string GetTextureConverterPath();
