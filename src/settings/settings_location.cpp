#include "settings/settings_location.h"

namespace verifax {

namespace {

std::string_view Separators(PathStyle style) {
  return style == PathStyle::kWindows ? "\\/" : "/";
}

char Separator(PathStyle style) {
  return style == PathStyle::kWindows ? '\\' : '/';
}

// `base` + separator + `name` + separator, with the separators that `base` ends in
// replaced by one.
std::string SubFolder(std::string_view base, std::string_view name, PathStyle style) {
  while (base.size() > 1 && Separators(style).find(base.back()) != std::string_view::npos)
    base.remove_suffix(1);
  std::string folder(base);
  if (Separators(style).find(folder.back()) == std::string::npos) folder += Separator(style);
  folder += name;
  folder += Separator(style);
  return folder;
}

// The user's configuration folder for the program; empty when the environment names none.
std::string UserFolder(const SettingsPlaceFacts& facts, PathStyle style) {
  if (style == PathStyle::kWindows) {
    if (facts.appdata.empty()) return std::string();
    return SubFolder(facts.appdata, "Verifax", style);
  }
  // A relative $XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  if (!facts.xdg_config_home.empty() && facts.xdg_config_home.front() == '/')
    return SubFolder(facts.xdg_config_home, "verifax", style);
  if (facts.home.empty()) return std::string();
  return SubFolder(SubFolder(facts.home, ".config", style), "verifax", style);
}

}  // namespace

IniBeside IniBesideExecutable(std::string_view executable, PathStyle style) {
  const std::size_t separator = executable.find_last_of(Separators(style));
  if (separator == std::string_view::npos) return IniBeside();
  IniBeside beside;
  beside.folder = std::string(executable.substr(0, separator));
  beside.folder += Separator(style);
  beside.name = std::string(executable.substr(separator + 1));
  if (style == PathStyle::kWindows) {
    const std::size_t dot = beside.name.rfind('.');
    if (dot != std::string::npos) beside.name.erase(dot);
  }
  beside.name += ".ini";
  return beside;
}

SettingsPlace ChooseSettingsPlace(const SettingsPlaceFacts& facts, PathStyle style) {
  const IniBeside beside = IniBesideExecutable(facts.executable, style);
  SettingsPlace place;
  if (beside.folder.empty()) return place;
  if (facts.installed || (!facts.ini_exists && !facts.folder_writable)) {
    std::string user_folder = UserFolder(facts, style);
    if (!user_folder.empty()) {
      place.folder = std::move(user_folder);
      place.user_folder = true;
    } else if (facts.installed) {
      return place;  // nowhere of this user's own, and never the program's folder
    }
  }
  if (!place.user_folder) place.folder = beside.folder;
  place.file = place.folder + beside.name;
  return place;
}

}  // namespace verifax
