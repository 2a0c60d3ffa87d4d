// An installed program against a portable copy, on the real file system: the same folder,
// which this user may write (as root may write /usr/bin, and an administrator, or anyone
// under Wine, Program Files), with and without the marker that installing puts in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "settings/settings_store.h"
#include "settings_test_util.h"

namespace verifax {
namespace {

using settings_test::Exists;
using settings_test::ReadBytes;
using settings_test::TempFolder;
using settings_test::WriteBytes;

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class EnvironmentValue {
 public:
  EnvironmentValue(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Set(value);
  }
  ~EnvironmentValue() { Set(old_); }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder)))
    names.insert(entry.path().filename().string());
  return names;
}

constexpr bool kWindows = kHostPathStyle == PathStyle::kWindows;
constexpr char kSeparator = kWindows ? '\\' : '/';

TEST(SettingsInstalledTest, InstalledNeverWritesIntoItsFolderPortableKeepsItsIniThere) {
  TempFolder root;
  const std::string folder = root.File(kWindows ? "Verifax" : "bin") + kSeparator;
  std::filesystem::create_directories(PathFromUtf8(folder));
  const std::string executable = folder + (kWindows ? "verifax.exe" : "verifax");
  WriteBytes(executable, "");
  // An INI that a run by root (or a portable use) left beside the program.
  const std::string left_beside = "[VERIFAX]\r\nSAFTFILE=/root/saft.xml\r\n\r\n";
  WriteBytes(folder + "verifax.ini", left_beside);

  const std::string home = root.File("home");
  const std::string appdata = root.File("AppData");
  const EnvironmentValue set_home("HOME", home);
  const EnvironmentValue set_xdg("XDG_CONFIG_HOME", std::nullopt);
  const EnvironmentValue set_appdata("APPDATA", appdata);
  const std::string user_file = kWindows ? appdata + "\\Verifax\\verifax.ini"
                                         : home + "/.config/verifax/verifax.ini";

  // A portable copy: the INI beside it, as it always was.
  const SettingsPlace portable = ChooseSettingsPlace(ProbeSettingsPlace(executable), kHostPathStyle);
  EXPECT_FALSE(portable.user_folder);
  EXPECT_EQ(portable.file, folder + "verifax.ini");

  // Installed: the marker where the install rules or the installer put it.
  const std::string marker = InstalledMarkerPath(executable);
  ASSERT_FALSE(marker.empty());
  const std::filesystem::path marker_path = PathFromUtf8(marker).lexically_normal();
  std::filesystem::create_directories(marker_path.parent_path());
  WriteBytes(marker, "installed\n");
  const std::set<std::string> program_folder = Names(folder);

  const SettingsPlaceFacts facts = ProbeSettingsPlace(executable);
  EXPECT_TRUE(facts.installed);
  const SettingsPlace installed = ChooseSettingsPlace(facts, kHostPathStyle);
  EXPECT_TRUE(installed.user_folder);
  EXPECT_EQ(installed.file, user_file);
  // What was left beside the program is not this user's: it is not read.
  EXPECT_EQ(ReadSetting(kSettingString, "VERIFAX", "SAFTFILE", "", installed.file),
            SettingValue(std::string()));
  MakeSettingsFolder(installed);
  WriteSetting(kSettingString, "VERIFAX", "SAFTFILE", std::string("saft.xml"), installed.file);
  EXPECT_EQ(ReadSetting(kSettingString, "VERIFAX", "SAFTFILE", "", user_file),
            SettingValue(std::string("saft.xml")));
  // Nothing was written into the program's folder, not even to find out whether it could be.
  EXPECT_EQ(Names(folder), program_folder);
  EXPECT_EQ(ReadBytes(folder + "verifax.ini"), left_beside);

  // Installed, with no folder of the user's own named: no settings file at all.
  {
    const EnvironmentValue no_home("HOME", std::nullopt);
    const EnvironmentValue no_appdata("APPDATA", std::nullopt);
    const SettingsPlace nowhere =
        ChooseSettingsPlace(ProbeSettingsPlace(executable), kHostPathStyle);
    EXPECT_EQ(nowhere.file, "");
    EXPECT_FALSE(nowhere.user_folder);
  }
  EXPECT_TRUE(Exists(user_file));
}

TEST(SettingsInstalledTest, MarkerWhereTheInstallRulesPutIt) {
  // The Debian package installs /usr/bin/verifax and /usr/share/verifax/installed; the
  // Windows installer writes verifax.installed beside verifax.exe.
  const std::string executable =
      kWindows ? "C:\\Program Files\\Verifax\\verifax.exe" : "/usr/bin/verifax";
  const std::string expected =
      kWindows ? "C:\\Program Files\\Verifax\\verifax.installed" : "/usr/share/verifax/installed";
  EXPECT_EQ(PathFromUtf8(InstalledMarkerPath(executable)).lexically_normal(),
            PathFromUtf8(expected));
  EXPECT_EQ(InstalledMarkerPath("verifax"), "");
}

}  // namespace
}  // namespace verifax
