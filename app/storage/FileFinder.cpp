/*
 * Ending a search needs no code here: findHandle frees its listing with the finder.
 */
#include "app/storage/FileFinder.h"

CFileFinder::CFileFinder() = default;
CFileFinder::~CFileFinder() = default;
