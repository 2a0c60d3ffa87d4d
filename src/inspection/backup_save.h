#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "inspection/document.h"
#include "inspection/inspection_run.h"

namespace verifax {

/// The backup's path: the document's folder and name, "_", the stamp "yyyymmdd_hhnnss",
/// ".bak", then the extension (from the name's last ".") with its dot made "_".
/// "C:\dados\saft.xml" at 14:30:05 on 12 May 2013 → "C:\dados\saft_20130512_143005.bak_xml".
/// A `number` from 2 on follows the stamp, for when that name is taken:
/// "C:\dados\saft_20130512_143005_2.bak_xml".
std::string BackupFileName(std::string_view document_path, const std::tm& local_time,
                           int number = 1);

/// Where a backup went and how.
struct BackupResult {
  std::string path;
  /// The backup is a second name of the document file itself (a hard link): no byte
  /// copied, and the save then gives the document a new file of its own. A run whose
  /// save fails turns it into a real copy (DetachBackup).
  bool linked = false;
};

/// Copies the document to its time-stamped backup beside it and logs the outcome. The
/// backup never replaces a file: when its name is taken (a run in the same second), it
/// takes the first free name with "_2", "_3", ..., and the name is claimed in the same
/// step that makes the file, so that two runs at once cannot both take it.
/// Throws InspectionError when the document is missing or the copy fails.
BackupResult BackupFile(const std::string& document_path, const std::tm& local_time, LogSink& log);

/// Makes a linked backup a file of its own, with the same bytes. Errors are ignored: the
/// backup stays as it was.
void DetachBackup(const BackupResult& backup);

/// Writes the document text over the document file, in the encoding it was read with,
/// and logs the outcome. Throws InspectionError when the file cannot be written.
void SaveFile(const std::string& document_path, Document& doc, LogSink& log);

/// Makes an interrupt end the program cleanly whatever it is doing: Ctrl-C, SIGTERM and a
/// closed terminal (SIGHUP), on Windows Ctrl-C, Ctrl-Break, a closed console, the end of
/// the session. The temporary file of a write under way is removed (the document stays
/// wholly old or wholly new), stderr gets "<program>: interrompido" and, when the run
/// under way has made a backup, where the original is; the program then ends as the
/// signal ends it (a shell shows 130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP; on
/// Windows the exit code is 130, or 143 for the end of the session). A front end calls
/// this once, as it starts.
void EndCleanlyOnInterrupt(std::string_view program);

/// While it lives, an interrupt (EndCleanlyOnInterrupt) removes the file at `path`, a
/// temporary file of the program's own.
class RemovedOnInterrupt {
 public:
  explicit RemovedOnInterrupt(const std::filesystem::path& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

 private:
  int slot_ = -1;
};

/// While it lives, an interrupt waits for it to end. A temporary file is made and given to
/// RemovedOnInterrupt under one, so that no interrupt comes between the two and leaves the
/// file behind. Only for those two steps: the wait holds up an interrupt.
class InterruptsDeferred {
 public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
};

/// While it lives, an interrupt names `backup_path` on stderr as the copy of the original.
class BackupNamedOnInterrupt {
 public:
  explicit BackupNamedOnInterrupt(const std::string& backup_path);
  ~BackupNamedOnInterrupt();
  BackupNamedOnInterrupt(const BackupNamedOnInterrupt&) = delete;
  BackupNamedOnInterrupt& operator=(const BackupNamedOnInterrupt&) = delete;
};

}  // namespace verifax
