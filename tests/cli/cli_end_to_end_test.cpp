// Runs the built verifax-cli on small documents in scratch folders.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli_test_util.h"
#include "inspection/text_codec.h"

namespace verifax {
namespace {

using testing::Fixture;
using testing::Outcome;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::ShellQuote;
namespace fs = std::filesystem;

const std::regex kBackupName(R"(saft_\d{8}_\d{6}\.bak_xml)");

class CliEndToEndTest : public ::testing::Test {
 protected:
  // The document's folder and the document in it, copied from `fixture`.
  fs::path folder() const { return scratch_.path() / "docs"; }
  fs::path AddDocument(const std::string& fixture) {
    return scratch_.CopyFixture(fixture, "saft.xml", "docs");
  }

  // Runs the program in `cwd` with no standard input. `unprivileged`: as the user nobody,
  // from a copy of the program that nobody can reach.
  Outcome Run(const fs::path& cwd, const std::vector<std::string>& args,
              bool unprivileged = false) {
    std::string exe = VERIFAX_CLI_EXE;
    std::string command = "cd " + ShellQuote(cwd.string()) + " && exec ";
    if (unprivileged) {
      fs::path copy = scratch_.path() / "bin" / "verifax-cli";
      fs::create_directories(copy.parent_path());
      fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
      chmod(copy.c_str(), 0755);
      chmod(copy.parent_path().c_str(), 0755);
      exe = copy.string();
      command += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    command += ShellQuote(exe);
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    return testing::RunShell(command, scratch_.path() / "capture");
  }

  // Root may write anywhere, so the permission cases run as nobody there.
  bool NeedsUnprivilegedUser() const { return geteuid() == 0; }

  // The names in the document's folder besides saft.xml.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (entry.path().filename() != "saft.xml") names.push_back(entry.path().filename());
    }
    return names;
  }

  ScratchDir scratch_;
};

TEST_F(CliEndToEndTest, CleanFileIsLeftAlone) {
  fs::path doc = AddDocument("cli_clean.xml");
  auto written = fs::last_write_time(doc);
  Outcome r = Run(folder(), {"--yes", doc.string()});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "A inspecionar o ficheiro: \"" + doc.string() +
                       "\"\n"
                       "\n"
                       "\n"
                       "Ficheiro sem erros!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_clean.xml")));
  EXPECT_EQ(fs::last_write_time(doc), written);
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(CliEndToEndTest, RepairIsBackedUpAndSaved) {
  AddDocument("cli_blank_unit.xml");
  // A relative path, used as given in the log and for the backup's folder.
  Outcome r = Run(folder(), {"saft.xml", "-y"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> others = OtherFiles();
  ASSERT_EQ(others.size(), 1u);
  const std::string& backup = others[0];
  EXPECT_TRUE(std::regex_match(backup, kBackupName)) << backup;
  EXPECT_EQ(r.out,
            "A inspecionar o ficheiro: \"saft.xml\"\n"
            "\n"
            "1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n"
            "\n"
            "\n"
            "Ficheiro SAFT (Backup): sucesso!\n"
            "     (\"saft.xml\" -> \"" +
                backup +
                "\")\n"
                "\n"
                "Ficheiro SAFT: novo ficheiro guardado com sucesso!\n"
                "     (saft.xml)\n");
  EXPECT_EQ(ReadBytes(folder() / backup), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_EQ(ReadBytes(folder() / "saft.xml"), ReadBytes(Fixture("cli_blank_unit.repaired.xml")));
}

TEST_F(CliEndToEndTest, DryRunChangesNothing) {
  fs::path doc = AddDocument("cli_blank_unit.xml");
  Outcome r = Run(folder(), {"-yn", doc.string()});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.out, "A inspecionar o ficheiro: \"" + doc.string() +
                       "\"\n"
                       "\n"
                       "1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n"
                       "\n"
                       "Simulação: o ficheiro não foi alterado.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(CliEndToEndTest, FolderWithoutWriteRightGivesTheBackupMessage) {
  fs::path doc = AddDocument("cli_blank_unit.xml");
  // Readable and searchable by everybody, writable by nobody but root.
  ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
  Outcome r = Run(folder(), {"--yes", doc.string()}, NeedsUnprivilegedUser());
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.out, "");
  const std::string start =
      "Erro ao efetuar backup do ficheiro SAFT!\n"
      "Não é possível renomear o ficheiro.\n"
      "\"" +
      doc.string() + "\" -> \"" + (folder() / "saft_").string();
  ASSERT_EQ(r.err.substr(0, start.size()), start) << r.err;
  EXPECT_TRUE(
      std::regex_match(r.err.substr(start.size()), std::regex(R"(\d{8}_\d{6}\.bak_xml"\n)")))
      << r.err;
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(CliEndToEndTest, ReadOnlyDocumentGivesTheWriteErrorAfterTheBackup) {
  fs::path doc = AddDocument("cli_blank_unit.xml");
  bool unprivileged = NeedsUnprivilegedUser();
  // The unprivileged user must be able to put the backup beside the root-owned document.
  if (unprivileged) {
    ASSERT_EQ(chmod(folder().c_str(), 0777), 0);
  }
  ASSERT_EQ(chmod(doc.c_str(), 0444), 0);
  Outcome r = Run(folder(), {"--yes", doc.string()}, unprivileged);
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.out, "");
  const std::string start = "Cannot create file \"" + doc.string() + "\". ";
  EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
  EXPECT_TRUE(r.err.ends_with('\n')) << r.err;
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.xml")));
  std::vector<std::string> others = OtherFiles();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_TRUE(std::regex_match(others[0], kBackupName)) << others[0];
  EXPECT_EQ(ReadBytes(folder() / others[0]), ReadBytes(Fixture("cli_blank_unit.xml")));
  // Stderr's last line says where the original is.
  const std::string where =
      "verifax-cli: o ficheiro original está guardado na cópia de "
      "segurança '" +
      (folder() / others[0]).string() + "'\n";
  EXPECT_TRUE(r.err.ends_with(where)) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - where.size() - 1) << r.err;

  // With several files the message goes with the rest on stdout, and the backup is
  // named on stderr all the same; a relative path stays relative.
  fs::remove(folder() / others[0]);
  const fs::path clean = scratch_.CopyFixture("cli_clean.xml", "clean.xml", "docs");
  r = Run(folder(), {"--yes", "saft.xml", "clean.xml"}, unprivileged);
  EXPECT_EQ(r.exit, 2);
  others = OtherFiles();
  ASSERT_EQ(others.size(), 2u);  // the clean file and the backup
  const std::string backup = others[0] == "clean.xml" ? others[1] : others[0];
  EXPECT_TRUE(std::regex_match(backup, kBackupName)) << backup;
  EXPECT_EQ(r.err, "verifax-cli: o ficheiro original está guardado na cópia de segurança '" +
                       backup + "'\n");
  EXPECT_NE(r.out.find("==> saft.xml <==\nCannot create file \"saft.xml\". "), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_EQ(ReadBytes(clean), ReadBytes(Fixture("cli_clean.xml")));
}

// A copy of a real sample, its certificate number swapped for one this tool accepts and
// the first occurrence of each of `changes` made, so that the company's address is asked.
std::string SampleCopy(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& changes) {
  const fs::path path = fs::path(VERIFAX_SAMPLES) / name;
  EXPECT_TRUE(fs::exists(path)) << path;
  std::string bytes = std::regex_replace(
      ReadBytes(path), std::regex("<SoftwareCertificateNumber>[^<]*</SoftwareCertificateNumber>"),
      "<SoftwareCertificateNumber>3301/AT</SoftwareCertificateNumber>");
  for (const auto& [from, to] : changes) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
  }
  return bytes;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The answers given on the command line, in a file whose bytes are UTF-8: as the file
// declares it (the case the issue found writing 0xF3), and as one sample holds it under
// a declaration of Windows-1252. The pane, the report and the file read it alike.
TEST_F(CliEndToEndTest, AnswersGoIntoAUtf8FileAsItReads) {
  struct Case {
    const char* sample;
    std::vector<std::pair<std::string, std::string>> changes;
    const char* old_city;  // as the pane shows it
    const char* postal_code;
    std::string written_city;  // in the file
  };
  const Case cases[] = {
      {"antonioalmeida-saftapi-primavera-demo2018-utf8-crlf.xml",
       {{"<City>Porto</City>", "<City>Le\xC3\xA7" "a da Palmeira</City>"},
        {"<PostalCode>4345-123</PostalCode>", "<PostalCode>4345</PostalCode>"}},
       "Leça da Palmeira",
       "4345",
       "P\xC3\xB3voa de Varzim &amp; Filhos &lt;Lda&gt; \xE2\x80\x93 \xC5\x81\xC3\xB3" "d\xC5\xBA"},
      // Declared Windows-1252, holding UTF-8: read as UTF-8, its answers in ASCII.
      {"antonioalmeida-saftapi-primavera-saf-t-utf8-declared-cp1252.xml",
       {{"<PostalCode>3140-584</PostalCode>", "<PostalCode>3140</PostalCode>"}},
       "Póvoa de Santa Catarina",
       "3140",
       "P&#243;voa de Varzim &amp; Filhos &lt;Lda&gt; &#8211; &#321;&#243;d&#378;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string source = SampleCopy(c.sample, c.changes);
    fs::create_directories(folder());
    testing::WriteBytes(folder() / "saft.xml", source);
    const std::string city = "Póvoa de Varzim & Filhos <Lda> – Łódź";
    Outcome r = Run(folder(), {"--yes", "--no-input", "--city", city, "--postal-code", "4490-001",
                               "--report", "r.json", "saft.xml"});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string pane = "A inspecionar o ficheiro: \"saft.xml\"\n\n1> Empresa (Cidade): \"" +
                             std::string(c.old_city) + "\" -> \"" + city +
                             "\"\n2> Empresa (Cód. Postal): \"" + c.postal_code +
                             "\" -> \"4490-001\"\n";
    EXPECT_EQ(r.out.substr(0, pane.size()), pane);

    const std::string written = ReadBytes(folder() / "saft.xml");
    EXPECT_TRUE(IsValidUtf8(written));
    EXPECT_NE(written.find("<City>" + c.written_city + "</City>"), std::string::npos);
    EXPECT_NE(written.find("<PostalCode>4490-001</PostalCode>"), std::string::npos);
    // The rest of the header as it was, and every U+FFFD of the sample kept.
    const std::size_t header_end = source.find("</Header>");
    ASSERT_NE(header_end, std::string::npos);
    std::string header = source.substr(0, header_end);
    header = std::regex_replace(header, std::regex("<City>[^<]*</City>"),
                                "<City>" + c.written_city + "</City>",
                                std::regex_constants::format_first_only);
    header = std::regex_replace(header, std::regex("<PostalCode>[^<]*</PostalCode>"),
                                "<PostalCode>4490-001</PostalCode>",
                                std::regex_constants::format_first_only);
    header = std::regex_replace(header, std::regex("\r?\n"), "\r\n");  // written with CR LF
    EXPECT_EQ(written.substr(0, header.size()), header);
    EXPECT_EQ(Count(written, "\xEF\xBF\xBD"), Count(source, "\xEF\xBF\xBD"));

    std::vector<std::string> others = OtherFiles();
    others.erase(std::remove(others.begin(), others.end(), "r.json"), others.end());
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(ReadBytes(folder() / others[0]), source);  // the backup

    const auto report = nlohmann::json::parse(ReadBytes(folder() / "r.json"));
    const auto& file = report["files"][0];
    EXPECT_EQ(file["encoding"], "utf-8");
    EXPECT_EQ(file["repairs"][0]["old"], c.old_city);
    EXPECT_EQ(file["repairs"][0]["new"], city);
    fs::remove_all(folder());
  }
}

// An answer that cannot be taken as it stands is bad usage: nothing is read, backed up
// or written.
TEST_F(CliEndToEndTest, AnswersThatCannotBeTakenAreBadUsage) {
  const std::vector<std::string> cases[] = {
      {"--postal-code", "2750642"}, {"--postal-code", "2750 642"}, {"--postal-code=1000 001"},
      {"--city", "Lis\nboa"},       {"--nif", "999999990\r"},     {"--tax-code", "23\t=NOR"},
  };
  for (const auto& answer : cases) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    fs::path doc = AddDocument("cli_questions.xml");
    std::vector<std::string> args = {"--yes", "--no-input"};
    args.insert(args.end(), answer.begin(), answer.end());
    args.push_back(doc.string());
    Outcome r = Run(folder(), args);
    EXPECT_EQ(r.exit, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("verifax-cli: valor inválido para --")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // and the hint
    EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_questions.xml")));
    EXPECT_TRUE(OtherFiles().empty());
  }
}

}  // namespace
}  // namespace verifax

#endif  // !_WIN32
