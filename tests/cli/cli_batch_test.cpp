// Many files in one run: folders, the summary, the exit status, and the JSON report read
// back and checked against the panes and the files as written.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli_test_util.h"
#include "inspection/document.h"
#include "inspection/failure_help.h"
#include "inspection/text_codec.h"

namespace verifax {
namespace {

using testing::Fixture;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::ShellQuote;
using testing::WriteBytes;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The tail of a backup's name: underscore, eight digits, underscore, six digits, then ".bak_xml".
// std::regex_match has to consume the whole string, so the caller puts ".*" in front of it to
// cover the folder and the stem. The extension is in lower case here; a backup of "b.XML" ends in
// ".bak_XML" and needs a pattern of its own.
const std::string kBackupName = R"(_\d{8}_\d{6}\.bak_xml)";

// The fixtures in other encodings and line breaks, and made to fail.
std::string Cp1252(const std::string& name) {
  // The fixtures are Windows-1252 text with CRLF line breaks, so their bytes are used as they
  // stand. The variants below start from here.
  return ReadBytes(Fixture(name));
}
std::string Utf8Lf(const std::string& name) {
  // The text is turned into UTF-8 before anything else is changed, and the encoding's name is
  // replaced to agree with the new bytes. The byte order mark goes on last, since it must be the
  // first three bytes of the file.
  std::string text;
  AppendCp1252AsUtf8(text, Cp1252(name));
  text = std::regex_replace(text, std::regex("\r\n"), "\n");
  text = std::regex_replace(text, std::regex("Windows-1252"), "UTF-8");
  return "\xEF\xBB\xBF" + text;
}
std::string Utf16(const std::string& name) {
  // As for the UTF-8 copy, but the line breaks stay CRLF. The bytes FF FE mark little-endian
  // UTF-16, so the units appended after them have to be little-endian too; the report test expects
  // "utf-16le" for this copy.
  std::string text;
  AppendCp1252AsUtf8(text, Cp1252(name));
  text = std::regex_replace(text, std::regex("Windows-1252"), "UTF-16");
  std::string bytes = "\xFF\xFE";
  AppendWtf8AsUtf16(bytes, text, false);
  return bytes;
}
std::string Failing(const std::string& name) {  // a certificate this tool does not accept
  // The rest of the file is left as it was, so a run refuses it for the certificate alone, with
  // the code h4 that the tests look for.
  return std::regex_replace(Cp1252(name), std::regex("3301/AT"), "9999/AT");
}
// A sample from another project, with an accepted certificate number swapped in.
std::optional<std::string> Sample(const std::string& name) {
  // A sample that is not on this machine gives nullopt, not an error, and the test that uses it
  // then leaves out the checks tied to it.
  fs::path path = fs::path(VERIFAX_SAMPLES) / name;
  if (!fs::exists(path)) return std::nullopt;
  // "[^<]*" stops at the next tag, so whatever number the sample carries is replaced and nothing
  // beyond its own element is touched.
  return std::regex_replace(
      ReadBytes(path), std::regex("<SoftwareCertificateNumber>[^<]*</SoftwareCertificateNumber>"),
      "<SoftwareCertificateNumber>3301/AT</SoftwareCertificateNumber>");
}

// What one run in this process gave back. The -1 stands until RunCli returns, so a run that did
// not finish cannot be taken for a status the tests expect.
struct CliRun {
  int exit = -1;
  std::string out;
  std::string err;
};

// Runs the program inside the test process on string streams. `terminal` is what stdin will yield,
// and the flag says separately whether stdin counts as a terminal, so a test can also feed answers
// as piped input. With the defaults stdin is at its end from the start.
CliRun RunCliWith(const std::vector<std::string>& args, const std::string& terminal = "",
                  bool stdin_is_terminal = false) {
  std::istringstream in(terminal);
  std::ostringstream out, err;
  CliRun run;
  run.exit = RunCli(args, in, out, err, stdin_is_terminal, NumberFormat{});
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The files in `folder` other than `known`.
std::vector<std::string> Backups(const fs::path& folder) {
  // Picks the names holding ".bak_", which fits backups of ".xml" and ".XML" alike. The result has
  // bare names, not paths, so callers join them to the folder again. Subfolders are not entered,
  // and the order of a directory_iterator is unspecified: check that there is one name before
  // relying on index 0.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".bak_") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// A written file's text as UTF-8 lines, whatever encoding it was written in.
std::vector<std::string> TextLines(const std::string& bytes) {
  // Document does the decoding, so the callers can compare lines as UTF-8 for a file written in
  // Windows-1252, UTF-8 or UTF-16.
  Document doc = Document::FromBytes(bytes);
  std::string text = doc.Text(0, doc.size());
  std::vector<std::string> lines;
  // `start` is moved inside the loop. A text ending in a line break gives no extra empty line, and
  // an empty text gives no lines at all.
  for (std::size_t start = 0; start < text.size();) {
    // Only CRLF parts lines; a bare LF stays inside its line. The last line may have no break, and
    // then it runs to the end of the text.
    std::size_t brk = text.find("\r\n", start);
    if (brk == std::string::npos) brk = text.size();
    lines.push_back(text.substr(start, brk - start));
    // Steps over the two characters of the break. When there was none, `start` becomes size + 2,
    // which ends the loop.
    start = brk + 2;
  }
  return lines;
}

// The default {0, 0} is the single first line, not an empty range, so "not found" has to be told
// by an empty optional.
struct Range {
  std::size_t first = 0, last = 0;  // line indices, both inside
};

// The first element `tag` within `within` whose lines hold every one of `keys`.
std::optional<Range> Container(const std::vector<std::string>& lines, Range within,
                               const std::string& tag, const std::vector<std::string>& keys) {
  // A plain search of the lines, not a parse: the opening tag must stand without attributes, and
  // `within.last` must be a valid index. Candidates are tried from top to bottom.
  for (std::size_t i = within.first; i <= within.last; ++i) {
    if (lines[i].find("<" + tag + ">") == std::string::npos) continue;
    // The search for the end tag starts on the opening line itself, so an element that fits on one
    // line gets a range with first equal to last.
    std::size_t j = i;
    while (j <= within.last && lines[j].find("</" + tag + ">") == std::string::npos) ++j;
    // The element does not end inside `within`, so the search gives up here and does not try later
    // lines.
    if (j > within.last) return std::nullopt;
    bool all = true;
    // The keys may come in any order and on different lines of the element, but one key must lie
    // whole on one line. With no keys, as for "Header", the first element of that name is taken.
    for (const std::string& key : keys) {
      bool found = false;
      for (std::size_t k = i; k <= j && !found; ++k)
        found = lines[k].find(key) != std::string::npos;
      all = all && found;
    }
    if (all) return Range{i, j};
    i = j;
  }
  return std::nullopt;
}

// Spells an element as it stands in the file, with the value put in unescaped. It therefore finds
// a value only if the file holds it in the same characters, with both tags on one line. Json
// values passed in must be strings, or the conversion throws.
std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// Where a repair's element stands in the written file, found from its place: the line
// (from 1) of its opening tag; 0 when it is not found.
std::int64_t LineOfRepair(const std::vector<std::string>& lines, const Json& repair) {
  // Both ends of a Range are inside it, so the last index is size() - 1 and the file must have at
  // least one line.
  Range all{0, lines.size() - 1};
  const Json& place = repair["place"];
  const std::string pass = repair["pass"];
  // Stays empty for a pass not named below, and the function then returns 0, which no repair's
  // line can equal since lines count from 1.
  std::optional<Range> range;
  if (pass == "header") {
    range = Container(lines, all, "Header", {});
  } else if (pass == "customer") {
    range = Container(lines, all, "Customer", {Element("CustomerID", place["customer"])});
  } else if (pass == "tax_table") {
    // The description and the percentage together pick the entry. The tax code is no use as a key,
    // because it is what a repair of this table may have changed.
    range = Container(lines, all, "TaxTableEntry",
                      {Element("Description", place["description"]),
                       Element("TaxPercentage", place["percentage"])});
  } else if (pass == "invoice") {
    range = Container(lines, all, "Invoice", {Element("InvoiceNo", place["document"])});
    // Line numbers start again in each invoice, so the line is looked up inside the invoice
    // already found: for document "FT A/1" and line "2", first the invoice's range, then its
    // second line within that range.
    if (range) range = Container(lines, *range, "Line", {Element("LineNumber", place["line"])});
  }
  if (!range) return 0;
  const std::string opening = "<" + repair["element"].get<std::string>() + ">";
  for (std::size_t i = range->first; i <= range->last; ++i)
    if (lines[i].find(opening) != std::string::npos) return std::int64_t(i) + 1;
  return 0;
}

// The numbered lines ("1> ...") of a pane.
std::vector<std::string> RepairLines(const std::string& pane) {
  std::vector<std::string> found;
  std::istringstream in(pane);
  // regex_match wants the whole line to fit, so "==> PATH <==" and the backup lines do not count.
  // A repair whose old value has line breaks is spread over several pane lines, and its numbered
  // first line is the one kept.
  std::regex numbered(R"(\d+> .*)");
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, numbered)) found.push_back(line);
  return found;
}

// One file's part of a run's stdout: from its "==> PATH <==" line to the next one.
std::string Section(const std::string& out, const std::string& path) {
  // The heading is matched whole, with its line break, so that a path which is the beginning of
  // another one does not match the other's heading.
  const std::string head = "==> " + path + " <==\n";
  std::size_t start = out.find(head);
  if (start == std::string::npos) return std::string();
  start += head.size();
  // The break found is the one just before the next heading. Adding 1 to the length keeps it: from
  // "message\n\n==> next" the section is "message\n\n", which is what the tests compare with.
  std::size_t end = out.find("\n==> ", start);
  // The last file has no heading after it, so the summary ends its section. When there is no
  // summary either, the section runs to the end of the output.
  if (end == std::string::npos) end = out.find("\nResumo:\n", start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// GoogleTest builds a new fixture object for each test, so a test starts with a ScratchDir of its
// own. Documents go under "docs", while reports and captures are put beside it, outside the folder
// being inspected.
class CliBatchTest : public ::testing::Test {
 protected:
  // `folder` is relative to the scratch folder and may be nested, as "docs/sub"; missing folders
  // are made. The full path comes back because the tests need it both as an argument and to spell
  // out the expected output.
  fs::path Add(const std::string& name, const std::string& bytes,
               const std::string& folder = "docs") {
    fs::path dir = scratch_.path() / folder;
    fs::create_directories(dir);
    WriteBytes(dir / name, bytes);
    return dir / name;
  }
  // The folder is made by Add, so a test has to add a document before it lists or passes this
  // path.
  fs::path docs() const { return scratch_.path() / "docs"; }

  ScratchDir scratch_;
};

// One file for each way a folder's entry can go: clean, repaired, failed, not an .xml name, and in
// a subfolder. The names a, b and c fix the order of the sections and of the summary, and "b.XML"
// shows that the extension is matched in either letter case.
TEST_F(CliBatchTest, FolderOfThreeFilesWithTheSummary) {
  fs::path clean = Add("a.xml", Cp1252("cli_clean.xml"));
  fs::path repaired = Add("b.XML", Cp1252("cli_blank_unit.xml"));
  fs::path failing = Add("c.xml", Failing("cli_clean.xml"));
  fs::path other = Add("notes.txt", "not a document");
  fs::path nested = Add("d.xml", Cp1252("cli_blank_unit.xml"), "docs/sub");  // not recursed
  const std::string folder = docs().string();

  CliRun r = RunCliWith({"--yes", folder});
  // A repaired file alone would give 1, but a failure outranks it.
  EXPECT_EQ(r.exit, 2);  // one failed
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> backups = Backups(docs());
  ASSERT_EQ(backups.size(), 1u);
  const std::string backup = (docs() / backups[0]).string();
  EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(b_\d{8}_\d{6}\.bak_XML)"))) << backups[0];
  // The whole of stdout is compared, so a change to any message, blank line or plural shows up
  // here. The backup's name carries the time of the run, so it is read from the folder first and
  // then put into the expected text.
  EXPECT_EQ(r.out,
            "==> " + clean.string() + " <==\n" + "A inspecionar o ficheiro: \"" + clean.string() +
                "\"\n\n\nFicheiro sem erros!\n\n" + "==> " + repaired.string() + " <==\n" +
                "A inspecionar o ficheiro: \"" + repaired.string() + "\"\n\n" +
                "1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n\n\n" +
                "Ficheiro SAFT (Backup): sucesso!\n" + "     (\"" + repaired.string() + "\" -> \"" +
                backup + "\")\n\n" + "Ficheiro SAFT: novo ficheiro guardado com sucesso!\n" +
                "     (" + repaired.string() + ")\n\n" + "==> " + failing.string() + " <==\n" +
                "Ficheiro SAFT inválido! (h4)\n\n" + "Resumo:\n" + "  " + clean.string() +
                ": sem erros, 0 correções\n" + "  " + repaired.string() +
                ": corrigido, 1 correção\n" + "  " + failing.string() +
                ": falhou, 0 correções: Ficheiro SAFT inválido! (h4)\n" +
                "Total: 3 ficheiros, 1 correção: 1 sem erros, 1 corrigido, 1 falhou, "
                "0 cancelados, 0 recusados\n");
  // Of the five files only the repaired one has changed, and its backup holds the bytes it had
  // before. The file in the subfolder has the same fault as b.XML and would have been repaired had
  // the run gone down into it.
  EXPECT_EQ(ReadBytes(clean), Cp1252("cli_clean.xml"));
  EXPECT_EQ(ReadBytes(repaired), Cp1252("cli_blank_unit.repaired.xml"));
  EXPECT_EQ(ReadBytes(backup), Cp1252("cli_blank_unit.xml"));
  EXPECT_EQ(ReadBytes(failing), Failing("cli_clean.xml"));
  EXPECT_EQ(ReadBytes(other), "not a document");
  EXPECT_EQ(ReadBytes(nested), Cp1252("cli_blank_unit.xml"));
  EXPECT_TRUE(Backups(docs() / "sub").empty());

  // Run again: nothing left to repair but the failing file.
  r = RunCliWith({"--yes", folder});
  EXPECT_EQ(r.exit, 2);
  // The repair of the first run is found clean now, so the exit status 2 comes from the failing
  // file alone.
  EXPECT_NE(r.out.find("  " + repaired.string() + ": sem erros, 0 correções\n"), std::string::npos);
  // Without the failing file, a repair makes it 1, and nothing to do 0.
  fs::remove(failing);
  // The earlier run repaired this file, so the fault is put back to give the dry run something to
  // find. A dry run counts what it would repair, hence the status 1.
  WriteBytes(repaired, Cp1252("cli_blank_unit.xml"));
  EXPECT_EQ(RunCliWith({"--yes", "--dry-run", folder}).exit, 1);
  // Naming the same file twice is not a failure: it is looked at once and the status stays 0.
  EXPECT_EQ(RunCliWith({"--yes", clean.string(), clean.string()}).exit, 0);
}

TEST_F(CliBatchTest, ReportMatchesThePanesAndTheWrittenFiles) {
  // The order matters: the encodings table, the test for the first three files, paths[3] for the
  // questions and files[5] for the sample all go by position. Add a new file after these, or
  // change the numbers too.
  std::vector<fs::path> paths = {
      Add("cp1252-crlf.xml", Cp1252("cli_blank_unit.xml")),
      Add("utf8-lf.xml", Utf8Lf("cli_blank_unit.xml")),
      Add("utf16.xml", Utf16("cli_blank_unit.xml")),
      Add("questions-utf16.xml", Utf16("cli_questions.xml")),
      Add("failing.xml", Failing("cli_blank_unit.xml")),
  };
  const std::optional<std::string> sample =
      Sample("antonioalmeida-saftapi-primavera-demo2018-utf8-crlf.xml");
  if (sample) paths.push_back(Add("sample.xml", *sample));
  const fs::path missing = docs() / "missing.xml";
  // Pushed after the sample so that the sample, when there is one, stays at index 5. The missing
  // file is then last, at index 5 or 6.
  paths.push_back(missing);
  std::vector<std::string> originals;
  // The tax codes are answered in advance, as there is no terminal to ask at. The company's number
  // is left without an answer on purpose, which cancels the questions file.
  std::vector<std::string> args = {
      "--yes",      "--report",  (scratch_.path() / "report.json").string(),
      "--tax-code", "23,00=NOR", "--tax-code",
      "0=ISE"};
  for (const fs::path& path : paths) {
    args.push_back(path.string());
    // The missing file has no bytes to remember, so an empty string holds its place and keeps
    // `originals` in step with `paths`.
    originals.push_back(fs::exists(path) ? ReadBytes(path) : std::string());
  }

  CliRun r = RunCliWith(args);
  EXPECT_EQ(r.exit, 2) << r.err;
  // The company question of the questions file went unanswered: no --nif, no terminal.
  const std::string questions_path = paths[3].string();
  EXPECT_EQ(r.err, "verifax-cli: " + questions_path +
                       ": falta --nif: o número de contribuinte do ficheiro, '123456780', não é "
                       "válido (o dígito de controlo não confere)\n");
  const std::string text = ReadBytes(scratch_.path() / "report.json");
  const Json report = Json::parse(text);
  // Laid out byte for byte as the JSON library lays out its values, keys in the order
  // written (the report is written as it goes, never held as a tree).
  EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2, ' ', false,
                                                           Json::error_handler_t::replace) +
                      "\n");
  EXPECT_EQ(report["program"], "verifax-cli");
  EXPECT_TRUE(
      std::regex_match(report["version"].get<std::string>(), std::regex("[0-9]+(\\.[0-9]+)*")));
  EXPECT_EQ(report["report_version"], 1);
  EXPECT_EQ(report["exit_status"], 2);
  EXPECT_EQ(report["problems"], Json::array());
  ASSERT_EQ(report["files"].size(), paths.size());

  // One entry for each of the five files that are there in every run. The loop looks no further
  // than index 4, since what comes at index 5 depends on whether the sample was found.
  const char* encodings[] = {"windows-1252", "utf-8", "utf-16le", "utf-16le", "windows-1252"};
  int total_repairs = 0;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const Json& file = report["files"][k];
    const std::string path = paths[k].string();
    SCOPED_TRACE(path);
    EXPECT_EQ(file["path"], path);
    EXPECT_EQ(file["dry_run"], false);
    const std::string outcome = file["outcome"];
    const std::string section = Section(r.out, path);
    if (k < 5) {
      EXPECT_EQ(file["encoding"], encodings[k]);
    }
    total_repairs += file["repair_count"].get<int>();

    // None of the files in this test is clean, so one that was not repaired has a failure with a
    // message. Such a file must be as it was, with no backup, nothing written and no repairs.
    if (outcome != "repaired") {
      EXPECT_EQ(file["backup"], nullptr);
      EXPECT_EQ(file["written"], nullptr);
      EXPECT_EQ(file["repairs"], Json::array());
      EXPECT_EQ(ReadBytes(paths[k]), originals[k]);
      const Json& failure = file["failure"];
      const std::string message = failure["message"];
      EXPECT_EQ(section, message + "\n\n");  // under its path, as the pane would be
      EXPECT_EQ(failure["explanation"], std::string(ExplainFailure(message)));
      if (path.find("questions") == std::string::npos) {
        EXPECT_EQ(file["unanswered"], Json::array());
      }
      if (paths[k] == missing) {
        EXPECT_EQ(outcome, "failed");
        EXPECT_EQ(failure["code"], nullptr);
        EXPECT_EQ(message, "Ficheiro SAF-T não existe!");
        EXPECT_EQ(file["encoding"], nullptr);
      } else if (path.find("questions") != std::string::npos) {
        EXPECT_EQ(outcome, "cancelled");
        EXPECT_EQ(failure["code"], nullptr);
        EXPECT_EQ(message,
                  "Não foi atualizada qualquer informação!\nO ficheiro SAFT continua inválido.");
        // The raw string needs the delimiter "json" because its text holds a closing parenthesis
        // followed by a quote, which would end a plain R"(...)" too soon.
        EXPECT_EQ(file["unanswered"],
                  Json::parse(R"json([{"question": "company", "element": "TaxRegistrationNumber",
                    "option": "--nif", "value": "123456780", "given": null,
                    "percentage": null, "description": null,
                    "text": "falta --nif: o número de contribuinte do ficheiro, '123456780', não é válido (o dígito de controlo não confere)"}])json"));
        continue;
      } else {
        EXPECT_EQ(outcome, "failed");
        EXPECT_EQ(failure["code"], "h4");
        EXPECT_EQ(message, "Ficheiro SAFT inválido! (h4)");
      }
      continue;
    }

    EXPECT_EQ(file["failure"], nullptr);
    EXPECT_EQ(file["unanswered"], Json::array());
    EXPECT_EQ(file["written"], path);
    const std::string backup = file["backup"];
    // The report gives the backup's full path, so ".*" stands for everything before the time
    // stamp.
    EXPECT_TRUE(std::regex_match(backup, std::regex(".*" + kBackupName))) << backup;
    EXPECT_EQ(ReadBytes(backup), originals[k]);
    EXPECT_NE(section.find("     (\"" + path + "\" -> \"" + backup + "\")\n"), std::string::npos);

    // Each repair is its pane line, field by field, and stands where it says.
    const std::string written = ReadBytes(paths[k]);
    const std::vector<std::string> lines = TextLines(written);
    const std::vector<std::string> pane = RepairLines(section);
    const Json& repairs = file["repairs"];
    // An ASSERT, because the loop below uses the same index for the repairs and for the pane's
    // lines.
    ASSERT_EQ(repairs.size(), pane.size());
    EXPECT_EQ(file["repair_count"], pane.size());
    for (std::size_t n = 0; n < repairs.size(); ++n) {
      const Json& repair = repairs[n];
      SCOPED_TRACE(pane[n]);
      EXPECT_EQ(repair["number"], n + 1);
      EXPECT_EQ(repair["text"], pane[n]);
      const std::string where = repair["where"], old_value = repair["old"],
                        new_value = repair["new"];
      // rfind with position 0 can match only at the very start, so a result of 0 means that the
      // pane's line begins with this text. The next check covers the line's end, and the
      // comparison with "text" above the whole of it.
      EXPECT_EQ(pane[n].rfind(std::to_string(n + 1) + "> " + where + " (", 0), 0u);
      EXPECT_TRUE(pane[n].ends_with("\"" + old_value + "\" -> \"" + new_value + "\""));
      // The reported line is held against one found without its help, by searching the written
      // file for the repair's place. The two ASSERTs come first because the line is then used as
      // an index.
      const std::int64_t line = repair["line"];
      ASSERT_GE(line, 1);
      ASSERT_LE(line, std::int64_t(lines.size()));
      EXPECT_EQ(line, LineOfRepair(lines, repair));
      EXPECT_NE(lines[std::size_t(line - 1)].find(Element(repair["element"], new_value)),
                std::string::npos)
          << lines[std::size_t(line - 1)];
    }
    if (k < 3) {  // the blank unit of measure, in three encodings
      ASSERT_EQ(repairs.size(), 1u);
      EXPECT_EQ(repairs[0]["pass"], "invoice");
      EXPECT_EQ(repairs[0]["element"], "UnitOfMeasure");
      EXPECT_EQ(repairs[0]["where"], "Doc. #FT A/1  Linha #2");
      // The place's line is the string "2", as in the document, not a number. The extra
      // parentheses keep the commas inside the braces from being read as separate macro arguments.
      EXPECT_EQ(repairs[0]["place"], (Json{{"document", "FT A/1"}, {"line", "2"}}));
      EXPECT_EQ(repairs[0]["old"], "");
      EXPECT_EQ(repairs[0]["new"], "Un");
      // The same line in all three copies: neither the encoding nor the kind of line break changes
      // how lines are counted.
      EXPECT_EQ(repairs[0]["line"], 81);
    }
  }
  EXPECT_EQ(report["totals"]["files"], paths.size());
  EXPECT_EQ(report["totals"]["repairs"], total_repairs);
  // The file with the refused certificate and the missing one failed, and the questions file was
  // cancelled. The three copies of the blank unit were repaired, and the sample makes it four.
  EXPECT_EQ(report["totals"]["failed"], 2);
  EXPECT_EQ(report["totals"]["cancelled"], 1);
  EXPECT_EQ(report["totals"]["repaired"], sample ? 4 : 3);
  if (sample) {
    const Json& repairs = report["files"][5]["repairs"];
    // Checked as an ASSERT because index 7 is read below.
    ASSERT_EQ(repairs.size(), 8u);
    EXPECT_EQ(repairs[0]["pass"], "customer");
    EXPECT_EQ(repairs[0]["place"], (Json{{"customer", "ES989922456_C"}}));
    EXPECT_EQ(repairs[7]["pass"], "tax_table");
    EXPECT_EQ(repairs[7]["where"], "Taxa #Isento");
    EXPECT_EQ(repairs[7]["place"], (Json{{"description", "Isento"}, {"percentage", "0.00"}}));
  }
}

// Repairs whose values change the line count before later ones, and the header's.
TEST_F(CliBatchTest, LinesFollowEarlierRepairs) {
  // The edits are made on the Windows-1252 bytes. The patterns and replacements are ASCII, so they
  // work the same whatever other characters the fixture holds.
  std::string text = Cp1252("cli_questions.xml");
  // A blank unit of measure over three lines before a blank one on its own line: the
  // second repair moves up by two lines.
  text = std::regex_replace(text, std::regex("<UnitOfMeasure>Un</UnitOfMeasure>"),
                            "<UnitOfMeasure>\r\n  \r\n</UnitOfMeasure>");
  text = std::regex_replace(text, std::regex("<UnitOfMeasure>Kg</UnitOfMeasure>"),
                            "<UnitOfMeasure></UnitOfMeasure>");
  // The company's country repaired, and its postal code given before its city.
  text = std::regex_replace(text, std::regex("<Country>PT</Country>\r\n    </CompanyAddress>"),
                            "<Country>es</Country>\r\n    </CompanyAddress>");
  text = std::regex_replace(
      text, std::regex("<City>Lisboa</City>\r\n      <PostalCode>1000-001</PostalCode>"),
      "<PostalCode>1000</PostalCode>\r\n      <City></City>");
  for (const std::string encoding : {"cp1252", "utf16"}) {
    SCOPED_TRACE(encoding);
    std::string bytes = text;
    if (encoding == "utf16") {
      std::string utf8;
      // UTF-16 is made from UTF-8, so the text takes that step first. The Windows-1252 run uses
      // the edited bytes directly.
      AppendCp1252AsUtf8(utf8, text);
      bytes = "\xFF\xFE";
      AppendWtf8AsUtf16(bytes, utf8, false);
    }
    fs::path path = Add(encoding + ".xml", bytes);
    fs::path report = scratch_.path() / (encoding + ".json");
    // "Łódź" does not fit Windows-1252: its "Ł" and "ź" go in as character references.
    CliRun r = RunCliWith({"-y", "--report", report.string(), "--nif=999999990", "--city=Łódź",
                           "--postal-code=4000-001", "--tax-code=23=NOR", path.string()});
    ASSERT_EQ(r.exit, 1) << r.err;
    const Json file = Json::parse(ReadBytes(report))["files"][0];
    const std::vector<std::string> lines = TextLines(ReadBytes(path));
    const std::vector<std::string> pane = RepairLines(r.out);
    // The checks after the loop read fixed positions up to index 6, so the count must be right
    // first.
    ASSERT_EQ(file["repairs"].size(), 7u);
    for (std::size_t n = 0; n < pane.size(); ++n) {
      const Json& repair = file["repairs"][n];
      SCOPED_TRACE(pane[n]);
      // A value with line breaks runs on over the pane's next lines.
      EXPECT_EQ(repair["text"].get<std::string>().rfind(pane[n], 0), 0u);
      const std::int64_t line = repair["line"];
      EXPECT_EQ(line, LineOfRepair(lines, repair));
      ASSERT_GE(line, 1);
      const std::string& at = lines[std::size_t(line - 1)];
      // A Windows-1252 file holds what it cannot hold of a value as character references
      // ("Łódź" as "&#321;ód&#378;").
      std::string value = repair["new"];
      // Brings the expected value into the form the file has. It is first written as Windows-1252,
      // where characters that do not fit become references, and then read back as UTF-8, because
      // `lines` is UTF-8. The "ó" fits in one byte and stays a letter. For the UTF-16 file the
      // value is compared as it is.
      if (encoding == "cp1252") {
        std::string cp1252;
        AppendUtf8AsXmlCharacters(cp1252, value, false);
        value.clear();
        AppendCp1252AsUtf8(value, cp1252);
        if (repair["element"] == "City") {
          EXPECT_EQ(value, "&#321;ód&#378;");
        }
      }
      EXPECT_NE(at.find(Element(repair["element"], value)), std::string::npos) << at;
    }
    EXPECT_EQ(file["repairs"][0]["element"], "Country");
    EXPECT_EQ(file["repairs"][1]["element"], "City");
    EXPECT_EQ(file["repairs"][2]["element"], "PostalCode");
    // Repairs are numbered in the order they are made, the city before the postal code, while the
    // file has the postal code first. A later repair may therefore stand on an earlier line.
    EXPECT_LT(file["repairs"][2]["line"], file["repairs"][1]["line"]);
    EXPECT_EQ(file["repairs"][5]["old"], "\n  \n");  // as the pane shows it: line breaks
    // The two elements are nine lines apart in the fixture and eleven after the edit above spread
    // the first over three lines. Repairing the first brings it back to one line, and so the
    // distance back to nine.
    EXPECT_EQ(file["repairs"][6]["line"].get<int>(), file["repairs"][5]["line"].get<int>() + 9);
  }
}

TEST_F(CliBatchTest, ReportOnStdoutAndThePaneOnStderr) {
  // Added in the other order from the one expected in the report, where a.xml comes first: the
  // folder's files are taken by name.
  fs::path repaired = Add("b.xml", Cp1252("cli_blank_unit.xml"));
  fs::path clean = Add("a.xml", Cp1252("cli_clean.xml"));
  // The report waits in a scratch file in the folder for temporary files (TMPDIR here)
  // and is copied to stdout whole at the end; no scratch file is left.
  const fs::path temporary = scratch_.path() / "tmp";
  fs::create_directories(temporary);
  // Runs the real program, as its own stdout and stderr are what is tested. The cd lets "docs" be
  // given as a relative path, which the report and the pane then show as "docs/a.xml". With exec
  // the program takes the shell's place, so the status is its own.
  std::string command = "cd " + ShellQuote(scratch_.path().string()) +
                        " && TMPDIR=" + ShellQuote(temporary.string()) + " exec " +
                        ShellQuote(VERIFAX_CLI_EXE) + " --yes --dry-run --report - docs";
  testing::Outcome r = testing::RunShell(command, scratch_.path() / "capture");
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(fs::is_empty(temporary));
  // The same bytes as the report file of the same run.
  testing::Outcome to_file = testing::RunShell("cd " + ShellQuote(scratch_.path().string()) +
                                                   " && exec " + ShellQuote(VERIFAX_CLI_EXE) +
                                                   " --yes --dry-run --report report.json docs",
                                               scratch_.path() / "capture-file");
  EXPECT_EQ(to_file.exit, 1);
  EXPECT_EQ(r.out, ReadBytes(scratch_.path() / "report.json"));
  // With the report in a file the pane is on stdout; with "--report -" the same text is on stderr.
  // Nothing else differs between the two runs.
  EXPECT_EQ(to_file.out, r.err);
  const Json report = Json::parse(r.out);  // stdout holds the report alone
  EXPECT_EQ(r.out, nlohmann::ordered_json::parse(r.out).dump(2, ' ', false,
                                                             Json::error_handler_t::replace) +
                       "\n");
  ASSERT_EQ(report["files"].size(), 2u);
  EXPECT_EQ(report["files"][0]["path"], "docs/a.xml");
  EXPECT_EQ(report["files"][0]["outcome"], "clean");
  EXPECT_EQ(report["files"][1]["path"], "docs/b.xml");
  EXPECT_EQ(report["files"][1]["outcome"], "repaired");
  EXPECT_EQ(report["files"][1]["dry_run"], true);
  EXPECT_EQ(report["files"][1]["backup"], nullptr);
  EXPECT_EQ(report["files"][1]["written"], nullptr);
  EXPECT_EQ(report["files"][1]["repairs"][0]["line"], 81);  // where a write would put it
  EXPECT_EQ(r.err,
            "==> docs/a.xml <==\n"
            "A inspecionar o ficheiro: \"docs/a.xml\"\n\n\nFicheiro sem erros!\n\n"
            "==> docs/b.xml <==\n"
            "A inspecionar o ficheiro: \"docs/b.xml\"\n\n"
            "1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n\n"
            "Simulação: o ficheiro não foi alterado.\n\n"
            "Resumo:\n"
            "  docs/a.xml: sem erros, 0 correções\n"
            "  docs/b.xml: corrigido (simulação), 1 correção\n"
            "Total: 2 ficheiros, 1 correção: 1 sem erros, 1 corrigido, 0 falharam, "
            "0 cancelados, 0 recusados\n");
  // Both runs were dry, so the file still has the fault that the report lists as repaired.
  EXPECT_EQ(ReadBytes(repaired), Cp1252("cli_blank_unit.xml"));
  EXPECT_EQ(ReadBytes(clean), Cp1252("cli_clean.xml"));
}

// A run stopped part way (SIGTERM, as Ctrl+C's SIGINT) leaves nothing on stdout and no
// scratch file: the second file is a FIFO, so the run waits there until it is stopped.
TEST_F(CliBatchTest, InterruptedReportOnStdoutLeavesNothing) {
  const fs::path first = Add("a.xml", Cp1252("cli_blank_unit.xml"));
  const fs::path temporary = scratch_.path() / "tmp";
  fs::create_directories(temporary);
  // The program runs in the background while the script looks in its stderr for the second file's
  // heading, up to 300 times 0.1 seconds, so about 30 seconds. The scratch folder has to be listed
  // before the kill, since it is empty afterwards. Opening a FIFO for reading waits until
  // something opens it for writing, and nothing here does.
  const std::string script =
      "cd " + ShellQuote(scratch_.path().string()) +
      " && mkfifo docs/b.xml && { TMPDIR=" + ShellQuote(temporary.string()) + " " +
      ShellQuote(VERIFAX_CLI_EXE) +
      " --yes --dry-run --report - docs/a.xml docs/b.xml </dev/null >out 2>err & pid=$!; "
      "for i in $(seq 300); do grep -q '==> docs/b.xml' err && break; sleep 0.1; done; "
      "ls -A tmp >scratch-while; kill -TERM $pid; wait $pid; echo $? >status; }";
  // The status is that of the script's last echo, so 0 says that the script got to its end, not
  // how the program ended. That is in the file "status".
  ASSERT_EQ(std::system(script.c_str()), 0);
  // The report's scratch files were there while the run went on, and went with it.
  EXPECT_NE(ReadBytes(scratch_.path() / "scratch-while"), "");
  // A shell reports a process ended by a signal as 128 plus the signal's number, and SIGTERM is
  // 15: 128 + 15 = 143.
  EXPECT_EQ(ReadBytes(scratch_.path() / "status"), "143\n");  // ended by SIGTERM
  EXPECT_EQ(ReadBytes(scratch_.path() / "out"), "");
  EXPECT_TRUE(fs::is_empty(temporary));
  // Shows that the run had reached the FIFO when it was stopped. Had the script's wait run out
  // before that, this check would fail.
  EXPECT_NE(ReadBytes(scratch_.path() / "err").find("==> docs/b.xml <=="), std::string::npos);
  EXPECT_EQ(ReadBytes(first), Cp1252("cli_blank_unit.xml"));
}

// A single file with a report: stdout, stderr and the exit status as without one.
TEST_F(CliBatchTest, OneFileRunsAsBeforeWithAReport) {
  struct Case {
    std::string fixture;
    std::vector<std::string> options;
  } cases[] = {{"cli_blank_unit.xml", {"-yn"}},
               {"cli_clean.xml", {"-y"}},
               {"cli_questions.xml", {"-y", "--nif=1"}},
               {"cli_questions.xml", {"-y", "--nif=999999990", "--tax-code=23=NOR"}}};
  for (const Case& c : cases) {
    // The last option is part of the trace because two of the cases use the same fixture.
    SCOPED_TRACE(c.fixture + " " + c.options.back());
    fs::path path = Add("one.xml", Cp1252(c.fixture));
    std::vector<std::string> args = c.options;
    args.push_back(path.string());
    CliRun plain = RunCliWith(args);
    // Undoes the first run, both its backup and its changes to the file, so that the second starts
    // from the same state and the two outputs can be compared.
    for (const std::string& name : Backups(docs())) fs::remove(docs() / name);
    WriteBytes(path, Cp1252(c.fixture));
    args.push_back("--report=" + (scratch_.path() / "one.json").string());
    CliRun reported = RunCliWith(args);
    EXPECT_EQ(reported.exit, plain.exit);
    EXPECT_EQ(reported.err, plain.err);
    // The backup's time stamp may differ by a second.
    std::regex stamp(R"(_\d{8}_\d{6}\.bak)");
    EXPECT_EQ(std::regex_replace(reported.out, stamp, "_STAMP.bak"),
              std::regex_replace(plain.out, stamp, "_STAMP.bak"));
    const Json report = Json::parse(ReadBytes(scratch_.path() / "one.json"));
    ASSERT_EQ(report["files"].size(), 1u);
    EXPECT_EQ(report["exit_status"], plain.exit);
    // Leaves no backup behind for the next case, which uses the same file name.
    for (const std::string& name : Backups(docs())) fs::remove(docs() / name);
  }
}

TEST_F(CliBatchTest, TaxAnswerCarriesOverToTheNextFile) {
  // Only the tax code is asked: the company's tax number is made valid.
  const std::string questions =
      std::regex_replace(Cp1252("cli_questions.xml"), std::regex("123456780"), "999999990");
  fs::path first = Add("1.xml", questions);
  fs::path second = Add("2.xml", questions);
  // Stdin holds a single answer, so the second file can be repaired only if the first one's answer
  // is used again. It is typed in lower case and goes into the file as "NOR".
  CliRun r = RunCliWith({"--yes", docs().string()}, "nor\n", true);
  EXPECT_EQ(r.exit, 1) << r.err;
  const std::string line = "1> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"\n";
  EXPECT_NE(Section(r.out, first.string()).find(line), std::string::npos) << r.out;
  EXPECT_NE(Section(r.out, second.string()).find(line), std::string::npos) << r.out;
  // Asked once, for the first file.
  std::size_t asked = r.err.find("Informação Taxa");
  EXPECT_NE(asked, std::string::npos);
  EXPECT_EQ(r.err.find("Informação Taxa", asked + 1), std::string::npos) << r.err;
  // Built from the whole input, so the comparison also shows that nothing but the tax code changed
  // in either file.
  const std::string expected =
      std::regex_replace(questions, std::regex("<TaxCode>N<"), "<TaxCode>NOR<");
  EXPECT_EQ(ReadBytes(first), expected);
  EXPECT_EQ(ReadBytes(second), expected);
}

TEST_F(CliBatchTest, UnansweredQuestionsCancelThatFileOnly) {
  fs::path questions = Add("1.xml", Cp1252("cli_questions.xml"));
  fs::path repaired = Add("2.xml", Cp1252("cli_blank_unit.xml"));
  // Stdin counts as a terminal here, yet --no-input keeps the company question from being asked.
  // The first file is cancelled for that, and the run goes on to the second.
  CliRun r = RunCliWith({"--yes", "--no-input", docs().string()}, "", true);
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "verifax-cli: " + questions.string() +
                       ": falta --nif: o número de contribuinte do ficheiro, '123456780', não é "
                       "válido (o dígito de controlo não confere)\n");
  EXPECT_EQ(Section(r.out, questions.string()),
            "Não foi atualizada qualquer informação!\nO ficheiro SAFT continua inválido.\n\n");
  EXPECT_NE(r.out.find("  " + questions.string() + ": cancelado, 0 correções\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  " + repaired.string() + ": corrigido, 1 correção\n"), std::string::npos);
  EXPECT_NE(r.out.find(", 1 cancelado, 0 recusados\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(questions), Cp1252("cli_questions.xml"));
  EXPECT_EQ(ReadBytes(repaired), Cp1252("cli_blank_unit.repaired.xml"));

  // Declined, file by file: "n" to the first, end of input to the second.
  WriteBytes(repaired, Cp1252("cli_blank_unit.xml"));
  for (const std::string& name : Backups(docs())) fs::remove(docs() / name);
  // No --yes this time, so each file waits for a confirmation. The file with open questions ends
  // up declined and not cancelled, which shows that the confirmation comes before the questions.
  // Declining is not an error, so the status is 0.
  r = RunCliWith({docs().string()}, "n\n");
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("  " + repaired.string() + ": recusado, 0 correções\n"), std::string::npos);
  EXPECT_NE(r.out.find(": 0 sem erros, 0 corrigidos, 0 falharam, 0 cancelados, 2 recusados\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadBytes(repaired), Cp1252("cli_blank_unit.xml"));
}

// An empty file and a file without its header's end fail alike (h0); the report explains
// each as what it is.
TEST_F(CliBatchTest, EmptyFileIsExplainedAsEmpty) {
  // The names set the order of the report's entries: indexes 0 and 1 are the files without
  // content, index 2 the one cut short. A byte order mark with nothing but blanks and line breaks
  // after it counts as empty too.
  fs::path empty = Add("a-empty.xml", "");
  fs::path blank = Add("b-blank.xml", "\xEF\xBB\xBF\r\n  \r\n");
  fs::path cut = Add("c-cut.xml", Cp1252("cli_clean.xml").substr(0, 300));
  const fs::path report = scratch_.path() / "r.json";
  CliRun r = RunCliWith({"-y", "--report", report.string(), docs().string()});
  EXPECT_EQ(r.exit, 2);
  const Json json = Json::parse(ReadBytes(report));
  ASSERT_EQ(json["files"].size(), 3u);
  const std::string h0 = "Ficheiro SAFT inválido! (h0)";
  for (std::size_t k = 0; k < 3; ++k) {
    const Json& failure = json["files"][k]["failure"];
    SCOPED_TRACE(json["files"][k]["path"].get<std::string>());
    EXPECT_EQ(failure["code"], "h0");
    EXPECT_EQ(failure["message"], h0);
    EXPECT_EQ(failure["explanation"],
              std::string(k < 2 ? EmptyFileHelp().explanation : ExplainFailure(h0)));
  }
  EXPECT_NE(json["files"][0]["failure"]["explanation"].get<std::string>().find("vazio"),
            std::string::npos);
  // The message itself is the same for all three.
  EXPECT_EQ(Section(r.out, empty.string()), h0 + "\n\n");
  EXPECT_EQ(Section(r.out, blank.string()), h0 + "\n\n");
  EXPECT_EQ(Section(r.out, cut.string()), h0 + "\n\n");
}

// A cancelled file says what it was waiting for, on stderr and in the report, and the
// option it names answers it.
TEST_F(CliBatchTest, CancelledFileNamesTheUnansweredQuestion) {
  std::string bytes =
      std::regex_replace(Cp1252("cli_questions.xml"), std::regex("123456780"), "999999990");
  // The code is one that is not accepted, so it has to be asked for. The rate gets two decimals,
  // which the messages then repeat as the file has them.
  const std::string tax_only =
      std::regex_replace(std::regex_replace(bytes, std::regex("<TaxCode>N<"), "<TaxCode>XYZ<"),
                         std::regex("<TaxPercentage>23<"), "<TaxPercentage>23.00<");
  // The company's postal code malformed, its city right.
  const std::string address = std::regex_replace(
      std::regex_replace(tax_only, std::regex("<PostalCode>1000-001</PostalCode>"),
                         "<PostalCode>1000</PostalCode>", std::regex_constants::format_first_only),
      std::regex("<TaxCode>XYZ<"), "<TaxCode>NOR<");
  const std::string missing_code =
      "falta --tax-code: o código 'XYZ' da taxa '23.00' (Taxa Normal) não é aceite: indique "
      "--tax-code 23.00=CÓDIGO";
  // What the report should say of the question, without its "text". The loop adds that from the
  // case, so the same words are checked on stderr and in the report.
  const Json tax_question = {{"question", "tax_code"},
                             {"element", "TaxCode"},
                             {"option", "--tax-code"},
                             {"value", "XYZ"},
                             {"given", nullptr},
                             {"percentage", "23.00"},
                             {"description", "Taxa Normal"}};
  const Json city_question = {{"question", "company"}, {"element", "City"}, {"option", "--city"},
                              {"value", "Lisboa"},     {"given", nullptr},  {"percentage", nullptr},
                              {"description", nullptr}};
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    std::string terminal;  // stdin is a terminal when not empty
    std::string text;      // the note, after "verifax-cli: "
    Json question;         // the report's entry but its text
  } cases[] = {
      {"--no-input", tax_only, {"--no-input"}, "", missing_code, tax_question},
      {"another rate answered",
       tax_only,
       {"--tax-code=6=RED"},
       "",
       "nenhuma --tax-code é para a taxa '23.00' (Taxa Normal): indique --tax-code 23.00=CÓDIGO",
       tax_question},
      {"cancelled on the terminal", tax_only, {}, "\n", missing_code, tax_question},
      // The postal code answered, the city (right in the file) not.
      {"company cancelled on the terminal",
       address,
       {},
       "1000-001\n\n",
       "falta --city: a cidade do ficheiro, 'Lisboa', ficou sem resposta",
       city_question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Add("q.xml", c.bytes);
    const fs::path report = scratch_.path() / "r.json";
    std::vector<std::string> args = {"-y", "--report", report.string(), file.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliRun r = RunCliWith(args, c.terminal, !c.terminal.empty());
    EXPECT_EQ(r.exit, 2);
    // A run of one file puts the cancellation on stderr and nothing on stdout. In a run of many
    // files the same message is on stdout, under the file's heading.
    EXPECT_EQ(r.out, "");
    // Only the end of stderr is compared, because in the cases with a terminal the questions
    // themselves were printed there before it.
    EXPECT_TRUE(r.err.ends_with("verifax-cli: " + c.text +
                                "\nNão foi atualizada qualquer informação!\n"
                                "O ficheiro SAFT continua inválido.\n"))
        << r.err;
    const Json json = Json::parse(ReadBytes(report));
    EXPECT_EQ(json["report_version"], 1);
    const Json& entry = json["files"][0];
    EXPECT_EQ(entry["outcome"], "cancelled");
    EXPECT_EQ(entry["failure"]["code"], nullptr);
    Json question = c.question;
    question["text"] = c.text;
    EXPECT_EQ(entry["unanswered"], Json::array({question}));
    EXPECT_EQ(ReadBytes(file), c.bytes);
  }
  // The option named answers the question.
  fs::path file = Add("q.xml", tax_only);
  // Gives the answer in the form the note asks for, with the rate written as in the file. The same
  // file under --no-input is now repaired and not cancelled.
  CliRun r = RunCliWith({"-y", "--no-input", "--tax-code", "23.00=NOR", file.string()});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.out.find("1> Taxa \"Taxa Normal (23.00)\" (código): \"XYZ\" -> \"NOR\"\n"),
            std::string::npos)
      << r.out;
}

// --no-input never asks, so without --yes the confirmation has no answer: bad usage,
// found before any file or report is touched, whatever stdin is.
TEST_F(CliBatchTest, NoInputWithoutYesTouchesNothing) {
  fs::path file = Add("1.xml", Cp1252("cli_blank_unit.xml"));
  const fs::path report = scratch_.path() / "r.json";
  const std::string usage =
      "verifax-cli: --no-input não deixa perguntar nada: a confirmação tem de vir de --yes\n"
      "Use 'verifax-cli --help' para ver as opções.\n";
  // Stdin offers "s", an answer to the confirmation, both as a terminal and as piped input. It
  // must make no difference: the usage error comes first.
  for (bool terminal : {false, true}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-input", file.string()},
          std::vector<std::string>{"--dry-run", "--no-input", "--report", report.string(),
                                   docs().string()}}) {
      SCOPED_TRACE(::testing::PrintToString(args) + (terminal ? " terminal" : ""));
      CliRun r = RunCliWith(args, "s\n", terminal);
      // 64 is the usual status for wrong usage (EX_USAGE in sysexits.h), apart from the 0, 1 and 2
      // that tell how the files went.
      EXPECT_EQ(r.exit, 64);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, usage);
    }
  }
  EXPECT_EQ(ReadBytes(file), Cp1252("cli_blank_unit.xml"));
  EXPECT_TRUE(Backups(docs()).empty());
  EXPECT_FALSE(fs::exists(report));
  // With --yes it runs.
  EXPECT_EQ(RunCliWith({"--no-input", "-y", file.string()}).exit, 1);
}

TEST_F(CliBatchTest, CompanyAnswersWithManyFilesTouchNothing) {
  fs::path file = Add("1.xml", Cp1252("cli_questions.xml"));
  fs::path other = Add("2.xml", Cp1252("cli_blank_unit.xml"));
  const std::string usage =
      "verifax-cli: --nif responde pelos dados de uma só empresa: não se usa com mais de um "
      "FICHEIRO nem com uma PASTA\nUse 'verifax-cli --help' para ver as opções.\n";
  // A folder is refused as such, and so are two files named one by one. Both are found from the
  // arguments, before the files that could have been repaired are touched.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-y", "--nif=999999990", docs().string()},
        std::vector<std::string>{"-y", "--nif=999999990", file.string(), other.string()}}) {
    CliRun r = RunCliWith(args);
    EXPECT_EQ(r.exit, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
  }
  EXPECT_EQ(ReadBytes(file), Cp1252("cli_questions.xml"));
  EXPECT_EQ(ReadBytes(other), Cp1252("cli_blank_unit.xml"));
  EXPECT_TRUE(Backups(docs()).empty());
}

TEST_F(CliBatchTest, BadArgumentsAreToldAndTheRestIsDone) {
  fs::path file = Add("b.xml", Cp1252("cli_blank_unit.xml"));
  fs::create_directories(scratch_.path() / "empty");
  Add("readme.txt", "x", "empty");
  const std::string empty = (scratch_.path() / "empty").string();
  const std::string missing = (docs() / "missing.xml").string();
  // The same file under another spelling, "docs/./b.xml". It must be known as a repeat although
  // the two strings differ.
  const std::string again = (docs() / "." / "b.xml").string();
  const fs::path report = scratch_.path() / "r.json";
  // b.xml is reached three times: by its path, by the other spelling and through its folder. The
  // first one counts and the other two get a note each, in the order of the arguments.
  CliRun r = RunCliWith(
      {"-y", "--report", report.string(), missing, empty, file.string(), again, docs().string()});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "verifax-cli: a pasta '" + empty + "' não tem ficheiros .xml\n" +
                       "verifax-cli: '" + again + "' já foi indicado: é inspecionado uma só vez\n" +
                       "verifax-cli: '" + file.string() +
                       "' já foi indicado: é inspecionado uma só vez\n");
  EXPECT_EQ(ReadBytes(file), Cp1252("cli_blank_unit.repaired.xml"));
  // One backup, so the file was repaired once in spite of being named three times.
  EXPECT_EQ(Backups(docs()).size(), 1u);
  EXPECT_NE(r.out.find("  " + missing + ": falhou, 0 correções: Ficheiro SAF-T não existe!\n"),
            std::string::npos);
  // The total is of the files looked at, the missing one and b.xml. The folder without .xml files
  // is told above it and adds nothing to the count.
  EXPECT_NE(r.out.find("  a pasta '" + empty + "' não tem ficheiros .xml\nTotal: 2 ficheiros"),
            std::string::npos)
      << r.out;
  const Json json = Json::parse(ReadBytes(report));
  EXPECT_EQ(json["files"].size(), 2u);
  // The empty folder is a problem in the report; the repeated arguments are noted on stderr alone.
  EXPECT_EQ(json["problems"], Json::array({"a pasta '" + empty + "' não tem ficheiros .xml"}));

  // A report that cannot be written is known before any file is touched.
  WriteBytes(file, Cp1252("cli_blank_unit.xml"));
  // Two reports that cannot be written: one in a folder that does not exist, the other with the
  // path of an existing folder.
  for (const std::string& bad : {(scratch_.path() / "no" / "r.json").string(), empty}) {
    r = RunCliWith({"-y", "--report", bad, file.string()});
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    // Compared up to the colon only. What follows is the reason, which is not the same for the two
    // paths.
    EXPECT_EQ(r.err.rfind("verifax-cli: não é possível escrever o relatório '" + bad + "': ", 0),
              0u)
        << r.err;
    EXPECT_EQ(ReadBytes(file), Cp1252("cli_blank_unit.xml"));
  }
  // No temporary file is left beside a report once it is written.
  std::vector<std::string> beside;
  // Looks in the folder where the reports were written, so a leftover from the run that worked or
  // from the two that were refused would show.
  for (const auto& entry : fs::directory_iterator(scratch_.path()))
    beside.push_back(entry.path().filename().string());
  for (const std::string& name : beside) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

}  // namespace
}  // namespace verifax

#endif  // !_WIN32
