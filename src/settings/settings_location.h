#pragma once

#include <string>
#include <string_view>

namespace verifax {

/// How a platform writes the paths that decide where the settings file is.
enum class PathStyle {
  kPosix,    ///< "/" separators; executables without an extension; $XDG_CONFIG_HOME, $HOME
  kWindows,  ///< "\" (or "/") separators; "verifax.exe"; %APPDATA%
};

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::kPosix;
#endif

/// The settings file named after an executable, in the executable's folder.
struct IniBeside {
  std::string folder;  ///< the executable's folder, ending with the style's separator
  std::string name;    ///< the executable's name with ".ini" for its extension (Windows)
                       ///< or after it (POSIX): "verifax.exe" and "verifax" → "verifax.ini"
};

/// The INI file beside `executable` (a full path). Both fields are empty when the path has
/// no separator.
IniBeside IniBesideExecutable(std::string_view executable, PathStyle style);

/// What the running program finds out about itself and its user that decides where its
/// settings file is (see ChooseSettingsPlace).
struct SettingsPlaceFacts {
  std::string executable;        ///< the running executable's full path (UTF-8)
  bool installed = false;        ///< installed (the install rules' or installer's marker
                                 ///< is there) rather than a portable copy
  bool ini_exists = false;       ///< the INI named after it exists beside it
  bool folder_writable = false;  ///< the executable's folder can be written by this user
  std::string xdg_config_home;   ///< $XDG_CONFIG_HOME (POSIX)
  std::string home;              ///< $HOME (POSIX)
  std::string appdata;           ///< %APPDATA% (Windows)
};

/// Where the settings file is.
struct SettingsPlace {
  std::string folder;        ///< ending with the style's separator
  std::string file;          ///< `folder` followed by the INI's name
  bool user_folder = false;  ///< the user's own folder, which the first write creates
};

/// The settings file.
/// - An installed program never writes into its own folder, whoever runs it (the
///   administrator included): its settings are each user's, in the user's configuration
///   folder; when the environment names no such folder it has no settings file (empty
///   paths).
/// - A portable copy (a build folder, an unpacked .zip) keeps the INI beside the executable
///   when it exists there or that folder can be written; otherwise the same name in the
///   user's configuration folder, or beside the executable all the same when the
///   environment names none.
/// The user's configuration folder:
/// - POSIX: "$XDG_CONFIG_HOME/verifax/" when that is an absolute path, else
///   "$HOME/.config/verifax/";
/// - Windows: "%APPDATA%\Verifax\".
/// Empty paths when the executable's path has no separator.
SettingsPlace ChooseSettingsPlace(const SettingsPlaceFacts& facts, PathStyle style);

}  // namespace verifax
