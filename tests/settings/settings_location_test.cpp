/*
 * Checks the choice of the settings file's path from a set of facts about the program and its
 * user. The facts are filled in by hand and the paths are plain strings, so none of these programs
 * or folders has to exist. The path style is passed in with each case, which lets the Windows and
 * POSIX rules be checked on either system. One table covers the whole choice through
 * ChooseSettingsPlace, the other the splitting of an executable's path by IniBesideExecutable.
 */
#include "settings/settings_location.h"

#include <gtest/gtest.h>

#include <string>

namespace verifax {
namespace {

struct PlaceCase {
  const char* what;
  PathStyle style;
  SettingsPlaceFacts facts;
  const char* file;  // expected
  // False covers two outcomes: a file beside the program, and no file at all.
  bool user_folder;  // expected
};

// The two flags and the three folder strings can be swapped without a compile error, so keep to
// the order INI exists, folder writable, then XDG, HOME, APPDATA. The installed flag keeps its
// default, which the portable cases need to be false.
SettingsPlaceFacts Facts(std::string executable, bool ini_exists, bool folder_writable,
                         std::string xdg_config_home, std::string home, std::string appdata) {
  SettingsPlaceFacts facts;
  facts.executable = std::move(executable);
  facts.ini_exists = ini_exists;
  facts.folder_writable = folder_writable;
  facts.xdg_config_home = std::move(xdg_config_home);
  facts.home = std::move(home);
  facts.appdata = std::move(appdata);
  return facts;
}

// The same facts for a program that its install rules or installer marked as installed.
SettingsPlaceFacts Installed(SettingsPlaceFacts facts) {
  // Works on its own copy, so it can wrap a call to Facts inside the table.
  facts.installed = true;
  return facts;
}

constexpr PathStyle kPosix = PathStyle::kPosix;
// A path style to test, not the system the test runs on.
constexpr PathStyle kWindows = PathStyle::kWindows;

// For a program not marked as installed, an existing INI or a writable folder keeps the file
// beside it; otherwise the user's folder is used, and if none is named the file falls back to
// beside the program. An installed program skips the first step and has no fallback, so without a
// user folder its path is empty.
TEST(SettingsLocationTest, InstalledInTheUsersFolderPortableBesideTheExecutableWhereItWorks) {
  // A folder with or without a trailing separator gives the same path: /home/ana/.cfg/ does not
  // lead to a double slash, and HOME as / gives /.config. A relative XDG_CONFIG_HOME such as cfg
  // is passed over for HOME, or for nothing when HOME is empty too. The file is named after the
  // executable, but the folder in the user's area stays verifax, as verifax-cli.bin shows.
  const PlaceCase cases[] = {
      // The INI beside the program, as it always was.
      {"writable folder", kPosix, Facts("/opt/vx/verifax", false, true, "", "/home/ana", ""),
       "/opt/vx/verifax.ini", false},
      {"INI there, folder read-only", kPosix,
       Facts("/usr/bin/verifax", true, false, "/home/ana/.cfg", "/home/ana", ""),
       "/usr/bin/verifax.ini", false},
      {"INI there and writable", kPosix, Facts("/opt/vx/verifax", true, true, "", "", ""),
       "/opt/vx/verifax.ini", false},
      // Installed where only the administrator writes.
      {"XDG_CONFIG_HOME", kPosix,
       Facts("/usr/bin/verifax", false, false, "/home/ana/.cfg", "/home/ana", ""),
       "/home/ana/.cfg/verifax/verifax.ini", true},
      {"XDG_CONFIG_HOME with a trailing slash", kPosix,
       Facts("/usr/bin/verifax", false, false, "/home/ana/.cfg/", "/home/ana", ""),
       "/home/ana/.cfg/verifax/verifax.ini", true},
      {"HOME without XDG_CONFIG_HOME", kPosix,
       Facts("/usr/bin/verifax", false, false, "", "/home/ana", ""),
       "/home/ana/.config/verifax/verifax.ini", true},
      {"relative XDG_CONFIG_HOME is ignored", kPosix,
       Facts("/usr/bin/verifax", false, false, "cfg", "/home/ana/", ""),
       "/home/ana/.config/verifax/verifax.ini", true},
      {"root as HOME", kPosix, Facts("/usr/bin/verifax", false, false, "", "/", ""),
       "/.config/verifax/verifax.ini", true},
      {"APPDATA is not asked on POSIX", kPosix,
       Facts("/usr/bin/verifax", false, false, "", "", "/x"), "/usr/bin/verifax.ini", false},
      {"no user folder named", kPosix, Facts("/usr/bin/verifax", false, false, "", "", ""),
       "/usr/bin/verifax.ini", false},
      {"the name after the executable", kPosix,
       Facts("/usr/bin/verifax-cli.bin", false, false, "", "/home/ana", ""),
       "/home/ana/.config/verifax/verifax-cli.bin.ini", true},
      // Windows: Program Files, portable folders, %APPDATA%.
      {"Windows: writable folder", kWindows,
       Facts("D:\\Portatil\\verifax.exe", false, true, "", "", "C:\\Users\\Ana\\AppData\\Roaming"),
       "D:\\Portatil\\verifax.ini", false},
      {"Windows: INI in Program Files", kWindows,
       Facts("C:\\Program Files\\Verifax\\verifax.exe", true, false, "", "",
             "C:\\Users\\Ana\\AppData\\Roaming"),
       "C:\\Program Files\\Verifax\\verifax.ini", false},
      {"Windows: Program Files", kWindows,
       Facts("C:\\Program Files\\Verifax\\verifax.exe", false, false, "/x", "/y",
             "C:\\Users\\Ana\\AppData\\Roaming"),
       "C:\\Users\\Ana\\AppData\\Roaming\\Verifax\\verifax.ini", true},
      {"Windows: forward slashes", kWindows,
       Facts("C:/Programas/verifax.exe", false, false, "", "", "C:\\Dados\\"),
       "C:\\Dados\\Verifax\\verifax.ini", true},
      {"Windows: no APPDATA", kWindows,
       Facts("C:\\Programas\\verifax.exe", false, false, "/x", "/y", ""),
       "C:\\Programas\\verifax.ini", false},
      // Installed: the user's own folder whoever runs it, even where the program's folder
      // can be written (root; Program Files under an administrator, or under Wine) or an
      // INI was left beside it; never the program's folder.
      {"installed, run by root", kPosix,
       Installed(Facts("/usr/bin/verifax", false, true, "", "/root", "")),
       "/root/.config/verifax/verifax.ini", true},
      {"installed, an INI left beside it", kPosix,
       Installed(Facts("/usr/bin/verifax", true, true, "/home/ana/.cfg", "/home/ana", "")),
       "/home/ana/.cfg/verifax/verifax.ini", true},
      {"installed, ordinary user", kPosix,
       Installed(Facts("/usr/local/bin/verifax", false, false, "", "/home/ana", "")),
       "/home/ana/.config/verifax/verifax.ini", true},
      {"installed, no user folder named", kPosix,
       Installed(Facts("/usr/bin/verifax", false, true, "cfg", "", "")), "", false},
      {"Windows: installed, Program Files writable", kWindows,
       Installed(Facts("C:\\Program Files\\Verifax\\verifax.exe", false, true, "", "",
                       "C:\\Users\\Ana\\AppData\\Roaming")),
       "C:\\Users\\Ana\\AppData\\Roaming\\Verifax\\verifax.ini", true},
      {"Windows: installed, an INI left beside it", kWindows,
       Installed(Facts("C:\\Program Files\\Verifax\\verifax.exe", true, true, "", "",
                       "C:\\Users\\Ana\\AppData\\Roaming")),
       "C:\\Users\\Ana\\AppData\\Roaming\\Verifax\\verifax.ini", true},
      {"Windows: installed, no APPDATA", kWindows,
       Installed(Facts("C:\\Program Files\\Verifax\\verifax.exe", false, true, "/x", "/y", "")),
       "", false},
  };
  for (const PlaceCase& c : cases) {
    const SettingsPlace place = ChooseSettingsPlace(c.facts, c.style);
    EXPECT_EQ(place.file, c.file) << c.what;
    EXPECT_EQ(place.user_folder, c.user_folder) << c.what;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // For an empty file it also requires an empty folder.
    EXPECT_EQ(place.file.rfind(place.folder, 0), 0u) << c.what;  // the folder holds the file
  }
}

TEST(SettingsLocationTest, IniBesideTheExecutable) {
  struct Case {
    PathStyle style;
    const char* executable;
    const char* folder;
    const char* name;
  };
  // The folder keeps its final separator, so folder and name join directly. On Windows that last
  // separator becomes a backslash while earlier slashes stay: C:/Programas/ gives C:/Programas\.
  // Windows drops .exe before adding .ini, whereas POSIX adds .ini to the full name, so
  // verifax.run gives verifax.run.ini. The dot in /opt/a.b/ belongs to the folder and plays no
  // part.
  const Case cases[] = {
      {kPosix, "/usr/bin/verifax", "/usr/bin/", "verifax.ini"},
      {kPosix, "/opt/a.b/verifax.run", "/opt/a.b/", "verifax.run.ini"},
      {kPosix, "/verifax", "/", "verifax.ini"},
      {kPosix, "C:\\x\\verifax.exe", "", ""},  // no POSIX separator
      {kPosix, "verifax", "", ""},
      {kWindows, "C:\\Programas\\verifax.exe", "C:\\Programas\\", "verifax.ini"},
      {kWindows, "C:/Programas/verifax.exe", "C:/Programas\\", "verifax.ini"},
      {kWindows, "C:\\Programas\\verifax", "C:\\Programas\\", "verifax.ini"},
      {kWindows, "verifax.exe", "", ""},
  };
  for (const Case& c : cases) {
    const IniBeside beside = IniBesideExecutable(c.executable, c.style);
    EXPECT_EQ(beside.folder, c.folder) << c.executable;
    EXPECT_EQ(beside.name, c.name) << c.executable;
  }
  // Without a folder there is no place at all, rather than a file in the working folder.
  const SettingsPlace place =
      ChooseSettingsPlace(Facts("verifax", false, false, "", "/home/ana", ""), kPosix);
  // HOME is set here and the result is still empty, so a missing program folder outweighs a usable
  // user folder.
  EXPECT_EQ(place.file, "");
}

}  // namespace
}  // namespace verifax
