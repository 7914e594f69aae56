#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <sys/mman.h>

namespace lf {
namespace {

// A text a little longer than 2 GiB of which only the pages written to take memory. The 2 GiB
// before it are mapped without access, so a read before the text faults at once instead of
// finding whatever lies there.
class SparseHugeText {
 public:
  static constexpr std::size_t guard = std::size_t{1} << 31;
  static constexpr std::size_t size = (std::size_t{1} << 31) + (std::size_t{1} << 16);

  SparseHugeText() {
    void* base = mmap(nullptr, guard + size, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + guard, size, PROT_READ | PROT_WRITE) != 0) {
      munmap(base_, guard + size);
      base_ = nullptr;
    }
  }
  ~SparseHugeText() {
    if (base_) munmap(base_, guard + size);
  }
  SparseHugeText(const SparseHugeText&) = delete;
  SparseHugeText& operator=(const SparseHugeText&) = delete;

  bool mapped() const { return base_ != nullptr; }
  void write(std::size_t at, std::string_view bytes) {
    std::memcpy(base_ + guard + at, bytes.data(), bytes.size());
  }
  std::string_view text() const { return {base_ + guard, size}; }

 private:
  char* base_ = nullptr;
};

TEST(UnicodeText, CharactersPastTwoGibibytesAreReadWhereTheyAre) {
  SparseHugeText huge;
  if (!huge.mapped()) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
  // é, 𝄞 and a malformed lead byte near the end, and a Σ as the very last character.
  const std::size_t at = SparseHugeText::size - 64;
  huge.write(at, "\xC3\xA9\xF0\x9D\x84\x9E\xE2");
  huge.write(SparseHugeText::size - 2, "\xCE\xA3");
  const std::string_view text = huge.text();

  std::size_t i = at;
  EXPECT_EQ(next_char(text, i), U'\u00E9');
  EXPECT_EQ(i, at + 2);
  EXPECT_EQ(next_char(text, i), U'\U0001D11E');
  EXPECT_EQ(i, at + 6);
  EXPECT_EQ(next_char(text, i), U'\uFFFD');
  EXPECT_EQ(i, at + 7);

  std::size_t end = at + 6;
  EXPECT_EQ(previous_char(text, end), U'\U0001D11E');
  EXPECT_EQ(end, at + 2);
  EXPECT_EQ(previous_char(text, end), U'\u00E9');
  EXPECT_EQ(end, at);
  end = text.size();
  EXPECT_EQ(previous_char(text, end), U'\u03A3');
  EXPECT_EQ(end, text.size() - 2);

  // Neither end of the huge text is white space (zero bytes, then the Σ).
  EXPECT_EQ(trim_white_space(text).size(), text.size());
}

// ICU lowers a long text in pieces; a final sigma is told by its whole word, which no piece splits.
TEST(UnicodeText, LongTextsAreLowerCasedAsShortOnes) {
  std::string upper;
  std::string lower;
  for (int i = 0; i < 300000; ++i) {  // 2.7 MB
    upper += "\u039F\u0394\u039F\u03A3 ";
    lower += "\u03BF\u03B4\u03BF\u03C2 ";
  }
  EXPECT_TRUE(lower_case(upper) == lower);
  EXPECT_EQ(lower_case("\u039F\u0394\u039F\u03A3\u0391"), "\u03BF\u03B4\u03BF\u03C3\u03B1");
}

// What a frame draws of a text: NFC, without soft hyphens; a text already so, byte for byte.
TEST(UnicodeText, DrawnFormIsComposedWithoutSoftHyphens) {
  const std::pair<std::string, std::string> changed[] = {
      {"\u1112\u1161\u11AB\u1100\u1173\u11AF", "\uD55C\uAE00"},  // 한글 in conjoining jamo
      {"A\u0308rger", "\u00C4rger"},
      {"Cafe\u0301 de\u0301ja\u0300 vu", "Caf\u00E9 d\u00E9j\u00E0 vu"},
      {"o\u0308\u0304 \u304B\u3099", "\u022B \u304C"},
      {"Wa\u0308rme\u00ADpumpen\u00ADsteuerungs\u00ADsoftware", "W\u00E4rmepumpensteuerungssoftware"},
      {"\u00AD", ""},
      {"A\u00AD\u0308", "\u00C4"},  // the mark then stands on the letter
      {"ko\u00ADmisch \xFF", "komisch \uFFFD"},
      // Compatibility forms are drawn as written.
      {"\uFB01ne \u2460 \u00C5\u212B", "\uFB01ne \u2460 \u00C5\u00C5"},
  };
  for (const auto& [text, drawn] : changed) EXPECT_EQ(drawn_form(text), drawn) << text;
  const std::string kept[] = {
      "", "Plain ASCII, 50% off: it's here", "\u00C4rger im B\u00FCro", "\uD55C\uAE00 \uC81C\uBAA9",
      "\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F 1\uFE0F\u20E3",
      "Tie\u1AB0 rack", "\u0915\u093F \u0E01\u0E33", "bad \xFF byte \xED\xA0\x80",
      "Stra\u00DFe - hyphen \u2010 dash \u2011",
  };
  for (const auto& text : kept) EXPECT_EQ(drawn_form(text), text) << text;
}

}  // namespace
}  // namespace lf
