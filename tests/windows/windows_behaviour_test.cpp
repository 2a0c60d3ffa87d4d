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
// a pipe and its errors to a file; in the folder `cwd` when one is given.
Outcome RunCli(const std::vector<std::wstring>& args, const fs::path& scratch,
               const fs::path& cwd = {}) {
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
                                nullptr, cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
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

TEST_F(WindowsTest, RelativeNamesInEveryFormAreWrittenAndShownAsGiven) {
  const std::wstring drive = Folder().root_name().wstring();  // "C:"
  struct {
    const char* what;
    fs::path cwd;         // where the program runs
    std::wstring given;   // the document as named on the command line
    std::wstring folder;  // its folder as given, for the backup's name
  } cases[] = {
      {"a bare name, in the file's folder", Folder(), L"saft.xml", L""},
      {"forward slashes", scratch_, L"Fatura\u00e7\u00e3o/Mar\u00e7o 2024/saft.xml",
       L"Fatura\u00e7\u00e3o/Mar\u00e7o 2024/"},
      {"backslashes", scratch_, L"Fatura\u00e7\u00e3o\\Mar\u00e7o 2024\\saft.xml",
       L"Fatura\u00e7\u00e3o\\Mar\u00e7o 2024\\"},
      {"'..' and forward slashes", Folder() / L"sub", L"../saft.xml", L"../"},
      {"'..' and backslashes", Folder() / L"sub", L"..\\..\\Mar\u00e7o 2024\\saft.xml",
       L"..\\..\\Mar\u00e7o 2024\\"},
      {"a drive-relative name", Folder(), drive + L"saft.xml", drive},
      {"a full path with forward slashes", scratch_, (Folder() / L"saft.xml").generic_wstring(),
       Folder().generic_wstring() + L"/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path doc = AddDocument("cli_blank_unit.xml");
    fs::create_directories(Folder() / L"sub");
    Outcome r = RunCli({L"--yes", c.given}, scratch_, c.cwd);
    EXPECT_EQ(r.exit, 1u) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(doc), ReadBytes(Fixture("cli_blank_unit.repaired.xml")));
    std::vector<fs::path> backups;
    for (const fs::path& other : OtherFiles())
      if (other != L"sub") backups.push_back(other);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(Utf8(backups[0]), kBackupName)) << Utf8(backups[0]);
    EXPECT_EQ(ReadBytes(Folder() / backups[0]), ReadBytes(Fixture("cli_blank_unit.xml")));
    // Every line names the document and its backup as the user did.
    const std::string given = Utf8(fs::path(c.given));
    const std::string backup = Utf8(fs::path(c.folder)) + Utf8(backups[0]);
    EXPECT_EQ(r.out, "A inspecionar o ficheiro: \"" + given +
                         "\"\n\n"
                         "1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n\n\n"
                         "Ficheiro SAFT (Backup): sucesso!\n"
                         "     (\"" +
                         given + "\" -> \"" + backup +
                         "\")\n\n"
                         "Ficheiro SAFT: novo ficheiro guardado com sucesso!\n"
                         "     (" +
                         given + ")\n");
    fs::remove(Folder() / backups[0]);
  }
}

// Ctrl-C, Ctrl-Break and a closed console during a large write: the program removes its
// temporary file, names the backup on stderr and ends with 130; the document is wholly
// old or new. The events come as Windows delivers them, as a thread that the system
// starts in the program at the console's control routine (made here with
// CreateRemoteThread: Wine's console sends no events without a terminal).
TEST_F(WindowsTest, InterruptedDuringTheWriteLeavesNoTemporaryFile) {
  const auto control_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  ASSERT_NE(control_routine, nullptr);
  fs::create_directories(Folder());
  const fs::path original = scratch_ / L"original.xml";
  {
    std::wstring command = Quote(fs::path(VERIFAX_GEN_SAFT_EXE).wstring()) +
                           L" --size 32M --blank-units 200 -o " + Quote(original.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  const std::string original_bytes = ReadBytes(original);
  ASSERT_GT(original_bytes.size(), 30u << 20);
  const fs::path doc = Folder() / L"saft.xml";
  const fs::path err_path = scratch_ / L"stderr.txt";
  const std::regex temporary(R"(saft\.xml\.verifax-\d+-\d+\.tmp)");

  struct {
    DWORD event;
    const char* what;
  } cases[] = {
      {CTRL_C_EVENT, "Ctrl-C"},
      {CTRL_BREAK_EVENT, "Ctrl-Break"},
      {CTRL_CLOSE_EVENT, "a closed console"},
  };
  for (const auto& c : cases) {
    int interrupted_mid_write = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(::testing::Message() << c.what << ", attempt " << attempt);
      for (const fs::path& other : OtherFiles()) fs::remove(Folder() / other);
      fs::remove(doc);
      fs::copy_file(original, doc);
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      HANDLE nul =
          CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      std::wstring command =
          Quote(fs::path(VERIFAX_CLI_EXE).wstring()) + L" --yes " + Quote(doc.wstring());
      STARTUPINFOW startup{};
      startup.cb = sizeof(startup);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = nul;
      startup.hStdOutput = nul;
      startup.hStdError = err;
      PROCESS_INFORMATION process{};
      BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                    CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
      CloseHandle(err);
      CloseHandle(nul);
      ASSERT_TRUE(started) << GetLastError();
      bool temporary_seen = false;
      while (!temporary_seen && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        for (const fs::path& other : OtherFiles())
          temporary_seen = temporary_seen || std::regex_match(Utf8(other), temporary);
      }
      HANDLE event = CreateRemoteThread(process.hProcess, nullptr, 0, control_routine,
                                        reinterpret_cast<void*>(ULONG_PTR(c.event)), 0, nullptr);
      if (event != nullptr) CloseHandle(event);
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD exit = 0;
      GetExitCodeProcess(process.hProcess, &exit);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);

      const std::string now = ReadBytes(doc);
      EXPECT_TRUE(now == original_bytes || now.size() == original_bytes.size() + 2 * 200)
          << "the document is half written";
      std::vector<fs::path> backups;
      for (const fs::path& other : OtherFiles()) {
        EXPECT_TRUE(std::regex_match(Utf8(other), kBackupName)) << Utf8(other) << " was left";
        if (std::regex_match(Utf8(other), kBackupName)) backups.push_back(other);
      }
      ASSERT_LE(backups.size(), 1u);
      for (const fs::path& backup : backups)
        EXPECT_TRUE(ReadBytes(Folder() / backup) == original_bytes) << "the backup differs";
      if (exit == 1) continue;  // done before the event came
      EXPECT_EQ(exit, 130u);
      if (backups.empty()) {
        EXPECT_EQ(ReadBytes(err_path), "verifax-cli: interrompido\n");
      } else {
        EXPECT_EQ(ReadBytes(err_path),
                  "verifax-cli: interrompido; o ficheiro original est\xC3\xA1 guardado na "
                  "c\xC3\xB3pia de seguran\xC3\xA7"
                  "a '" +
                      Utf8(Folder() / backups[0]) + "'\n");
      }
      if (temporary_seen && now == original_bytes && !backups.empty()) ++interrupted_mid_write;
    }
    // Otherwise every event came after the write and nothing was tried.
    EXPECT_GT(interrupted_mid_write, 0) << c.what;
  }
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
    ASSERT_EQ(others.size(), c.backup ? 1u : 0u) << ::testing::PrintToString(others);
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
