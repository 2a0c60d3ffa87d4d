#pragma once

#include <cstdint>
#include <string_view>

namespace verifax {

/// First position p in [from, last] at which `tag` (upper case, at least three
/// characters, starting with '<') stands in `data`, ASCII letter case ignored; -1 if none.
/// The whole tag must lie in `data` for every p up to `last`.
std::int64_t FindTagInText(const char* data, std::int64_t from, std::int64_t last,
                           std::string_view tag);

}  // namespace verifax
