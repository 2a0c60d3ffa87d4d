#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace verifax::schema_tables {

/// A construct of the schema that the tables (and so the check) cannot express yet. Its
/// message says what and where, so that whoever follows a new version of the schema knows
/// what to teach the check.
class UnsupportedSchema : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the authority's XSD (its bytes as published: Windows-1252 or UTF-8, as its
/// declaration says) and returns the C++ source of src/schema/schema_tables.cpp.
std::string WriteTableSource(std::string_view xsd_bytes);

}  // namespace verifax::schema_tables
