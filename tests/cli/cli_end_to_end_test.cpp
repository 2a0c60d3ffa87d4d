// Runs the built verifax-cli on small documents in scratch folders.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "cli_test_util.h"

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

}  // namespace
}  // namespace verifax

#endif  // !_WIN32
