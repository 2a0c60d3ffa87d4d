#pragma once

// Helpers shared by the command-line tests: scratch folders and whole-file bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace verifax::testing {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline fs::path Fixture(const std::string& name) {
  return fs::path(VERIFAX_FIXTURES) / name;
}

#ifndef _WIN32
/// What a program run left: its exit status and everything it wrote.
struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// Runs the shell command line `command` with no standard input, its output captured in
/// files in the folder `capture`.
inline Outcome RunShell(const std::string& command, const fs::path& capture) {
  fs::create_directories(capture);
  Outcome outcome;
  int status = std::system((command + " </dev/null >" + ShellQuote((capture / "out").string()) +
                            " 2>" + ShellQuote((capture / "err").string()))
                               .c_str());
  if (status != -1 && WIFEXITED(status)) outcome.exit = WEXITSTATUS(status);
  outcome.out = ReadBytes(capture / "out");
  outcome.err = ReadBytes(capture / "err");
  return outcome;
}
#endif

/// A fresh folder under the system's temporary folder, removed with everything in it
/// (write rights given back first) when the object goes.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "verifax-cli-XXXXXX").string();
#ifdef _WIN32
    // No mkdtemp: a name with this process's id (CTest runs tests in parallel processes),
    // and a folder that did not exist before.
    for (int tries = 0;; ++tries) {
      path_ = fs::path(pattern).replace_filename("verifax-cli-" + std::to_string(_getpid()) +
                                                 "-" + std::to_string(++counter_));
      std::error_code ec;
      if (fs::create_directory(path_, ec)) break;
      if (tries == 1000) {
        ADD_FAILURE() << "no new scratch folder beside " << path_.string();
        break;
      }
    }
#else
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
    // Reachable by the unprivileged user of the permission tests.
    chmod(path_.c_str(), 0755);
#endif
  }
  ~ScratchDir() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const {
    return path_;
  }

  /// Copies a fixture into `folder` (relative to this folder) under `name`.
  fs::path CopyFixture(const std::string& fixture, const std::string& name,
                       const std::string& folder = "") const {
    fs::path dir = path_ / folder;
    fs::create_directories(dir);
    fs::path target = dir / name;
    fs::copy_file(Fixture(fixture), target, fs::copy_options::overwrite_existing);
    return target;
  }

 private:
  fs::path path_;
#ifdef _WIN32
  static inline int counter_ = 0;
#endif
};

}  // namespace verifax::testing
