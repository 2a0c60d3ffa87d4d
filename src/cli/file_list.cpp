/*
 * Turns the FILE arguments into the paths to work on, without duplicates. ListFiles adds an
 * argument that is no folder directly, and expands a folder through XmlFilesIn, adding each name
 * found in the same way, so that one set of resolved paths catches repeats across all arguments. A
 * folder that yields nothing leaves a message, and the arguments after it are still handled.
 */
#include "cli/file_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "inspection/file_io.h"
#include "inspection/text_util.h"

namespace verifax {

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool EndsWithSeparator(const std::string& path) {
  if (path.empty()) return false;
  const char last = path.back();
  return last == '/' || last == static_cast<char>(fs::path::preferred_separator);
}

// The names of the .xml files directly in `folder`; false with `error` set when it
// cannot be read.
bool XmlFilesIn(const fs::path& folder, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    // Kept apart from `ec`, which ends the loop: an entry whose type cannot be read is skipped and
    // the listing goes on.
    std::error_code type_error;
    if (AsciiUpper(Utf8(path.extension())) != ".XML" || !fs::is_regular_file(path, type_error))
      continue;
    names.push_back(Utf8(path.filename()));
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  // Directory iteration has no set order. The sort compares bytes, so "B.xml" comes before
  // "a.xml".
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

FileList ListFiles(const std::vector<std::string>& arguments, std::string_view done) {
  FileList list;
  std::set<fs::path> seen;  // what each listed file resolves to
  auto add = [&](const std::string& path) {
    std::error_code ec;
    // Resolves links and dots, and accepts a path whose last parts do not exist; on an error the
    // path as given serves as the key.
    fs::path key = fs::weakly_canonical(PathFromUtf8(path), ec);
    if (ec) key = PathFromUtf8(path);
    if (!seen.insert(key).second) {
      list.repeats.push_back("'" + path + "' já foi indicado: é " + std::string(done) +
                             " uma só vez");
      return;
    }
    // The path as given is listed, not its key, so the first spelling of a file is the one used.
    list.files.push_back(path);
  };
  for (const std::string& argument : arguments) {
    std::error_code ec;
    if (!fs::is_directory(PathFromUtf8(argument), ec)) {
      add(argument);
      continue;
    }
    list.has_folder = true;
    std::vector<std::string> names;
    std::string error;
    if (!XmlFilesIn(PathFromUtf8(argument), names, error)) {
      list.problems.push_back("não é possível ler a pasta '" + argument + "': " + error);
      continue;
    }
    if (names.empty()) {
      list.problems.push_back("a pasta '" + argument + "' não tem ficheiros .xml");
      continue;
    }
    const std::string prefix = EndsWithSeparator(argument)
                                   ? argument
                                   : argument + static_cast<char>(fs::path::preferred_separator);
    for (const std::string& name : names) add(prefix + name);
  }
  return list;
}

}  // namespace verifax
