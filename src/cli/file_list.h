#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace verifax {

/// The files that the FILE arguments of a run stand for.
struct FileList {
  /// To inspect, in order, each once: a FILE that is no folder as given (whether it
  /// exists is the run's to find out), a folder's files as the folder's path, a path
  /// separator and the name.
  std::vector<std::string> files;
  /// FILE arguments that stand for nothing to inspect (a folder without .xml files, a
  /// folder that cannot be read): one message each, without the program's name.
  std::vector<std::string> problems;
  /// Files named again (by another path, or by a folder), inspected once: one note each,
  /// without the program's name.
  std::vector<std::string> repeats;
  /// Some FILE is a folder.
  bool has_folder = false;
};

/// Lists the files of the FILE arguments. A folder stands for the files directly inside
/// it (not in its subfolders) whose extension is ".xml" in any letter case, in the order
/// of their names. `done` is what is done to each file, for the note on a file named
/// again: "inspecionado", or "verificado" for --check-only.
FileList ListFiles(const std::vector<std::string>& arguments,
                   std::string_view done = "inspecionado");

}  // namespace verifax
