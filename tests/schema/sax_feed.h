#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema/finding.h"

namespace verifax::schema::testing {

/// Parses an XML text (UTF-8) with libxml2's SAX2 parser and feeds every element to a
/// ControlTotals, as the check does: local names, character data, the line and column of
/// each start tag's "<". Returns the findings; a text that is not well-formed adds a test
/// failure.
std::vector<Finding> CheckTotals(std::string_view xml);

/// A sample file as UTF-8 for CheckTotals: a file that declares Windows-1252 is decoded and
/// its declaration says UTF-8 (the file itself is not touched). Empty when it cannot be read.
std::string ReadSampleAsUtf8(const std::string& path);

}  // namespace verifax::schema::testing
