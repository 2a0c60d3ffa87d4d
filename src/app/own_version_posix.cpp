#include "app/own_version.h"

namespace verifax {

// Executables here carry no version resource: the caller falls back to the build's version.
std::string OwnFileVersion() {
  return std::string();
}

}  // namespace verifax
