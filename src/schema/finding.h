#pragma once

#include <cstdint>
#include <string>

namespace verifax::schema {

/// A problem makes the file fail the authority's validation; a warning never does.
enum class Severity { kProblem, kWarning };

/// One thing the check found, where it found it. The text users read and the report's
/// fields both come from this record.
struct Finding {
  Severity severity = Severity::kProblem;
  std::int64_t line = 0;    // 1-based, in the text as checked
  std::int64_t column = 0;  // 1-based, in characters
  std::string path;  // the element's path from the root: "/AuditFile/Header/TaxRegistrationNumber"
  std::string element;  // its local name: "TaxRegistrationNumber"
  std::string rule;     // stable id: "content", "type", "keyref", "control-total", ...
  std::string message;  // Portuguese, UTF-8, one line, without the "linha N: " prefix
};

}  // namespace verifax::schema
