// How the ELF loader reaches the companion library: it opens no port at load.
#include "reading_fork.h"

__attribute__((constructor)) static void LoadLibraryStep() { WatchForks(); }

__attribute__((destructor)) static void UnloadLibraryStep() { ReleaseDevicesAtUnload(); }
