#pragma once

// What the backup and the save ask of the operating system: backup_save_posix.cpp and
// backup_save_win32.cpp each give it for their platform.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace verifax::save_platform {

/// The characters that end a folder in a path.
extern const std::string_view kPathDelimiters;

/// What became of an attempt to give a file a new name.
enum class Placed {
  kDone,
  kTaken,   ///< something has that name already: it was left alone
  kFailed,  ///< not possible here (no hard links, no access, ...)
};

/// Gives the document a second name at `backup` (following a symbolic link to its
/// target), unless that name is taken.
Placed LinkBackup(const std::filesystem::path& document, const std::filesystem::path& backup);

/// Empty when `target` may be written (or does not exist); otherwise the system's reason
/// why not (read-only, no access, held open by another program without sharing).
std::string WriteRefusal(const std::filesystem::path& target);

/// The line an interrupt writes on stderr: "<program>: interrompido", and where the
/// original is when the run under way made a backup (`backup_path` not empty).
std::string InterruptedLine(std::string_view program, std::string_view backup_path);

/// A new file beside the target that only takes the target's place once it is complete
/// and on the disk, so that the target is always wholly old or wholly new. An interrupt
/// removes it (EndCleanlyOnInterrupt) until it has taken its place.
class ReplacementFile {
 public:
  explicit ReplacementFile(std::filesystem::path target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Creates the new file in the target's folder.
  bool Create();
  /// Writes all of `data`.
  bool Write(std::string_view data);
  /// Flushes to the disk, takes the target's permissions and puts the file in its place.
  bool Commit();
  /// Flushes to the disk and puts the file in the target's place by a plain rename, for a
  /// target of the program's own (a backup) that has nothing else to keep. (On Windows the
  /// replace-file call of Commit moves the target to a temporary name first, and leaves it
  /// there when another program holds it open.)
  bool CommitByRename();
  /// Flushes to the disk, takes the target's permissions and gives the file the name
  /// `name`, unless that name is taken (checked and claimed in one step); a taken name
  /// leaves the file as it is, to be given another name.
  Placed CommitAs(const std::filesystem::path& name);
  /// Removes the new file, if any.
  void Discard();
  /// The system's text for why the last call that failed did.
  std::string ErrorText() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace verifax::save_platform
