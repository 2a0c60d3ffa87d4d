#pragma once

#include <filesystem>

namespace verifax {

/// Files that go when the program is interrupted (Ctrl+C, SIGTERM) before it removes them
/// itself: the report's temporary and scratch files, so that an interrupted run leaves
/// neither half a report nor its scratch behind. The first registration installs the
/// handler, which removes them and then lets the signal end the program as it would have.

/// Registers `path`; returns its slot for KeepOnInterrupt, or -1 when none is free (a
/// few files at once are all the program ever has).
int RemoveOnInterrupt(const std::filesystem::path& path);
/// The file of `slot` is no longer removed on an interrupt (it was removed or renamed);
/// `slot` becomes -1.
void KeepOnInterrupt(int& slot);

/// Removes a file from within a signal handler (platform code).
void RemoveFileInHandler(const std::filesystem::path::value_type* path);

}  // namespace verifax
