#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "schema/finding.h"
#include "schema/schema_check.h"

namespace verifax::schema {

inline void PrintTo(const Finding& f, std::ostream* os) {
  *os << (f.severity == Severity::kProblem ? "problem " : "warning ") << f.line << ":" << f.column
      << " [" << f.rule << "] " << f.path << ": " << f.message;
}

}  // namespace verifax::schema

namespace verifax::schema::testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// The small valid document the crafted cases edit (UTF-8, LF).
inline const std::string& ValidFixture() {
  static const std::string text = ReadBytes(VERIFAX_FIXTURES "/schema/valid.xml");
  return text;
}

/// One edit of a text: `from` (which must occur) replaced by `to`, at its `occurrence`-th
/// appearance (1-based), or at every one when occurrence is 0.
struct Edit {
  std::string from;
  std::string to;
  int occurrence = 1;
};

inline std::string Apply(std::string text, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    std::size_t pos = 0;
    int seen = 0;
    bool done = false;
    while ((pos = text.find(e.from, pos)) != std::string::npos) {
      ++seen;
      if (e.occurrence == 0 || seen == e.occurrence) {
        text.replace(pos, e.from.size(), e.to);
        done = true;
        if (e.occurrence != 0) break;
        pos += e.to.size();
      } else {
        pos += e.from.size();
      }
    }
    EXPECT_TRUE(done) << "the edit does not apply: " << e.from;
  }
  return text;
}

/// The 1-based line of the `occurrence`-th appearance of `needle`; 0 when missing. The last
/// line for an empty needle.
inline std::int64_t LineOf(std::string_view text, std::string_view needle, int occurrence = 1) {
  std::size_t pos = needle.empty() ? text.size() : 0;
  for (int i = 0; i < occurrence && !needle.empty(); ++i) {
    pos = text.find(needle, i == 0 ? 0 : pos + 1);
    if (pos == std::string_view::npos) return 0;
  }
  std::int64_t line = 1;
  for (std::size_t i = 0; i < pos; ++i) line += text[i] == '\n';
  return line;
}

/// Every finding of a result, problems first.
inline std::vector<Finding> AllFindings(const CheckResult& r) {
  std::vector<Finding> all = r.problems;
  all.insert(all.end(), r.warnings.begin(), r.warnings.end());
  return all;
}

}  // namespace verifax::schema::testing
