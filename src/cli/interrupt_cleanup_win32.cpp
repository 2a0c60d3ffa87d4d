#include <windows.h>

#include "cli/interrupt_cleanup.h"

namespace verifax {

// Ctrl+C's handler runs on a thread of its own: the file may simply be deleted.
void RemoveFileInHandler(const wchar_t* path) {
  DeleteFileW(path);
}

}  // namespace verifax
