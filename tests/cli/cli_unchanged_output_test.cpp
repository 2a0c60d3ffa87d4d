// verifax-cli without --check and --check-only: stdout, stderr and the exit status of a
// table of invocations, compared byte for byte with what the program printed before the
// check existed (tests/fixtures/cli_output/, recorded then). Scratch paths and backup time
// stamps are the only things put in common form before the comparison.
//
// To record the files anew (only when the output is meant to change), run the test with
// VERIFAX_RECORD_CLI_OUTPUT=1: it writes them into the source tree and fails, so that a
// recording never passes for a comparison.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli_test_util.h"

namespace verifax {
namespace {

using testing::Fixture;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

const fs::path kExpected = fs::path(VERIFAX_FIXTURES) / "cli_output";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Invocation {
  const char* name;  // of the file that holds its expected output
  std::vector<std::string> args;  // "$DIR" stands for the scratch folder
  const char* input = "";         // standard input
  bool terminal = false;          // standard input is a terminal
};

class CliUnchangedOutputTest : public ::testing::Test {
 protected:
  // The documents of every invocation, fresh: a clean one, one with a repair, one that
  // fails (h4), one with questions, a folder of three, an empty folder.
  void MakeDocuments() {
    const fs::path docs = scratch_.path() / "docs";
    fs::remove_all(docs);
    fs::remove_all(scratch_.path() / "many");
    fs::remove_all(scratch_.path() / "empty");
    fs::create_directories(docs);
    fs::create_directories(scratch_.path() / "empty");
    const std::string clean = ReadBytes(Fixture("cli_clean.xml"));
    const std::string failing = std::regex_replace(clean, std::regex("3301/AT"), "9999/AT");
    WriteBytes(docs / "clean.xml", clean);
    WriteBytes(docs / "blank.xml", ReadBytes(Fixture("cli_blank_unit.xml")));
    WriteBytes(docs / "failing.xml", failing);
    WriteBytes(docs / "questions.xml", ReadBytes(Fixture("cli_questions.xml")));
    const fs::path many = scratch_.path() / "many";
    fs::create_directories(many);
    WriteBytes(many / "a.xml", clean);
    WriteBytes(many / "b.xml", ReadBytes(Fixture("cli_blank_unit.xml")));
    WriteBytes(many / "c.xml", failing);
    WriteBytes(scratch_.path() / "empty" / "notes.txt", "x");
  }

  // What the invocation printed and returned, in the form of the expected files.
  std::string Run(const Invocation& invocation) {
    MakeDocuments();
    const std::string dir = scratch_.path().string();
    std::vector<std::string> args;
    for (const std::string& arg : invocation.args) args.push_back(Replace(arg, "$DIR", dir));
    std::istringstream in(invocation.input);
    std::ostringstream out, err;
    const int status = RunCli(args, in, out, err, invocation.terminal, NumberFormat{});
    std::string text = "exit: " + std::to_string(status) + "\n--- stdout\n" + out.str() +
                       "--- stderr\n" + err.str();
    text = Replace(text, dir, "$DIR");
    text = Replace(text, "\\", "/");  // Windows' separators, in the paths alone here
    return std::regex_replace(text, std::regex(R"(_\d{8}_\d{6}\.bak_)"), "_AAAAMMDD_HHMMSS.bak_");
  }

  ScratchDir scratch_;
};

TEST_F(CliUnchangedOutputTest, AsBeforeTheCheck) {
  const Invocation invocations[] = {
      {"one-clean", {"--yes", "$DIR/docs/clean.xml"}},
      {"one-repaired", {"-y", "$DIR/docs/blank.xml"}},
      {"one-dry-run", {"-yn", "$DIR/docs/blank.xml"}},
      {"one-failed", {"--yes", "$DIR/docs/failing.xml"}},
      {"one-missing", {"--yes", "$DIR/docs/missing.xml"}},
      {"one-cancelled", {"--yes", "--no-input", "$DIR/docs/questions.xml"}},
      {"one-answered",
       {"--yes", "--nif=999999990", "--tax-code", "23=NOR", "$DIR/docs/questions.xml"}},
      {"one-declined", {"$DIR/docs/blank.xml"}, "n\n", true},
      {"one-confirmed", {"$DIR/docs/blank.xml"}, "talvez\nsim\n", true},
      {"folder", {"--yes", "$DIR/many", "$DIR/empty", "$DIR/many/a.xml"}},
      {"folder-dry-run-report", {"-n", "--yes", "--report", "$DIR/r.json", "$DIR/many"}},
      {"usage-no-input", {"--no-input", "$DIR/docs/blank.xml"}},
      {"usage-unknown", {"--bogus", "$DIR/docs/blank.xml"}},
      {"usage-company-answers", {"-y", "--city=Porto", "$DIR/many"}},
  };
  const bool record = std::getenv("VERIFAX_RECORD_CLI_OUTPUT") != nullptr;
  for (const Invocation& invocation : invocations) {
    SCOPED_TRACE(invocation.name);
    const std::string output = Run(invocation);
    const fs::path expected = kExpected / (std::string(invocation.name) + ".txt");
    if (record) {
      fs::create_directories(kExpected);
      WriteBytes(expected, output);
      ADD_FAILURE() << "recorded " << expected.string() << "; run again without "
                    << "VERIFAX_RECORD_CLI_OUTPUT to compare";
      continue;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected.string();
    EXPECT_EQ(output, ReadBytes(expected));
  }
}

}  // namespace
}  // namespace verifax
