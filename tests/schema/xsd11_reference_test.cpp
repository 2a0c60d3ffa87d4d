// The check against the XSD 1.1 reference, Debian's python3-xmlschema: on the samples and
// on the crafted cases, both must find the same defects. Compared: the elements with a
// content, type or assertion problem (by line), the missing references and repeated keys
// (by value, each as often as it occurs), the root. The reference gives no line for a
// missing reference, and the line of the repeated element rather than of its key.
//
// Where the reference departs from XML Schema 1.1 the schema holds: it fires the receipt
// line's assertion that looks at ../PaymentType (outside the line, so it cannot fail; the
// check warns about what it means instead), and adds an XPDY0050 assertion error to an
// Account whose TaxonomyCode is empty (the empty value is itself the error).
//
// Runs where /usr/bin/python3 is (not on Windows, where CMake leaves this file out).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inspection/document.h"
#include "schema/schema_check.h"
#include "schema_cases.h"
#include "support/scratch_dir.h"

namespace verifax::schema::testing {
namespace {

const std::filesystem::path kSamples = VERIFAX_SAMPLES;
const std::filesystem::path kSchema = kSamples / "SAFTPT1.04_01.xsd";

// What both sides found in one file, in a form they share.
struct Defects {
  std::set<std::string> lines;      // "content/type/assert at line N"
  std::multiset<std::string> keys;  // "keyref:V", "unique:V", "root", "scope:N"
};

std::string Quoted(const std::string& message) {
  const std::size_t open = message.find('\'');
  const std::size_t close = message.find("' ", open + 1);
  if (open == std::string::npos || close == std::string::npos) return message;
  return message.substr(open + 1, close - open - 1);
}

Defects Ours(const CheckResult& r) {
  Defects d;
  for (const Finding& f : r.problems) {
    if (f.rule == "keyref") {
      d.keys.insert("keyref:" + Quoted(f.message));
    } else if (f.rule == "unique") {
      d.keys.insert("unique:" + Quoted(f.message));
    } else if (f.rule == "namespace") {
      d.keys.insert("root");
    } else if (f.rule.rfind("control-total", 0) == 0) {
      continue;  // the control totals are no schema rule: the reference does not add them up
    } else {
      d.lines.insert(f.rule == "well-formed" ? "well-formed" : "line " + std::to_string(f.line));
    }
  }
  for (const Finding& f : r.warnings) {
    if (f.rule == "assert-scope") d.keys.insert("scope:" + std::to_string(f.line));
  }
  return d;
}

// Runs the reference once over all `files`; its defects by file.
std::map<std::string, Defects> Reference(const std::vector<std::string>& files) {
  std::string command =
      std::string(VERIFAX_PYTHON) + " " + VERIFAX_REFERENCE_SCRIPT + " '" + kSchema.string() + "'";
  for (const std::string& f : files) command += " '" + f + "'";
  command += " 2>&1";
  std::map<std::string, Defects> out;
  for (const std::string& f : files) out[f];
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return out;
  std::string all;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) all += buffer;
  EXPECT_EQ(pclose(pipe), 0) << "the reference failed (is python3-xmlschema installed? "
                                "scripts/install-deps.sh installs it):\n"
                             << all;
  std::istringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string file, kind, at, detail;
    std::getline(fields, file, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, at, '\t');
    std::getline(fields, detail);
    Defects& d = out[file];
    if (kind == "keyref" || kind == "unique") {
      d.keys.insert(kind + ":" + detail);
    } else if (kind == "root") {
      d.keys.insert("root");
    } else if (kind == "scope") {
      d.keys.insert("scope:" + at);
    } else if (kind == "other") {
      d.lines.insert("line " + at);
    } else if (kind != "xpdy0050") {
      ADD_FAILURE() << "unexpected reference output: " << line;
    }
  }
  return out;
}

TEST(Xsd11ReferenceTest, FindsTheSameDefectsOnSamplesAndCases) {
  if (!std::filesystem::exists(kSchema)) {
    GTEST_SKIP() << kSchema
                 << " is absent: the reference needs the authority's XSD from "
                    "../shared/saft-samples";
  }
  verifax::testing::ScratchDir dir("verifax-xsd11");
  std::vector<std::string> files;
  std::map<std::string, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kSamples)) {
    if (entry.path().extension() != ".xml") continue;
    files.push_back(entry.path().string());
    names[files.back()] = entry.path().filename().string();
  }
  for (const CheckCase& c : CheckCases()) {
    if (!c.reference_differs.empty()) continue;
    const std::filesystem::path path = dir.path() / (c.name + ".xml");
    verifax::testing::WriteFile(path, CaseText(c));
    files.push_back(path.string());
    names[files.back()] = c.name;
  }
  ASSERT_GE(files.size(), 10u + 20u);
  const std::map<std::string, Defects> reference = Reference(files);
  for (const std::string& f : files) {
    SCOPED_TRACE(names[f]);
    const Defects ours = Ours(CheckDocument(Document::Load(f)));
    const Defects& theirs = reference.at(f);
    EXPECT_EQ(ours.lines, theirs.lines);
    EXPECT_EQ(ours.keys, theirs.keys);
  }
}

}  // namespace
}  // namespace verifax::schema::testing
