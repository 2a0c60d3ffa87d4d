#pragma once

#include <string>

namespace verifax {

/// The file version in the running executable's own version resource, as "1.2.3.4";
/// empty where the executable carries none (builds for systems without such resources).
std::string OwnFileVersion();

}  // namespace verifax
