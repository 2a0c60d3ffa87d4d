// What only Windows shows: wide command lines and paths, the replace-file call, files held
// open by other programs, the read-only attribute, the settings file beside the program.
// Built for Windows only; the same cases run on its API under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_store.h"

namespace verifax {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path Fixture(const std::string& name) {
  return fs::path(VERIFAX_FIXTURES) / name;
}

std::string Utf8(const fs::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The system's own text for an error code, as a user reads it.
std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  while (length > 0 &&
         (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
    --length;
  std::string text = Utf8(fs::path(std::wstring(buffer, length)));
  LocalFree(buffer);
  return text;
}

// An argument quoted for CommandLineToArgvW.
std::wstring Quote(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

struct Outcome {
  DWORD exit = 0xFFFFFFFF;
  std::string out;  // read through a pipe
  std::string err;
};

// Runs verifax-cli.exe with a wide command line, no standard input, its output through
// a pipe and its errors to a file.
Outcome RunCli(const std::vector<std::wstring>& args, const fs::path& scratch) {
  std::wstring command = Quote(fs::path(VERIFAX_CLI_EXE).wstring());
  for (const auto& arg : args) command += L" " + Quote(arg);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr;
  EXPECT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  fs::path err_path = scratch / L"stderr.txt";
  HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out_write;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  Outcome outcome;
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err);
  CloseHandle(in);
  EXPECT_TRUE(started) << GetLastError();
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(out_read, buffer, sizeof buffer, &got, nullptr) && got > 0)
      outcome.out.append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &outcome.exit);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out_read);
  outcome.err = ReadBytes(err_path);
  return outcome;
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ =
        fs::temp_directory_path() / (L"verifax-windows-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(++counter_));
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(scratch_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(scratch_, ec);
  }

  // The document's folder: "Faturação\Março 2024" in the scratch folder.
  fs::path Folder() const { return scratch_ / L"Fatura\u00e7\u00e3o" / L"Mar\u00e7o 2024"; }

  fs::path AddDocument(const std::string& fixture) {
    fs::create_directories(Folder());
    fs::path doc = Folder() / L"saft.xml";
    fs::copy_file(Fixture(fixture), doc, fs::copy_options::overwrite_existing);
    return doc;
  }

  // The names in the document's folder besides saft.xml.
  std::vector<fs::path> OtherFiles() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(Folder()))
      if (entry.path().filename() != L"saft.xml") names.push_back(entry.path().filename());
    return names;
  }

  fs::path scratch_;
  static inline int counter_ = 0;
};

const std::regex kBackupName(R"(saft_\d{8}_\d{6}\.bak_xml)");

// The line on stderr that names the backup after a failed write.
std::string BackupNamed(const fs::path& backup) {
  return "verifax-cli: o ficheiro original está guardado na cópia de segurança '" + Utf8(backup) +
         "'\n";
}

TEST_F(WindowsTest, PortugueseFolderNamesReachTheFilesTheBackupAndThePane) {
  fs::path doc = AddDocument("cli_blank_unit.xml");
  Outcome r = RunCli({L"--yes", doc.wstring()}, scratch_);
  EXPECT_EQ(r.exit, 1u) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<fs::path> others = OtherFiles();
  ASSERT_EQ(others.size(), 1u);
  const std::string backup = Utf8(others[0]);
  EXPECT_TRUE(std::regex_match(backup, kBackupName)) << backup;
  const std::string path = Utf8(doc);
  ASSERT_NE(path.find("Fatura\xC3\xA7\xC3\xA3o\\Mar\xC3\xA7o 2024\\saft.xml"), std::string::npos);
  // The pane through a pipe: UTF-8, "\n" line ends, nothing translated on the way.
  EXPECT_EQ(r.out, "A inspecionar o ficheiro: \"" + path +
                       "\"\n"
                       "\n"
                       "1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n"
                       "\n"
                       "\n"
                       "Ficheiro SAFT (Backup): sucesso!\n"
                       "     (\"" +
                       path + "\" -> \"" + Utf8(Folder() / others[0]) +
                       "\")\n"
                       "\n"
                       "Ficheiro SAFT: novo ficheiro guardado com sucesso!\n"
                       "     (" +
                       path + ")\n");
  EXPECT_EQ(ReadBytes(Folder() / others[0]), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.repaired.xml")));
}

TEST_F(WindowsTest, DocumentIsReplacedWholeWhileAnotherHandleReadsIt) {
  fs::path doc = AddDocument("cli_blank_unit.xml");
  // A reader that lets others write and replace the file, as a viewer does.
  HANDLE reader =
      CreateFileW(doc.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  Outcome r = RunCli({L"-y", doc.wstring()}, scratch_);
  EXPECT_EQ(r.exit, 1u) << r.err;
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.repaired.xml")));
  // The reader still has the old file, whole.
  std::string seen(1 << 16, '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(reader, seen.data(), DWORD(seen.size()), &got, nullptr));
  seen.resize(got);
  CloseHandle(reader);
  EXPECT_EQ(seen, ReadBytes(Fixture("cli_blank_unit.xml")));
  // No temporary file stays behind: only the backup.
  EXPECT_EQ(OtherFiles().size(), 1u);
}

TEST_F(WindowsTest, DocumentHeldOpenByAnotherProgramIsLeftAsItWas) {
  struct {
    const char* what;
    DWORD share;  // what the other program lets others do
    const char* message_start;
    bool backup;  // whether the backup is made before the failure
  } cases[] = {
      // Opened for writing, others may read (a spreadsheet): read, backed up, not written.
      {"shares reading", FILE_SHARE_READ, "Cannot create file \"", true},
      // Opened without sharing at all: not even read.
      {"shares nothing", 0, "Cannot open file \"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path doc = AddDocument("cli_blank_unit.xml");
    HANDLE holder = CreateFileW(doc.c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Outcome r = RunCli({L"--yes", doc.wstring()}, scratch_);
    CloseHandle(holder);
    EXPECT_EQ(r.exit, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.xml")));
    std::vector<fs::path> others = OtherFiles();
    ASSERT_EQ(others.size(), c.backup ? 1u : 0u);
    // A backup made before the failure is named on stderr.
    EXPECT_EQ(r.err, c.message_start + Utf8(doc) + "\". " + SystemText(ERROR_SHARING_VIOLATION) +
                         "\n" + (c.backup ? BackupNamed(Folder() / others[0]) : ""));
    for (const fs::path& other : others) {
      EXPECT_TRUE(std::regex_match(Utf8(other), kBackupName)) << Utf8(other);
      EXPECT_EQ(ReadBytes(Folder() / other), ReadBytes(Fixture("cli_blank_unit.xml")));
      fs::remove(Folder() / other);
    }
  }
}

TEST_F(WindowsTest, ReadOnlyAttributeRefusesTheWriteAfterTheBackup) {
  fs::path doc = AddDocument("cli_blank_unit.xml");
  ASSERT_TRUE(SetFileAttributesW(doc.c_str(), FILE_ATTRIBUTE_READONLY));
  Outcome r = RunCli({L"--yes", doc.wstring()}, scratch_);
  EXPECT_EQ(r.exit, 2u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_TRUE(GetFileAttributesW(doc.c_str()) & FILE_ATTRIBUTE_READONLY);
  std::vector<fs::path> others = OtherFiles();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(ReadBytes(Folder() / others[0]), ReadBytes(Fixture("cli_blank_unit.xml")));
  EXPECT_EQ(r.err, "Cannot create file \"" + Utf8(doc) + "\". " + SystemText(ERROR_ACCESS_DENIED) +
                       "\n" + BackupNamed(Folder() / others[0]));
}

TEST_F(WindowsTest, SettingsFileBesideTheProgramInTheSystemCodePage) {
  const std::string folder = SettingsFolder();
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(DefaultIniName(), "windows_tests.ini");
  const fs::path ini = fs::path(std::u8string(folder.begin(), folder.end())) / L"windows_tests.ini";
  std::error_code ec;
  fs::remove(ini, ec);
  // A file name with Portuguese letters, as the main window stores it.
  const std::string name = "C:\\Fatura\xC3\xA7\xC3\xA3o\\Mar\xC3\xA7o 2024\\saft.xml";
  WriteSetting(kSettingString, "VERIFAX", "SAFTFILE", name, "");
  // Windows-1252 bytes: what an 8-bit Windows program of Western Europe reads back.
  EXPECT_EQ(ReadBytes(ini),
            "[VERIFAX]\r\nSAFTFILE=C:\\Fatura\xE7\xE3o\\Mar\xE7o 2024\\saft.xml\r\n\r\n");
  char ansi[256] = {};
  GetPrivateProfileStringA("VERIFAX", "SAFTFILE", "", ansi, sizeof ansi,
                           Utf8(ini).c_str());  // ASCII path: the scratch's own folder
  EXPECT_STREQ(ansi, "C:\\Fatura\xE7\xE3o\\Mar\xE7o 2024\\saft.xml");
  EXPECT_EQ(std::get<std::string>(ReadSetting(kSettingString, "VERIFAX", "SAFTFILE", "", "")),
            name);
  fs::remove(ini, ec);
}

}  // namespace
}  // namespace verifax
