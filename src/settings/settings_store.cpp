/*
 * Reads and writes single typed values in an INI file, and works out which file that is when the
 * caller names none. A typed call takes one process-wide lock, resolves the file name, loads the
 * whole file and converts the value by its type code; a write then saves the whole file. A blank
 * name leads from the running executable's path through the probed facts and ChooseSettingsPlace
 * to a place, worked out afresh on every such call. Floats are stored as text in the caller's
 * NumberFormat, so reading one back depends on passing a matching format.
 */
#include "settings/settings_store.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "inspection/file_io.h"
#include "inspection/passes.h"
#include "inspection/text_util.h"
#include "settings/ini_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <climits>
#endif
#endif

namespace verifax {

namespace {

// Held by each typed read or write for its whole load, change and save of the file.
std::mutex& SettingsLock() {
  // Built on first use, which the language makes thread-safe, so the lock is ready even for a call
  // made while other statics are being initialised. It is not recursive: code that holds it must
  // not call WriteSetting or ReadSetting.
  static std::mutex lock;
  return lock;
}

std::string ConversionFailure(std::string_view text, std::string_view type) {
  return "'" + std::string(text) + "' is not a valid " + std::string(type) + " value";
}

// Has one overload per alternative, so an integer cannot slip into the double or bool overload by
// conversion. The integer and float codes of WriteSetting go through this text too: a Boolean true
// becomes "True", which is no whole number and is stored as integer 0.
std::string ValueText(const SettingValue& value, const NumberFormat& format) {
  struct Visitor {
    const NumberFormat& format;
    std::string operator()(std::monostate) const { return std::string(); }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int32_t number) const { return ToDecimal(number); }
    std::string operator()(double number) const { return FloatToStrGeneral(number, format); }
    std::string operator()(bool flag) const { return flag ? "True" : "False"; }
  };
  return std::visit(Visitor{format}, value);
}

bool ValueAsBoolean(const SettingValue& value, const NumberFormat& format) {
  struct Visitor {
    const NumberFormat& format;
    bool operator()(std::monostate) const { return false; }
    bool operator()(std::int32_t number) const { return number != 0; }
    bool operator()(double number) const { return number != 0; }
    bool operator()(bool flag) const { return flag; }
    bool operator()(const std::string& text) const {
      // Trimming and upper case serve the comparison with the two words; the number conversion
      // below gets the text as it came.
      std::string upper = AsciiUpper(Trim(text));
      if (upper == "TRUE") return true;
      if (upper == "FALSE") return false;
      double number = 0;
      if (ConvertRegionalNumber(text, format, number)) return number != 0;
      throw SettingsConversionError(ConversionFailure(text, "boolean"));
    }
  };
  return std::visit(Visitor{format}, value);
}

std::int32_t DecimalOrZero(std::string_view text) {
  std::int32_t value = 0;
  return ParseDecimalInt32(text, value) ? value : 0;
}

}  // namespace

void WriteSetting(std::uint8_t type_code, std::string_view section, std::string_view key,
                  const SettingValue& value, const std::string& file_name,
                  const NumberFormat& format) {
  // Taken before the load: otherwise two threads could load the same old content, and the later
  // save would drop the other's key. It does not hold back other processes.
  std::lock_guard<std::mutex> hold(SettingsLock());
  const std::string path = SettingsFileNameForWrite(file_name);
  IniFile ini = IniFile::Load(path);
  switch (type_code) {
    case kSettingString:
      ini.WriteString(section, key, ValueText(value, format));
      break;
    case kSettingInteger:
      ini.WriteInteger(section, key, DecimalOrZero(ValueText(value, format)));
      break;
    case kSettingFloat: {
      const std::string text = ValueText(value, format);
      double number = 0;
      // Throwing here leaves before Save, so the file on disk keeps its old content.
      if (!ConvertRegionalNumber(text, format, number))
        throw SettingsConversionError(ConversionFailure(text, "floating point"));
      ini.WriteString(section, key, FloatToStrGeneral(number, format));
      break;
    }
    case kSettingBoolean:
      // Written as a digit because ReadSetting reads a Boolean back with ReadInteger.
      ini.WriteString(section, key, ValueAsBoolean(value, format) ? "1" : "0");
      break;
    default:
      break;
  }
  ini.Save(path);
}

SettingValue ReadSetting(std::uint8_t type_code, std::string_view section, std::string_view key,
                         std::string_view default_text, const std::string& file_name,
                         const NumberFormat& format) {
  std::lock_guard<std::mutex> hold(SettingsLock());
  const std::string path = SettingsFileName(file_name);
  const IniFile ini = IniFile::Load(path);
  switch (type_code) {
    case kSettingString:
      return ini.ReadString(section, key, default_text);
    case kSettingInteger:
      return ini.ReadInteger(section, key, DecimalOrZero(default_text));
    case kSettingFloat: {
      const std::string text = ini.ReadString(section, key, "");
      double number = 0;
      // Unlike a write, a stored text that does not convert is no error: it falls through to the
      // default, as a missing or empty value does.
      if (!text.empty() && ConvertRegionalNumber(text, format, number)) return number;
      return StrToFloatLoose(default_text, format);
    }
    case kSettingBoolean: {
      // The default goes through the same integer read as a stored value: "2" gives fallback 1 and
      // so true when the key is missing, while a stored "0" still gives false.
      const std::int32_t fallback = DecimalOrZero(default_text) != 0 ? 1 : 0;
      return ini.ReadInteger(section, key, fallback) != 0;
    }
    default:
      return SettingValue();
  }
}

std::string SettingsFileName(const std::string& file_name) {
  if (!IsBlank(file_name)) return file_name;
  return DefaultSettingsPlace().file;
}

std::string SettingsFileNameForWrite(const std::string& file_name) {
  if (!IsBlank(file_name)) return file_name;
  // The whole place is kept, not just its file, because MakeSettingsFolder needs user_folder to
  // decide whether there is a folder to create.
  const SettingsPlace place = DefaultSettingsPlace();
  MakeSettingsFolder(place);
  return place.file;
}

// Where the settings file is: ChooseSettingsPlace is the rule; what follows asks the
// system for the facts it decides on.

namespace {

#ifdef _WIN32

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  // The first call only measures. The length is passed explicitly, so no terminator is counted and
  // the string gets exactly the converted bytes.
  int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr,
                      nullptr);
  return text;
}

// The ANSI environment cannot hold every user's folder; `name` is ASCII.
std::string EnvironmentValue(std::string_view name) {
  const wchar_t* value = _wgetenv(std::wstring(name.begin(), name.end()).c_str());
  return value != nullptr ? Utf8FromWide(value) : std::string();
}

// The read-only attribute says nothing of who may write a folder (Program Files has none):
// only making a file there tells.
bool FolderWritable(const std::string& folder) {
  wchar_t probe[MAX_PATH];
  // With 0 as the number Windows picks an unused name and creates the file, which is the real
  // test; any other number would only compose a name. The file made here has to be deleted again.
  if (GetTempFileNameW(PathFromUtf8(folder).c_str(), L"vfx", 0, probe) == 0) return false;
  DeleteFileW(probe);
  return true;
}

#else

std::string EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

bool FolderWritable(const std::string& folder) {
  // Making a file in a folder needs both write and search permission. AT_EACCESS asks for the
  // effective user, the one that file operations are judged by, instead of the real one.
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

#endif

}  // namespace

std::string ExecutablePath() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // length means the whole path was read. The buffer grows from 260 to 520, 1040 and so on.
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
  return Utf8FromWide(buffer);
#elif defined(__APPLE__)
  std::uint32_t size = 0;
  // Without a buffer this call fails on purpose and puts the size it needs into `size`.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::string();
  char resolved[PATH_MAX];
  // Resolves symbolic links, so the folder is that of the real file; when that fails the
  // unresolved path still serves.
  if (realpath(buffer.data(), resolved) == nullptr) return std::string(buffer.data());
  return std::string(resolved);
#else
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  auto utf8 = path.u8string();
  // Copied by iterators because u8string() gives a std::string in C++17 but a std::u8string from
  // C++20 on.
  return std::string(utf8.begin(), utf8.end());
#endif
}

SettingsPlaceFacts ProbeSettingsPlace(const std::string& executable) {
  SettingsPlaceFacts facts;
  facts.executable = executable;
  const IniBeside beside = IniBesideExecutable(executable, kHostPathStyle);
  facts.installed = !beside.folder.empty() && FileExists(InstalledMarkerPath(executable));
  // The program's folder matters to a portable copy alone; an installed program does not
  // even try to write there. An existing INI decides on its own; only without one does the
  // folder's access matter.
  if (!facts.installed) {
    facts.ini_exists = FileExists(beside.folder + beside.name);
    // False also when an INI exists, and then means "not asked". ChooseSettingsPlace looks at the
    // access only when ini_exists is false, so the two must be read together.
    facts.folder_writable = !facts.ini_exists && FolderWritable(beside.folder);
  }
  facts.xdg_config_home = EnvironmentValue("XDG_CONFIG_HOME");
  facts.home = EnvironmentValue("HOME");
  facts.appdata = EnvironmentValue("APPDATA");
  return facts;
}

namespace {

// The running executable's path; throws when the system cannot tell it.
std::string RunningExecutable() {
  std::string executable = ExecutablePath();
  // An empty path has no separator either, so this one test covers both an unknown path and one
  // without a folder.
  if (IniBesideExecutable(executable, kHostPathStyle).folder.empty())
    throw SettingsFileError("Cannot find the program's own path.");
  return executable;
}

}  // namespace

SettingsPlace DefaultSettingsPlace() {
  SettingsPlace place = ChooseSettingsPlace(ProbeSettingsPlace(RunningExecutable()), kHostPathStyle);
  // RunningExecutable has ruled out a path without a folder, so an empty file here can only mean
  // an installed program without a user folder.
  if (place.file.empty())
    throw SettingsFileError("No folder of the user's own for the settings (HOME or APPDATA).");
  return place;
}

std::string InstalledMarkerPath(const std::string& executable) {
  const IniBeside beside = IniBesideExecutable(executable, kHostPathStyle);
  if (beside.folder.empty()) return std::string();
  return beside.folder + VERIFAX_INSTALLED_MARKER;
}

void MakeSettingsFolder(const SettingsPlace& place) {
  if (!place.user_folder) return;
  // Each missing folder from the outermost one in, open to the user alone, as the base
  // directory rules ask of the configuration folders they name. A failure is left to the
  // write that follows, which reports it.
  std::error_code ec;
  std::vector<std::filesystem::path> missing;
  // parent_path() first drops the trailing separator: ".config/verifax/" gives ".config/verifax".
  // If both folders are missing, the list holds verifax, then .config, and the loop below creates
  // them in reverse.
  for (auto folder = PathFromUtf8(place.folder).parent_path();
       !folder.empty() && !std::filesystem::exists(folder, ec); folder = folder.parent_path()) {
    missing.push_back(folder);
    // A root is its own parent, so without this stop a missing root (an absent drive) would loop
    // for ever.
    if (folder == folder.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Also false when the folder has appeared in the meantime; its permissions are then left as
    // they are.
    if (!std::filesystem::create_directory(*it, ec)) return;
    std::filesystem::permissions(*it, std::filesystem::perms::owner_all, ec);
  }
}

std::string SettingsFolder() {
  // The executable's folder even when DefaultSettingsPlace puts the settings in the user's own
  // folder.
  return IniBesideExecutable(RunningExecutable(), kHostPathStyle).folder;
}

std::string DefaultIniName() {
  return IniBesideExecutable(RunningExecutable(), kHostPathStyle).name;
}

double StrToFloatLoose(std::string_view text, const NumberFormat& format) {
  const std::string& thousands = format.thousands_separator;
  const std::string& decimal = format.decimal_separator;
  double number = 0;
  if (thousands.empty() || text.find(thousands) == std::string_view::npos) {
    if (ConvertRegionalNumber(text, format, number)) return number;
  }
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] >= '0' && text[i] <= '9') {
      kept += text[i++];
    } else if (!decimal.empty() && text.substr(i, decimal.size()) == decimal) {
      kept += decimal;
      // Steps over the whole separator, which may be several bytes long. The test above leaves out
      // an empty one, which would match everywhere and never move `i` on.
      i += decimal.size();
    } else {
      ++i;
    }
  }
  if (kept.empty()) return 0;
  return ConvertRegionalNumber(kept, format, number) ? number : 0;
}

std::string FloatToStrGeneral(double value, const NumberFormat& format) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Catches negative zero too, which would otherwise come out as "-0".
  if (value == 0) return "0";
  // Fifteen significant digits, correctly rounded: "d.dddddddddddddde±x".
  char buffer[64];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
  std::string_view scientific(buffer, std::size_t(end - buffer));
  bool negative = scientific.front() == '-';
  if (negative) scientific.remove_prefix(1);
  std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (c != '.') digits += c;
  // The exponent's text, such as "+05", is copied into a string because atoi needs a terminator,
  // which to_chars does not write.
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = negative ? "-" : "";
  // The exponent is the one after rounding: 999999999999999.9 rounds to 1.00000000000000e+15 and
  // gives "1E15", not sixteen digits in fixed notation.
  if (exponent < -4 || exponent >= 15) {
    text += digits[0];
    if (digits.size() > 1) text += format.decimal_separator + digits.substr(1);
    text += 'E';
    text += std::to_string(exponent);
  } else if (exponent < 0) {
    // For 0.00123 the digits are "123" and the exponent -3, so two zeros go between the separator
    // and the digits.
    text += "0" + format.decimal_separator + std::string(std::size_t(-exponent - 1), '0') + digits;
  } else {
    // Digits before the separator. 1234.5 has digits "12345" and exponent 3, so four go before it
    // and "5" after; 1200 has digits "12" and is filled up with two zeros.
    std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) {
      text += digits + std::string(whole - digits.size(), '0');
    } else {
      text += digits.substr(0, whole) + format.decimal_separator + digits.substr(whole);
    }
  }
  return text;
}

}  // namespace verifax
