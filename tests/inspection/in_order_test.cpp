// Pieces of a text made on several threads and written in order.

#include "inspection/in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace verifax {
namespace {

// Piece i: its number and as many letters as it says, so that pieces differ in length.
std::string Piece(std::size_t i) {
  return std::to_string(i) + std::string(i % 97, char('a' + i % 26)) + ";";
}

TEST(MakeInOrderTest, WritesEveryPieceInOrderWhateverTheWorkers) {
  for (const std::size_t count : {0, 1, 2, 7, 300}) {
    for (const int workers : {0, 1, 3, 8}) {
      SCOPED_TRACE(std::to_string(count) + " pieces, " + std::to_string(workers) + " workers");
      const std::size_t n = std::min<std::size_t>(count, std::size_t(std::max(workers, 1)));
      std::atomic<bool> wrong_worker{false};
      std::string written, expected;
      MakeInOrder(
          count, workers,
          [&](std::size_t i, std::size_t w, TextBlock& block) {
            if (block.size() != 0 || w != (n <= 1 ? 0 : i % n)) wrong_worker = true;
            block.Append(Piece(i));
            return true;
          },
          [&](const TextBlock& block) { written.append(block.data(), block.size()); });
      for (std::size_t i = 0; i < count; ++i) expected += Piece(i);
      EXPECT_EQ(written, expected);
      EXPECT_FALSE(wrong_worker);
    }
  }
}

// Pieces that come as they come: however many are allowed, they end at the first that
// is not there, whichever worker finds it.
TEST(MakeInOrderTest, PiecesEndWhereTheFirstOneIsMissing) {
  for (const int workers : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    std::string written, expected;
    MakeInOrder(
        SIZE_MAX, workers,
        [&](std::size_t i, std::size_t, TextBlock& block) {
          if (i >= 57) return false;
          block.Append(Piece(i));
          return true;
        },
        [&](const TextBlock& block) { written.append(block.data(), block.size()); });
    for (std::size_t i = 0; i < 57; ++i) expected += Piece(i);
    EXPECT_EQ(written, expected);
  }
}

// What a worker or the writing throws comes out; what was written by then is pieces in
// order, none of them the failed one or any after it.
TEST(MakeInOrderTest, AFailureStopsTheWorkAndComesOut) {
  for (const bool in_make : {true, false}) {
    SCOPED_TRACE(in_make ? "make throws" : "write throws");
    std::vector<std::size_t> written;
    auto run = [&] {
      MakeInOrder(
          200, 4,
          [&](std::size_t i, std::size_t, TextBlock& block) {
            if (in_make && i == 57) throw std::runtime_error("piece 57");
            block.Append(std::to_string(i));
            return true;
          },
          [&](const TextBlock& block) {
            const std::size_t i = std::stoul(std::string(block.data(), block.size()));
            if (!in_make && i == 57) throw std::runtime_error("piece 57");
            written.push_back(i);
          });
    };
    EXPECT_THROW(
        {
          try {
            run();
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "piece 57");
            throw;
          }
        },
        std::runtime_error);
    // Where the writing threw, every piece before it was written.
    if (!in_make) {
      EXPECT_EQ(written.size(), 57u);
    }
    EXPECT_LE(written.size(), 57u);
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], i);
  }
}

}  // namespace
}  // namespace verifax
