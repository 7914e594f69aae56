/*
 * Checks that KeptTexts.overlaps answers true exactly when a text lies inside a kept text or holds
 * one, and that take returns the kept texts in keep order. Fixed cases cover empty lists, near
 * misses, long one-letter runs and UTF-8; a seeded random run compares every answer with a plain
 * find.
 */
#include "commands/capture/kept_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lf {
namespace {

// Reference answer: true when either string contains the other; false for an empty list.
bool overlaps_by_find(const std::vector<std::string>& kept, const std::string& text) {
  for (const auto& k : kept)
    if (k.find(text) != std::string::npos || text.find(k) != std::string::npos) return true;
  return false;
}

TEST(KeptTexts, ATextInsideOrHoldingAKeptOneOverlaps) {
  // For example, kept "abcab" holds "bca", but "cabc" is contained in neither direction, so its
  // answer is false.
  const struct {
    std::vector<std::string> kept;
    std::string text;
    bool overlaps;
  } cases[] = {
      {{}, "anything", false},
      {{"The quick brown fox jumps"}, "The quick brown fox jumps high", true},
      {{"The quick brown fox jumps high"}, "quick brown", true},
      {{"The quick brown fox jumps high"}, "The quick brown fox jumps high", true},
      {{"The quick brown fox"}, "The quick brown cat", false},
      {{"abcab"}, "cabc", false},
      {{"abcab"}, "bca", true},
      {{"aaaaaaaaaaaaaaaaaaaazQQ", "b" + std::string(30000, 'a')}, std::string(20, 'a') + "z", true},
      {{"b" + std::string(30000, 'a')}, std::string(20, 'a') + "z", false},
      {{"\u6771\u4EAC"}, "\u4EAC", true},
      {{"\u6771\u4EAC\u306E"}, "\u4EAC\u6771", false},
      {{"abc", "xyz"}, "--xyz--", true},
  };
  for (const auto& c : cases) {
    KeptTexts kept;
    for (const auto& k : c.kept) kept.keep(k);
    EXPECT_EQ(kept.overlaps(c.text), c.overlaps) << c.text;
  }
}

// Random texts over two or three letters, where borders and repeats abound: the answers are those
// of a plain search, and the kept texts come back whole and in order.
TEST(KeptTexts, AnswersAsAPlainSearchDoes) {
  // Fixed seed, so each run draws the same texts; below(n) yields a value from 0 to n-1.
  std::uint64_t state = 26;
  auto below = [&](std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % n;
  };
  auto random_text = [&](std::size_t most) {
    std::string text(1 + below(most), 'a');
    const std::uint64_t letters = 2 + below(2);
    for (char& c : text) c = static_cast<char>('a' + below(letters));
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    KeptTexts kept;
    std::vector<std::string> plain;
    for (int i = 0; i < 40; ++i) {
      // Every third text may reach 60 characters and the others 12, so short texts often fall
      // inside long kept ones.
      const std::string text = random_text(i % 3 == 0 ? 60 : 12);
      const bool expected = overlaps_by_find(plain, text);
      ASSERT_EQ(kept.overlaps(text), expected) << text;
      // Only texts that overlap nothing are kept, so both lists grow the same way.
      if (!expected) {
        kept.keep(text);
        plain.push_back(text);
      }
    }
    ASSERT_EQ(kept.take(), plain);
  }
}

}  // namespace
}  // namespace lf
