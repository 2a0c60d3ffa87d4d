#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace verifax {

/// Extra bytes that line-break normalisation adds to `text`: one for each lone CR or LF,
/// two for a missing final break.
std::int64_t LineBreakGrowth(const char* text, std::int64_t length);

/// Normalises in place, from the back: `text` holds `length` bytes in a buffer of at
/// least length + growth bytes.
void NormalizeInPlace(char* text, std::int64_t length, std::int64_t growth);

/// Makes every CR LF, lone CR and lone LF a CR LF and ends a non-empty text that lacks a
/// final line break with one.
std::string NormalizeLineBreaks(std::string_view text);

}  // namespace verifax
