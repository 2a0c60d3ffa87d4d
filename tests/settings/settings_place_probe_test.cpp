// Where an installed program keeps its settings, decided by the folders' real access rights
// for a user who may not write the program's folder. Access rights are the system's to
// decide, so the checks run in a child process as an ordinary user (uid 65534 when the
// tests run as root, who may write everywhere).
//
// POSIX only: Windows decides folder access by access control lists, which chmod does not
// set; there ChooseSettingsPlace's cases cover the rule.
#ifndef _WIN32

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/settings_store.h"
#include "settings_test_util.h"

namespace verifax {
namespace {

using settings_test::Exists;
using settings_test::TempFolder;
using settings_test::WriteBytes;

constexpr uid_t kOrdinaryUser = 65534;  // "nobody"

// Runs `checks` in a child process as an ordinary user; returns what the child reported
// (empty when every check held).
template <class Checks>
std::string RunAsOrdinaryUser(Checks checks) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(report[0]);
    std::string failures;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0))
      failures = "could not become an ordinary user\n";
    if (failures.empty() && geteuid() == 0) failures = "still root\n";
    if (failures.empty()) failures = checks();
    if (!failures.empty() && write(report[1], failures.data(), failures.size()) < 0) _exit(2);
    _exit(failures.empty() ? 0 : 1);
  }
  close(report[1]);
  std::string failures;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, n);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && failures.empty()))
    failures += "the child ended abnormally\n";
  return failures;
}

void Check(std::string& failures, bool holds, const std::string& what) {
  if (!holds) failures += what + "\n";
}

// A folder of `mode`, whatever the process's umask.
std::string Folder(const TempFolder& root, const std::string& name, mode_t mode) {
  const std::string path = root.File(name);
  std::filesystem::create_directories(path);
  chmod(path.c_str(), mode);
  return path + "/";
}

TEST(SettingsPlaceProbeTest, ProgramFolderThatTheUserCannotWrite) {
  TempFolder root;
  chmod(root.File("").c_str(), 0755);
  const std::string home = Folder(root, "home", 0777);
  // Installed: the program in a folder that only its owner could write, and does not.
  const std::string installed = Folder(root, "bin", 0755);
  WriteBytes(installed + "verifax", "");
  chmod(installed.c_str(), 0555);
  // An INI that an administrator left beside an installed program.
  const std::string provided = Folder(root, "provided", 0755);
  WriteBytes(provided + "verifax", "");
  WriteBytes(provided + "verifax.ini", "[VERIFAX]\r\nSAFTFILE=/dados/saft.xml\r\n\r\n");
  chmod((provided + "verifax.ini").c_str(), 0644);
  chmod(provided.c_str(), 0555);
  // Portable: a folder that everyone may write.
  const std::string portable = Folder(root, "portable", 0777);
  WriteBytes(portable + "verifax", "");

  const std::string failures = RunAsOrdinaryUser([&] {
    std::string failures;
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");

    const SettingsPlaceFacts facts = ProbeSettingsPlace(installed + "verifax");
    Check(failures, !facts.ini_exists && !facts.folder_writable, "installed: facts");
    const SettingsPlace place = ChooseSettingsPlace(facts, PathStyle::kPosix);
    const std::string user_file = home + ".config/verifax/verifax.ini";
    Check(failures, place.user_folder && place.file == user_file, "installed: " + place.file);
    // Reading creates nothing; the first write creates the folder, for the user alone.
    Check(failures,
          ReadSetting(3, "VERIFAX", "SAFTFILE", "", place.file) == SettingValue(std::string("")),
          "installed: first read");
    Check(failures, !Exists(user_file) && !std::filesystem::exists(home + ".config"),
          "installed: a read created something");
    MakeSettingsFolder(place);
    try {
      WriteSetting(3, "VERIFAX", "SAFTFILE", std::string("/dados/a.xml"), place.file);
    } catch (const SettingsError& e) {
      failures += std::string("installed: write failed: ") + e.what() + "\n";
    }
    Check(failures,
          ReadSetting(3, "VERIFAX", "SAFTFILE", "", place.file) ==
              SettingValue(std::string("/dados/a.xml")),
          "installed: read after write");
    struct stat folder_state {};
    Check(failures,
          stat((home + ".config/verifax").c_str(), &folder_state) == 0 &&
              (folder_state.st_mode & 0777) == 0700,
          "installed: the folder is not the user's alone");
    Check(failures, !Exists(installed + "verifax.ini"), "installed: INI beside the program");

    setenv("XDG_CONFIG_HOME", (home + "xdg").c_str(), 1);
    const SettingsPlace xdg =
        ChooseSettingsPlace(ProbeSettingsPlace(installed + "verifax"), PathStyle::kPosix);
    Check(failures, xdg.file == home + "xdg/verifax/verifax.ini", "XDG_CONFIG_HOME: " + xdg.file);

    // An INI beside the program is used as it always was, even where it cannot be written.
    const SettingsPlace kept =
        ChooseSettingsPlace(ProbeSettingsPlace(provided + "verifax"), PathStyle::kPosix);
    Check(failures, !kept.user_folder && kept.file == provided + "verifax.ini",
          "provided INI: " + kept.file);
    Check(failures,
          ReadSetting(3, "VERIFAX", "SAFTFILE", "", kept.file) ==
              SettingValue(std::string("/dados/saft.xml")),
          "provided INI: read");
    try {
      WriteSetting(3, "VERIFAX", "SAFTFILE", std::string("x"), kept.file);
      failures += "provided INI: a write to a file of another user worked\n";
    } catch (const SettingsFileError&) {
    }

    const SettingsPlace beside =
        ChooseSettingsPlace(ProbeSettingsPlace(portable + "verifax"), PathStyle::kPosix);
    Check(failures, !beside.user_folder && beside.file == portable + "verifax.ini",
          "portable: " + beside.file);
    return failures;
  });
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace verifax

#endif  // _WIN32
