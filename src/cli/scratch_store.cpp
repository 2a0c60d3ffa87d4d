#include "cli/scratch_store.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

#include "inspection/backup_save.h"

namespace verifax {

namespace fs = std::filesystem;

ScratchStore::ScratchStore(fs::path folder, std::string prefix)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), no_scratch_(folder_.empty()) {}

ScratchStore::~ScratchStore() {
  if (scratch_.empty()) return;
  file_.close();
  std::error_code ec;
  fs::remove(scratch_, ec);
  removed_on_interrupt_.reset();
}

char* ScratchStore::Add(std::size_t size) {
  // Spilled before the record would take the memory's records past kSpillAt, so that
  // their room stays what it was made (a string that grows doubles its room).
  constexpr std::size_t kLongestLength = 10;  // a length as PackNumber writes it
  if (!held_.empty() && held_.size() + kLongestLength + size > kSpillAt) Spill();
  if (held_.capacity() < kSpillAt) held_.reserve(kSpillAt);
  PackNumber(held_, size);
  const std::size_t at = held_.size();
  held_.resize(at + size);
  return held_.data() + at;
}

void ScratchStore::Add(std::string_view text) {
  char* at = Add(text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
}

void ScratchStore::Clear() {
  held_.clear();
  stored_ = 0;
  if (!scratch_.empty()) {
    file_.clear();
    file_.seekp(0);
  }
}

void ScratchStore::Spill() {
  if (held_.empty() || no_scratch_) return;
  if (scratch_.empty()) {  // the first time: the file is made (a random device costs time)
    std::random_device random;
    for (int attempt = 0; attempt < 16 && scratch_.empty(); ++attempt) {
      fs::path candidate = folder_ / (prefix_ + "-" + std::to_string(random()) + ".tmp");
      std::error_code ec;
      if (fs::exists(candidate, ec)) continue;
      InterruptsDeferred deferred;  // until the handler knows the file
      file_.open(candidate, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
      if (file_) {
        scratch_ = candidate;
        removed_on_interrupt_ = std::make_unique<RemovedOnInterrupt>(scratch_);
      }
    }
    if (scratch_.empty()) {
      file_.close();
      no_scratch_ = true;
      return;
    }
  }
  file_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  stored_ += static_cast<std::int64_t>(held_.size());
  held_.clear();
}

void ScratchStore::Rewind() {
  file_.flush();
  file_.seekg(0);
  held_.clear();
  // A record written short (the disk full, say) must not read as another.
  if (!file_) throw std::runtime_error("a escrita do ficheiro temporário falhou");
}

void ScratchStore::Fill(std::string& data, std::size_t& at, std::int64_t& unread) {
  data.erase(0, at);
  at = 0;
  const auto take = static_cast<std::size_t>(std::min<std::int64_t>(unread, kSpillAt));
  const std::size_t had = data.size();
  data.resize(had + take);
  file_.read(data.data() + had, static_cast<std::streamsize>(take));
  if (static_cast<std::size_t>(file_.gcount()) != take)
    throw std::runtime_error("a leitura do ficheiro temporário falhou");
  unread -= static_cast<std::int64_t>(take);
}

}  // namespace verifax
