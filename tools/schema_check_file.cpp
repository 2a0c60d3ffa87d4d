// verifax-schema-check: runs the schema check on files and prints what it finds, one
// line each ("linha N, coluna C: [rule] path: message"), then a summary on stderr with
// the time and the memory the identity keys took. For the bench and for looking at a
// file by hand; the front ends have their own output.
//
//   verifax-schema-check [--quiet] FILE...
//
// Exit status: 0 every file valid, 3 a file has problems, 2 a file could not be read.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "inspection/document.h"
#include "inspection/errors.h"
#include "schema/schema_check.h"

int main(int argc, char** argv) {
  bool quiet = false;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    verifax::Document document;
    try {
      document = verifax::Document::Load(argv[i]);
    } catch (const verifax::InspectionError& e) {
      std::cerr << argv[i] << ": " << e.what() << "\n";
      status = 2;
      continue;
    }
    const auto loaded = std::chrono::steady_clock::now();
    const verifax::schema::CheckResult result = verifax::schema::CheckDocument(document);
    const auto done = std::chrono::steady_clock::now();
    if (!quiet) {
      for (const auto* list : {&result.problems, &result.warnings}) {
        for (const verifax::schema::Finding& f : *list) {
          std::cout << "linha " << f.line << ", coluna " << f.column << ": ["
                    << (f.severity == verifax::schema::Severity::kProblem ? "" : "aviso ") << f.rule
                    << "] " << f.path << ": " << f.message << "\n";
        }
      }
    }
    const double load_s = std::chrono::duration<double>(loaded - start).count();
    const double check_s = std::chrono::duration<double>(done - loaded).count();
    std::fprintf(stderr,
                 "%s: %s, version %s, %lld problems, %lld warnings (load %.3f s, check %.3f s)\n",
                 argv[i], result.valid() ? "valid" : "invalid",
                 result.version.empty() ? "?" : result.version.c_str(),
                 static_cast<long long>(result.problem_count),
                 static_cast<long long>(result.warning_count), load_s, check_s);
    if (!result.valid() && status == 0) status = 3;
  }
  return status;
}
