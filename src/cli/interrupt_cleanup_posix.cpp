#include <unistd.h>

#include "cli/interrupt_cleanup.h"

namespace verifax {

void RemoveFileInHandler(const char* path) {
  ::unlink(path);  // safe in a signal handler
}

}  // namespace verifax
