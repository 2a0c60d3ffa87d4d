#include "cli/scratch_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "inspection/backup_save.h"

namespace verifax {

namespace fs = std::filesystem;

ScratchStore::ScratchStore(fs::path folder, std::string prefix, std::size_t span_at)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      no_scratch_(folder_.empty()),
      span_at_(span_at == 0 ? kSpillAt : span_at) {}

ScratchStore::~ScratchStore() {
  if (scratch_.empty()) return;
  file_.close();
  std::error_code ec;
  fs::remove(scratch_, ec);
  removed_on_interrupt_.reset();
}

void ScratchStore::Begin(std::size_t size) {
  // Spilled before the record would take the memory's records past a block, so that
  // their room stays what it was made (a string that grows doubles its room).
  if (SpillsBefore(size)) Spill();
  if (held_.capacity() < kSpillAt) held_.reserve(kSpillAt);
  if (SpanFull()) {
    span_from_ = held_.size();
    cuts_.push_back(Cut{span_from_, records_});
  }
  PackNumber(held_, size);
  ++records_;
}

bool ScratchStore::StartsSpan(std::size_t size) const {
  // As Begin cuts them.
  return held_.empty() || SpillsBefore(size) || SpanFull();
}

char* ScratchStore::Add(std::size_t size) {
  Begin(size);
  const std::size_t at = held_.size();
  held_.resize(at + size);
  return held_.data() + at;
}

void ScratchStore::Add(std::string_view text) {
  Begin(text.size());
  held_.append(text);  // (no room made first: a string's room is filled with zeros)
}

void ScratchStore::Clear() {
  held_.clear();
  cuts_.clear();
  span_from_ = 0;
  stored_ = 0;
  {
    std::lock_guard<std::mutex> lock(spans_mutex_);
    spans_.clear();
    blocks_ = blocks_in_file_ = 0;
    sealed_ = false;
  }
  records_ = 0;
  held_first_ = 0;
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
  {
    // The block's spans, cut where Add cut them.
    std::lock_guard<std::mutex> lock(spans_mutex_);
    std::size_t from = 0, first = held_first_;
    for (const Cut& cut : cuts_) {
      spans_.push_back(Span{stored_ + std::int64_t(from), cut.at - from, first, blocks_});
      from = cut.at;
      first = cut.first;
    }
    spans_.push_back(Span{stored_ + std::int64_t(from), held_.size() - from, first, blocks_});
    ++blocks_;
  }
  cuts_.clear();
  span_from_ = 0;
  stored_ += static_cast<std::int64_t>(held_.size());
  held_first_ = records_;
  Write();
}

void ScratchStore::Write() {
  // Written here: a thread of its own that wrote the blocks cost more than it saved, as
  // each block's room came back to this thread from the other one's cache.
  file_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  file_.flush();  // for the store's readers
  Published();
  held_.clear();
}

void ScratchStore::Published() {
  // Readers waiting for it are not woken: they look again soon (see WaitForSpan).
  std::lock_guard<std::mutex> lock(spans_mutex_);
  ++blocks_in_file_;
}

bool ScratchStore::WaitForSpan(std::size_t s) const {
  std::unique_lock<std::mutex> lock(spans_mutex_);
  auto readable = [&] {
    return s < spans_.size() && (sealed_ || spans_[s].block < blocks_in_file_);
  };
  // Woken when the store is made ready, and otherwise every kReaderPoll: a block goes to
  // the file every few hundred microseconds in a long run, and waking a thread on another
  // processor each time cost the thread filling the store more than the block's writing.
  while (!readable() && !sealed_) spans_changed_.wait_for(lock, kReaderPoll);
  return readable();
}

std::size_t ScratchStore::PrepareSpans() {
  {
    std::lock_guard<std::mutex> lock(spans_mutex_);
    if (sealed_) return spans_.size();
  }
  if (stored_ > 0) {
    // What memory holds goes after the rest, so that every span lies in the file.
    Spill();
    file_.flush();
  }
  std::size_t spans = 0;
  {
    std::lock_guard<std::mutex> lock(spans_mutex_);
    if (!held_.empty()) spans_.push_back(Span{-1, held_.size(), held_first_, blocks_});
    // Every span can be read now (if short, it is found short when read).
    spans = spans_.size();
    sealed_ = true;
  }
  spans_changed_.notify_all();
  // A record written short (the disk full, say) must not read as another.
  if (stored_ > 0 && !file_) throw std::runtime_error("a escrita do ficheiro temporário falhou");
  return spans;
}

std::string_view ScratchStore::SpanReader::Read(std::size_t s, std::string& room,
                                                std::size_t& first) {
  Span span;
  {
    std::lock_guard<std::mutex> lock(store_.spans_mutex_);
    span = store_.spans_[s];
  }
  first = span.first;
  room.resize(span.bytes + kReadSlack);
  std::memset(room.data() + span.bytes, 0, kReadSlack);
  if (span.offset < 0) {
    if (span.bytes > 0) std::memcpy(room.data(), store_.held_.data(), span.bytes);
  } else {
    if (!in_.is_open()) in_.open(store_.scratch_, std::ios::binary);
    in_.seekg(span.offset);
    in_.read(room.data(), static_cast<std::streamsize>(span.bytes));
    if (!in_ || static_cast<std::size_t>(in_.gcount()) != span.bytes)
      throw std::runtime_error("a leitura do ficheiro temporário falhou");
  }
  return std::string_view(room.data(), span.bytes);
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
