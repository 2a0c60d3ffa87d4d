// verifax-cli --check-only and --check: which text is checked (the file as it is, as
// written, as a dry run would write it, as a failed run left it), the section on stdout and
// the summary's verdicts, the exit status and its precedence, and the report's schema
// object read back. The documents are small variants of the schema-valid fixture, built
// here so that each shows one thing, and the real samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli_test_util.h"
#include "schema/schema_check.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace verifax {
namespace {

using testing::Fixture;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// --- Documents --------------------------------------------------------------------------

// `text` with the first (or, `last`, the last) `from` made `to`; a test fault when `from`
// is not there.
std::string Sub(std::string text, const std::string& from, const std::string& to,
                bool last = false) {
  const std::size_t at = last ? text.rfind(from) : text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "'" << from << "' is not in the document";
    return text;
  }
  return text.replace(at, from.size(), to);
}

// The authority's schema accepts it; a run stops it with h4 (its certificate number).
std::string Valid() {
  return ReadBytes(Fixture("schema/valid.xml"));
}

// The same with a certificate number the run accepts: the run finds nothing to repair,
// and the check finds that number, which the schema wants as an integer.
std::string Runnable() {
  return Sub(Valid(), "<SoftwareCertificateNumber>1234<", "<SoftwareCertificateNumber>3301/AT<");
}

// An invoice in the thirteenth month: one problem of the check that no run sees.
std::string WithBadPeriod(const std::string& text) {
  return Sub(text, "<Period>3</Period>", "<Period>13</Period>", true);
}

// Two repairs for a run: the customer's city blank over three lines (made "Desconhecido",
// so every line after it moves up by two) and an empty unit of measure (made "Un"; the
// schema refuses it empty). The bad period lies between them.
std::string WithRepairs() {
  std::string text = WithBadPeriod(Runnable());
  text = Sub(text, "<City>Porto</City>", "<City>\n  \n</City>");
  return Sub(text, "<UnitOfMeasure>UN</UnitOfMeasure>", "<UnitOfMeasure></UnitOfMeasure>");
}

// The old version's namespace.
std::string Version103(const std::string& text) {
  return Sub(text, "StandardAuditFile-Tax:PT_1.04_01", "StandardAuditFile-Tax:PT_1.03_01");
}

// The 1-based line of the first `needle` in `bytes`; 0 when it is not there.
std::int64_t LineOf(const std::string& bytes, const std::string& needle) {
  const std::size_t at = bytes.find(needle);
  if (at == std::string::npos) return 0;
  return std::int64_t(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(at), '\n')) + 1;
}

// --- Running ------------------------------------------------------------------------------

struct CliRun {
  int exit = -1;
  std::string out;
  std::string err;
};

CliRun RunCliWith(const std::vector<std::string>& args, const std::string& input = "",
                  bool terminal = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  CliRun run;
  run.exit = RunCli(args, in, out, err, terminal, NumberFormat{});
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The section the check prints for `bytes` (a file's bytes, as checked) under a verdict
// line that names `subject`: built from the schema check itself, so that the command line
// is seen to print what the check found, in order, each on its line.
std::string ExpectedSection(const std::string& bytes, const std::string& subject) {
  const schema::CheckResult r = schema::CheckBytes(bytes);
  auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string verdict;
  if (r.problem_count == 0) {
    verdict = r.warning_count == 0 ? "passa" : "passa, com " + count(r.warning_count, "aviso", "avisos");
  } else {
    verdict = "não passa, " + count(r.problem_count, "problema", "problemas");
    if (r.warning_count > 0) verdict += " e " + count(r.warning_count, "aviso", "avisos");
  }
  std::string out = "Verificação SAF-T (PT) " + subject + ": " + verdict + "\n";
  for (const schema::Finding& f : r.problems)
    out += "linha " + std::to_string(f.line) + ": " + f.message + "\n";
  for (const schema::Finding& f : r.warnings)
    out += "linha " + std::to_string(f.line) + ": aviso: " + f.message + "\n";
  return out;
}

// The files in `folder` whose names hold ".bak_".
std::vector<std::string> Backups(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".bak_") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// The pane of a one-file run, as the run prints it: everything before the check's section.
std::string PaneOf(const std::string& out) {
  const std::size_t at = out.find("\nVerificação SAF-T (PT) ");
  return at == std::string::npos ? out : out.substr(0, at);
}

class CliCheckTest : public ::testing::Test {
 protected:
  fs::path Add(const std::string& name, const std::string& bytes,
               const std::string& folder = "docs") {
    fs::path dir = scratch_.path() / folder;
    fs::create_directories(dir);
    WriteBytes(dir / name, bytes);
    return dir / name;
  }
  fs::path docs() const { return scratch_.path() / "docs"; }
  Json Report(const std::string& name = "r.json") const {
    return Json::parse(ReadBytes(scratch_.path() / name));
  }
  std::string ReportPath(const std::string& name = "r.json") const {
    return (scratch_.path() / name).string();
  }

  ScratchDir scratch_;
};

// --- --check-only --------------------------------------------------------------------------

TEST_F(CliCheckTest, CheckOnlyGivesTheVerdictAndItsExitStatus) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no such file
    int exit;
    const char* first_finding;  // the start of the first line after the verdict, if any
  } cases[] = {
      {"valid", Valid(), 0, nullptr},
      {"a period the schema refuses", WithBadPeriod(Valid()), 3, "linha 140: Period: '13' "},
      {"the old version", Version103(Valid()), 3, "linha 2: o ficheiro é da versão 1.03_01"},
      {"declared Windows-1252, written in UTF-8: a warning, no problem",
       Sub(Valid(), "encoding=\"UTF-8\"", "encoding=\"Windows-1252\""), 0,
       "linha 5: aviso: o ficheiro declara encoding=\"Windows-1252\""},
      {"not XML", std::string("not a document"), 3, "linha 1: "},
      {"empty", std::string(), 3, "linha 1: "},
      {"missing", std::nullopt, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = docs() / "saft.xml";
    fs::remove(path);
    if (c.bytes) Add("saft.xml", *c.bytes);
    CliRun r = RunCliWith({"--check-only", path.string()});
    EXPECT_EQ(r.exit, c.exit);
    if (!c.bytes) {
      // As a run that cannot read it: stdout empty, the message on stderr.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Ficheiro SAF-T não existe!\n");
      continue;
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ExpectedSection(*c.bytes, "do ficheiro"));
    const std::size_t first = r.out.find('\n') + 1;
    if (c.first_finding) {
      EXPECT_EQ(r.out.compare(first, std::string(c.first_finding).size(), c.first_finding), 0)
          << r.out;
    } else {
      EXPECT_EQ(first, r.out.size()) << r.out;
    }
    EXPECT_EQ(ReadBytes(path), *c.bytes);
  }
}

TEST_F(CliCheckTest, CheckOnlyRunsNothingAsksNothingWritesNothing) {
  // A file that a run would repair, and a terminal that would answer Yes.
  const std::string bytes = ReadBytes(Fixture("cli_blank_unit.xml"));
  const fs::path path = Add("saft.xml", bytes);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--check-only"}, {"--check-only", "--no-input"},
        {"--check-only", "-yn"}, {"--check", "--check-only", "--yes"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> args = options;
    args.push_back(path.string());
    CliRun r = RunCliWith(args, "s\n", true);
    EXPECT_EQ(r.exit, 3);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ExpectedSection(bytes, "do ficheiro"));
    // Its empty unit of measure is among the problems: nothing was repaired.
    EXPECT_NE(r.out.find(": UnitOfMeasure: está vazio"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_TRUE(Backups(docs()).empty());
  }
  // Answers to a run's questions have nothing to answer.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check-only", "--tax-code=23=NOR", path.string()},
        std::vector<std::string>{"--nif=999999990", "--city=Porto", "--check-only",
                                 path.string()}}) {
    CliRun r = RunCliWith(args);
    EXPECT_EQ(r.exit, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("que --check-only não faz"), std::string::npos) << r.err;
  }
}

TEST_F(CliCheckTest, CheckOnlyFolderWithTheSummary) {
  const fs::path valid = Add("a.xml", Valid());
  const fs::path period = Add("b.xml", WithBadPeriod(Valid()));
  const fs::path old = Add("c.XML", Version103(Valid()));
  Add("notes.txt", "not a document");
  fs::create_directories(scratch_.path() / "empty");
  const std::string empty = (scratch_.path() / "empty").string();
  const std::string missing = (scratch_.path() / "missing.xml").string();

  CliRun r = RunCliWith({"--check-only", docs().string(), valid.string(), missing, empty});
  EXPECT_EQ(r.exit, 2);  // a file that could not be read, a folder without files
  EXPECT_EQ(r.err, "verifax-cli: a pasta '" + empty + "' não tem ficheiros .xml\n" +
                       "verifax-cli: '" + valid.string() +
                       "' já foi indicado: é verificado uma só vez\n");
  EXPECT_EQ(r.out, "==> " + valid.string() + " <==\n" + ExpectedSection(Valid(), "do ficheiro") +
                       "\n==> " + period.string() + " <==\n" +
                       ExpectedSection(WithBadPeriod(Valid()), "do ficheiro") + "\n==> " +
                       old.string() + " <==\n" +
                       ExpectedSection(Version103(Valid()), "do ficheiro") + "\n==> " + missing +
                       " <==\nFicheiro SAF-T não existe!\n\n" + "Resumo:\n" + "  " +
                       valid.string() + ": passa\n" + "  " + period.string() +
                       ": não passa, 1 problema\n" + "  " + old.string() +
                       ": não passa, 1 problema\n" + "  " + missing +
                       ": não foi lido: Ficheiro SAF-T não existe!\n" + "  a pasta '" + empty +
                       "' não tem ficheiros .xml\n" +
                       "Total: 4 ficheiros: 1 passa, 2 não passam, 1 não lido\n");

  // Every file read: 3 when any has a problem, 0 when all pass.
  EXPECT_EQ(RunCliWith({"--check-only", docs().string()}).exit, 3);
  EXPECT_EQ(RunCliWith({"--check-only", valid.string(), valid.string()}).exit, 0);
  EXPECT_EQ(RunCliWith({"--check-only", valid.string(), period.string()}).exit, 3);
  EXPECT_EQ(RunCliWith({"--check-only", period.string(), missing}).exit, 2);
}

#ifndef _WIN32
// A file that cannot be opened: told as a run tells it, exit 2, null in the report. Root
// reads anything, so there the program runs as nobody.
TEST_F(CliCheckTest, CheckOnlyUnreadableFile) {
  const fs::path path = Add("saft.xml", Valid());
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  std::string exe = VERIFAX_CLI_EXE;
  std::string prefix;
  if (geteuid() == 0) {
    const fs::path copy = scratch_.path() / "bin" / "verifax-cli";
    fs::create_directories(copy.parent_path());
    fs::copy_file(exe, copy);
    chmod(copy.c_str(), 0755);
    chmod(copy.parent_path().c_str(), 0755);
    chmod(docs().c_str(), 0755);
    exe = copy.string();
    prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  testing::Outcome r = testing::RunShell(prefix + testing::ShellQuote(exe) +
                                             " --check-only --report - " +
                                             testing::ShellQuote(path.string()),
                                         scratch_.path() / "capture");
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err.rfind("Cannot open file \"" + path.string() + "\". ", 0), 0u) << r.err;
  const Json report = Json::parse(r.out);
  const Json& file = report["files"][0];
  EXPECT_EQ(file["outcome"], "failed");
  EXPECT_EQ(file["schema"], nullptr);
  EXPECT_EQ(file["encoding"], nullptr);
  EXPECT_EQ(file["failure"]["message"].get<std::string>().rfind("Cannot open file", 0), 0u);
  EXPECT_EQ(report["exit_status"], 2);
}
#endif

// --- --check after a run --------------------------------------------------------------------

// After a repair, the check reads the text as written, or as a dry run would write it:
// the repaired unit of measure is no longer a problem, and every line is the written one.
TEST_F(CliCheckTest, CheckAfterARepairReadsTheTextAsWritten) {
  const std::string original = WithRepairs();
  const std::int64_t period_before = LineOf(original, "<Period>13</Period>");
  // What a run writes, from a copy elsewhere.
  const fs::path copy = Add("saft.xml", original, "copy");
  ASSERT_EQ(RunCliWith({"-y", copy.string()}).exit, 1);
  const std::string written = ReadBytes(copy);
  const std::regex stamp(R"(_\d{8}_\d{6}\.bak_)");
  for (const bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "--dry-run" : "written");
    const std::string mode = dry_run ? "-yn" : "-y";
    const fs::path path = Add("saft.xml", original);
    CliRun plain = RunCliWith({mode, path.string()});
    for (const std::string& name : Backups(docs())) fs::remove(docs() / name);
    WriteBytes(path, original);

    CliRun r = RunCliWith({mode, "--check", path.string()});
    EXPECT_EQ(r.exit, 3);  // repaired, with problems left: 3 before 1
    EXPECT_EQ(plain.exit, 1);
    EXPECT_EQ(r.err, "");
    // The pane as without --check (the backup's time stamp aside), then the section.
    const std::string pane = PaneOf(r.out);
    EXPECT_EQ(std::regex_replace(pane, stamp, "_STAMP.bak_"),
              std::regex_replace(plain.out, stamp, "_STAMP.bak_"));
    EXPECT_EQ(ReadBytes(path), dry_run ? original : written);
    EXPECT_EQ(Backups(docs()).size(), dry_run ? 0u : 1u);
    // Either way, the text checked is the one written.
    const std::string section =
        ExpectedSection(written, dry_run ? "do texto que seria gravado" : "do ficheiro gravado");
    EXPECT_EQ(r.out, pane + "\n" + section);
    // Two problems are left, the period on its line in the written text: two lines up.
    EXPECT_NE(section.find(": não passa, 2 problemas\nlinha 22: SoftwareCertificateNumber: "),
              std::string::npos)
        << section;
    const std::int64_t period_after = LineOf(written, "<Period>13</Period>");
    EXPECT_EQ(period_after, period_before - 2);
    EXPECT_NE(section.find("linha " + std::to_string(period_after) + ": Period: '13'"),
              std::string::npos)
        << section;
    EXPECT_EQ(section.find("UnitOfMeasure"), std::string::npos) << section;
  }
  // The file before the run: the empty unit of measure too, the period further down.
  const fs::path before = Add("before.xml", original);
  CliRun r = RunCliWith({"--check-only", before.string()});
  EXPECT_NE(r.out.find(": não passa, 3 problemas\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("linha " + std::to_string(period_before) + ": Period: '13'"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(": UnitOfMeasure: está vazio"), std::string::npos) << r.out;
}

TEST_F(CliCheckTest, CheckAfterACleanRunReadsTheFileAsItIs) {
  const std::string bytes = WithBadPeriod(Runnable());
  const fs::path path = Add("saft.xml", bytes);
  CliRun r = RunCliWith({"--yes", "--check", path.string()});
  EXPECT_EQ(r.exit, 3);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "A inspecionar o ficheiro: \"" + path.string() +
                       "\"\n\n\nFicheiro sem erros!\n\n" + ExpectedSection(bytes, "do ficheiro"));
  EXPECT_NE(r.out.find(": não passa, 2 problemas\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_TRUE(Backups(docs()).empty());
}

// A run that fails leaves the file as it was; the check reads it as it is, and says where
// the failure's defect is. The exit status stays the failure's.
TEST_F(CliCheckTest, CheckAfterAFailedRunReadsTheFileAsItIs) {
  const std::string no_tax_number =
      Sub(Runnable(), "    <TaxRegistrationNumber>999999990</TaxRegistrationNumber>\n", "");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no such file
    std::vector<std::string> options;
    std::string err;         // stderr
    const char* finding;     // a line the section must hold
  } cases[] = {
      // Another program's file: h4, and the schema accepts it.
      {"h4", Valid(), {"-y"}, "Ficheiro SAFT inválido! (h4)\n", nullptr},
      // The header without the company's tax number: h8, and the check names the line.
      {"h8",
       no_tax_number,
       {"-y"},
       "Ficheiro SAFT inválido! (h8)\n",
       "linha 3: Header: falta TaxRegistrationNumber antes de TaxAccountingBasis\n"},
      {"cancelled",
       ReadBytes(Fixture("cli_questions.xml")),
       {"-y", "--no-input"},
       "verifax-cli: falta --nif: o número de contribuinte do ficheiro, '123456780', não é "
       "válido (o dígito de controlo não confere)\nNão foi atualizada qualquer informação!\nO "
       "ficheiro SAFT continua inválido.\n",
       "linha 22: SoftwareCertificateNumber: "},
      {"missing", std::nullopt, {"-y"}, "Ficheiro SAF-T não existe!\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = docs() / "saft.xml";
    fs::remove(path);
    if (c.bytes) Add("saft.xml", *c.bytes);
    std::vector<std::string> args = c.options;
    args.push_back("--check");
    args.push_back(path.string());
    CliRun r = RunCliWith(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, c.err);
    if (!c.bytes) {
      EXPECT_EQ(r.out,
                "Verificação SAF-T (PT) do ficheiro: não foi feita: Ficheiro SAF-T não existe!\n");
      continue;
    }
    // The section alone on stdout: there is no pane.
    EXPECT_EQ(r.out, ExpectedSection(*c.bytes, "do ficheiro, que ficou como estava"));
    if (c.finding) {
      EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadBytes(path), *c.bytes);
  }
  // The h4 file passes the check: its section says so, its exit status is the run's.
  Add("saft.xml", Valid());
  EXPECT_EQ(RunCliWith({"-y", "--check", (docs() / "saft.xml").string()}).out,
            "Verificação SAF-T (PT) do ficheiro, que ficou como estava: passa\n");
  // A declined run read nothing: nothing is checked.
  CliRun declined = RunCliWith({"--check", (docs() / "saft.xml").string()}, "n\n", true);
  EXPECT_EQ(declined.exit, 0);
  EXPECT_EQ(declined.out, "");
}

TEST_F(CliCheckTest, ManyFilesWithTheVerdictsInTheSummary) {
  const fs::path clean = Add("a.xml", WithBadPeriod(Runnable()));
  const fs::path repaired = Add("b.xml", ReadBytes(Fixture("cli_blank_unit.xml")));
  const fs::path failing = Add("c.xml", Valid());
  const std::string missing = (scratch_.path() / "missing.xml").string();
  CliRun r = RunCliWith({"-y", "--check", docs().string(), missing});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "");
  // Each file's section after its pane (or its failure's message), an empty line between.
  const std::string clean_part = "==> " + clean.string() + " <==\nA inspecionar o ficheiro: \"" +
                                 clean.string() + "\"\n\n\nFicheiro sem erros!\n\n" +
                                 ExpectedSection(ReadBytes(clean), "do ficheiro") + "\n";
  EXPECT_EQ(r.out.rfind(clean_part, 0), 0u) << r.out;
  const std::string repaired_section =
      "\n\n" + ExpectedSection(ReadBytes(repaired), "do ficheiro gravado") + "\n==> " +
      failing.string() + " <==\nFicheiro SAFT inválido! (h4)\n\n" +
      "Verificação SAF-T (PT) do ficheiro, que ficou como estava: passa\n\n==> " + missing +
      " <==\nFicheiro SAF-T não existe!\n\nVerificação SAF-T (PT) do ficheiro: não foi feita: "
      "Ficheiro SAF-T não existe!\n\n";
  EXPECT_NE(r.out.find(repaired_section), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "Resumo:\n"
      "  " +
      clean.string() + ": sem erros, 0 correções; verificação: não passa, 2 problemas\n" + "  " +
      repaired.string() + ": corrigido, 1 correção; verificação: não passa, 10 problemas\n" +
      "  " + failing.string() +
      ": falhou, 0 correções: Ficheiro SAFT inválido! (h4); verificação: passa\n" + "  " +
      missing + ": falhou, 0 correções: Ficheiro SAF-T não existe!; verificação: não foi feita\n" +
      "Total: 4 ficheiros, 1 correção: 1 sem erros, 1 corrigido, 2 falharam, 0 cancelados, 0 "
      "recusados\n"
      "Verificação: 1 passa, 2 não passam, 1 não verificado\n"))
      << r.out;

  // Nothing failed: the problems make it 3, before the repair's 1.
  fs::remove(failing);
  WriteBytes(repaired, ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_EQ(RunCliWith({"-yn", "--check", docs().string()}).exit, 3);
  // Without --check the same files give 1, as always.
  EXPECT_EQ(RunCliWith({"-yn", docs().string()}).exit, 1);
  EXPECT_EQ(RunCliWith({"-y", "--check", docs().string()}).exit, 3);
}

TEST(CliExitStatusTest, FailureBeforeProblemsBeforeRepairs) {
  struct Case {
    bool failed, problems, repaired;
    int status;
  } cases[] = {
      {false, false, false, 0}, {false, false, true, 1}, {false, true, false, 3},
      {false, true, true, 3},   {true, false, false, 2}, {true, false, true, 2},
      {true, true, false, 2},   {true, true, true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitStatus(c.failed, c.problems, c.repaired), c.status)
        << c.failed << c.problems << c.repaired;
  }
}

// --- The report ------------------------------------------------------------------------

// Each finding of a schema object against the check of the bytes it was made from.
void ExpectFindings(const Json& schema, const std::string& bytes) {
  const schema::CheckResult r = schema::CheckBytes(bytes);
  EXPECT_EQ(schema["checked"], true);
  EXPECT_EQ(schema["valid"], r.valid());
  EXPECT_EQ(schema["problem_count"], r.problem_count);
  EXPECT_EQ(schema["warning_count"], r.warning_count);
  const std::pair<const char*, const std::vector<schema::Finding>*> lists[] = {
      {"problems", &r.problems}, {"warnings", &r.warnings}};
  for (const auto& [name, findings] : lists) {
    ASSERT_EQ(schema[name].size(), findings->size()) << name;
    for (std::size_t k = 0; k < findings->size(); ++k) {
      const schema::Finding& f = (*findings)[k];
      EXPECT_EQ(schema[name][k],
                (Json{{"line", f.line},   {"column", f.column}, {"path", f.path},
                      {"element", f.element}, {"rule", f.rule},     {"message", f.message}}));
    }
  }
}

// The report as written: laid out byte for byte as the JSON library lays out the same
// values, each object's keys in the order docs/report.md gives them.
void ExpectLaidOutInOrder(const std::string& text) {
  using Ordered = nlohmann::ordered_json;
  const Ordered report = Ordered::parse(text);
  EXPECT_EQ(text, report.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n");
  using Keys = std::vector<std::string>;
  auto keys = [](const Ordered& object) {
    Keys names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
  };
  EXPECT_EQ(keys(report), (Keys{"program", "version", "report_version", "files", "totals",
                                "problems", "exit_status"}));
  EXPECT_EQ(keys(report.at("totals")),
            (Keys{"files", "repairs", "clean", "repaired", "failed", "cancelled", "declined",
                  "checked", "schema_valid", "schema_invalid"}));
  for (const Ordered& file : report.at("files")) {
    EXPECT_EQ(keys(file), (Keys{"path", "outcome", "dry_run", "backup", "written", "encoding",
                                "failure", "repair_count", "repairs", "unanswered", "schema"}));
    const Ordered& schema = file.at("schema");
    if (schema.is_null()) continue;
    EXPECT_EQ(keys(schema), (Keys{"checked", "version", "valid", "problem_count",
                                  "warning_count", "problems", "warnings"}));
    for (const char* list : {"problems", "warnings"}) {
      for (const Ordered& finding : schema.at(list)) {
        EXPECT_EQ(keys(finding),
                  (Keys{"line", "column", "path", "element", "rule", "message"}));
      }
    }
  }
}

TEST_F(CliCheckTest, ReportHoldsEachFilesSchemaObject) {
  const fs::path repaired = Add("a.xml", WithRepairs());
  const fs::path failing = Add("b.xml", Valid());
  const std::string missing = (scratch_.path() / "missing.xml").string();
  CliRun r = RunCliWith({"-y", "--check", "--report", ReportPath(), docs().string(), missing});
  ASSERT_EQ(r.exit, 2);
  ExpectLaidOutInOrder(ReadBytes(ReportPath()));
  Json report = Report();
  EXPECT_EQ(report["report_version"], 1);
  ASSERT_EQ(report["files"].size(), 3u);
  const Json& written = report["files"][0]["schema"];
  EXPECT_EQ(written["version"], "1.04_01");
  EXPECT_EQ(written["valid"], false);
  ExpectFindings(written, ReadBytes(repaired));  // the text as written
  EXPECT_EQ(written["problems"][1]["element"], "Period");
  EXPECT_EQ(written["problems"][1]["rule"], "type");
  EXPECT_EQ(written["problems"][1]["path"],
            "/AuditFile/SourceDocuments/SalesInvoices/Invoice/Period");
  const Json& unchanged = report["files"][1]["schema"];
  EXPECT_EQ(unchanged["valid"], true);
  ExpectFindings(unchanged, Valid());
  EXPECT_EQ(report["files"][1]["outcome"], "failed");
  EXPECT_EQ(report["files"][2]["schema"], nullptr);  // not read
  EXPECT_EQ(report["totals"]["schema_valid"], 1);
  EXPECT_EQ(report["totals"]["schema_invalid"], 1);
  EXPECT_EQ(report["totals"]["checked"], 0);

  // Without --check: null everywhere, the rest as it was.
  WriteBytes(repaired, WithRepairs());
  r = RunCliWith({"-yn", "--report", ReportPath(), docs().string()});
  EXPECT_EQ(r.exit, 2);
  report = Report();
  for (const Json& file : report["files"]) EXPECT_EQ(file["schema"], nullptr);
  EXPECT_EQ(report["totals"]["schema_valid"], 0);
  EXPECT_EQ(report["totals"]["schema_invalid"], 0);
  EXPECT_EQ(report["files"][0]["outcome"], "repaired");

  // A declined run: null.
  r = RunCliWith({"--check", "--report", ReportPath(), repaired.string()}, "n\n", true);
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(Report()["files"][0]["outcome"], "declined");
  EXPECT_EQ(Report()["files"][0]["schema"], nullptr);
}

TEST_F(CliCheckTest, ReportOfCheckOnly) {
  const fs::path old = Add("a.xml", Version103(Valid()));
  const fs::path encoding = Add("b.xml", Sub(Valid(), "encoding=\"UTF-8\"", "encoding=\"Windows-1252\""));
  const std::string missing = (scratch_.path() / "missing.xml").string();
  CliRun r =
      RunCliWith({"--check-only", "--report", ReportPath(), old.string(), encoding.string(), missing});
  ASSERT_EQ(r.exit, 2);
  ExpectLaidOutInOrder(ReadBytes(ReportPath()));
  const Json report = Report();
  EXPECT_EQ(report["exit_status"], 2);
  const Json& first = report["files"][0];
  EXPECT_EQ(first["outcome"], "checked");
  EXPECT_EQ(first["failure"], nullptr);
  EXPECT_EQ(first["backup"], nullptr);
  EXPECT_EQ(first["written"], nullptr);
  EXPECT_EQ(first["repairs"], Json::array());
  EXPECT_EQ(first["encoding"], "utf-8");  // no byte-order mark: as its declaration names it
  EXPECT_EQ(first["schema"]["version"], "1.03_01");
  ASSERT_EQ(first["schema"]["problems"].size(), 1u);
  EXPECT_EQ(first["schema"]["problems"][0]["rule"], "namespace");
  ExpectFindings(first["schema"], ReadBytes(old));
  const Json& second = report["files"][1];
  EXPECT_EQ(second["encoding"], "utf-8");  // declared Windows-1252, read as its bytes are
  EXPECT_EQ(second["schema"]["valid"], true);
  ASSERT_EQ(second["schema"]["warnings"].size(), 1u);
  EXPECT_EQ(second["schema"]["warnings"][0]["rule"], "encoding");
  ExpectFindings(second["schema"], ReadBytes(encoding));
  const Json& third = report["files"][2];
  EXPECT_EQ(third["outcome"], "failed");
  EXPECT_EQ(third["schema"], nullptr);
  EXPECT_EQ(third["failure"]["message"], "Ficheiro SAF-T não existe!");
  EXPECT_EQ(report["totals"]["checked"], 2);
  EXPECT_EQ(report["totals"]["failed"], 1);
  EXPECT_EQ(report["totals"]["schema_valid"], 1);
  EXPECT_EQ(report["totals"]["schema_invalid"], 1);
}

// --report -: stdout holds the report alone; the check's sections go with the panes and
// the summary to stderr, as they would have gone to stdout.
TEST_F(CliCheckTest, ReportOnStdoutMovesTheSectionsToStderr) {
  Add("a.xml", WithBadPeriod(Valid()));
  Add("b.xml", Valid());
  const fs::path repairs = Add("c.xml", WithRepairs(), "run");
  const std::vector<std::string> invocations[] = {
      {"--check-only", docs().string()},
      {"-yn", "--check", repairs.string()},
  };
  for (const std::vector<std::string>& args : invocations) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun plain = RunCliWith(args);
    std::vector<std::string> with_report = args;
    with_report.insert(with_report.begin(), {"--report", "-"});
    const CliRun r = RunCliWith(with_report);
    EXPECT_EQ(r.exit, 3);
    EXPECT_EQ(plain.exit, 3);
    EXPECT_EQ(r.err, plain.out);
    EXPECT_NE(r.err.find("Verificação SAF-T (PT) "), std::string::npos) << r.err;
    const Json report = Json::parse(r.out);  // the JSON document and nothing else
    EXPECT_EQ(report["exit_status"], 3);
    for (const Json& file : report["files"]) EXPECT_TRUE(file["schema"].is_object());
  }
  EXPECT_EQ(ReadBytes(repairs), WithRepairs());  // a dry run
}

// More problems than are listed: the listing says how many were left out; the report
// counts them all.
TEST_F(CliCheckTest, FindingsPastTheListedAreCounted) {
  const std::string valid = Valid();
  const std::size_t start = valid.find("    <Product>");
  const std::size_t end = valid.find("</Product>\n") + std::string("</Product>\n").size();
  ASSERT_NE(start, std::string::npos);
  std::string many = valid;
  std::string products;
  for (int k = 0; k < 1002; ++k) products += valid.substr(start, end - start);
  many.replace(start, end - start, products);  // the product code repeated 1001 times
  const fs::path path = Add("saft.xml", many);
  CliRun r = RunCliWith({"--check-only", "--report", ReportPath(), path.string()});
  EXPECT_EQ(r.exit, 3);
  EXPECT_EQ(r.out.rfind("Verificação SAF-T (PT) do ficheiro: não passa, 1001 problemas\n", 0), 0u);
  EXPECT_TRUE(r.out.ends_with("' repete-se (já aparece na linha 74)\nmais 1 problema não mostrado\n"))
      << r.out.substr(r.out.size() - 300);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 1000 + 1);
  const Json schema = Report()["files"][0]["schema"];
  EXPECT_EQ(schema["problem_count"], 1001);
  EXPECT_EQ(schema["problems"].size(), 1000u);
}

// --- The samples ---------------------------------------------------------------------------

// The real samples, a run with --check on each: every run fails (nine stop at the
// certificate number, h4, the tenth at its empty one, h3), and the check then reads each
// file as it is, finding what --check-only finds.
TEST_F(CliCheckTest, SamplesCheckedAfterTheirFailedRuns) {
  const fs::path samples(VERIFAX_SAMPLES);
  if (!fs::exists(samples)) GTEST_SKIP() << "the samples are not there: " << samples.string();
  std::vector<std::string> names;
  fs::create_directories(docs());
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".xml") continue;
    names.push_back(entry.path().filename().string());
    fs::copy_file(entry.path(), docs() / entry.path().filename());
  }
  ASSERT_EQ(names.size(), 10u);
  CliRun checked = RunCliWith({"--check-only", docs().string()});
  CliRun run = RunCliWith({"-y", "--no-input", "--check", docs().string()});
  EXPECT_EQ(checked.exit, 3);
  EXPECT_EQ(run.exit, 2);
  int h4 = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = (docs() / name).string();
    const std::string bytes = ReadBytes(docs() / name);
    EXPECT_EQ(bytes, ReadBytes(samples / name));  // untouched
    const std::string section = ExpectedSection(bytes, "do ficheiro");
    EXPECT_NE(checked.out.find("==> " + path + " <==\n" + section + "\n"), std::string::npos);
    const std::string after_run = ExpectedSection(bytes, "do ficheiro, que ficou como estava");
    const std::size_t at = run.out.find("==> " + path + " <==\n");
    ASSERT_NE(at, std::string::npos);
    const std::string part = run.out.substr(at, run.out.find("\n==> ", at + 1) - at);
    EXPECT_NE(part.find("\n\n" + after_run), std::string::npos) << part;
    if (part.find("Ficheiro SAFT inválido! (h4)\n") != std::string::npos) ++h4;
  }
  EXPECT_EQ(h4, 9);
  // The verdicts: the authority's demonstration file passes (a rounding warning); the two
  // files of the old version have one problem each, the namespace.
  EXPECT_NE(checked.out.find("rebelo-saft4php-idemo599999999.xml: passa, com 1 aviso\n"),
            std::string::npos);
  EXPECT_NE(checked.out.find("donbonifacio-saftutils-saft-1.03.xml: não passa, 1 problema\n"),
            std::string::npos);
  EXPECT_NE(checked.out.find("donbonifacio-saftutils-basicSaft-1.03.xml: não passa, 1 problema\n"),
            std::string::npos);
  EXPECT_NE(checked.out.find("Total: 10 ficheiros: 1 passa, 9 não passam, 0 não lidos\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("Verificação: 1 passa, 9 não passam, 0 não verificados\n"),
            std::string::npos);
}

}  // namespace
}  // namespace verifax
