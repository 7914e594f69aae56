/*
 * Turns bytes in one of the WHATWG encodings other than UTF-8 into UTF-8 text. `run` feeds each
 * byte, then END, to a decoder object that keeps its pending lead bytes in its own fields. The
 * decoder writes code points into a Sink and answers with a Step: how many of the bytes it already
 * took `run` must step back over and read again, or that the stream is finished. A fresh decoder
 * is made for each call, so no state passes between inputs. The single-byte tables, x-user-defined
 * and replacement need no state and skip the loop; `decode_with_standard_decoder` picks the
 * decoder by encoding name.
 */
#include "platform/encoding_decoders.h"

#include "platform/encoding_indexes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace lf {

namespace index = encoding_index;

namespace {

// `run` widens each byte through unsigned char, so every real byte is 0..255 and -1 can never be
// mistaken for one.
constexpr int END = -1;  // the end of the byte stream, handed to a decoder like a byte

// The decoded text: UTF-8, one U+FFFD per error.
struct Sink {
  std::string text;

  // Standard UTF-8 by range; for example U+20AC is at least 0x800 and below 0x10000, so it becomes
  // E2 82 AC.
  void put(char32_t cp) {
    if (cp < 0x80) {
      text.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  void error() { put(0xFFFD); }
};

// What a decoder did with one byte: how many of the bytes it had read go back in front of the
// stream to be read again (the standard's "prepend"), or that the stream is finished.
struct Step {
  int unread = 0;
  bool finished = false;
};
// FINISHED stops `run`; next() means the byte was used and nothing is read again.
constexpr Step FINISHED{0, true};
constexpr Step next() { return {}; }
// An error after which `byte` is read again when it is an ASCII byte.
Step error_keeping_ascii(Sink& out, int byte) {
  out.error();
  // An unread count of 1 makes `run` step back, so the ASCII byte starts fresh. END is negative
  // and gives 0.
  return {byte >= 0 && byte < 0x80 ? 1 : 0, false};
}

// The end of the stream for a decoder that may hold a lead byte: a lead byte left over is an
// error.
Step end_after_lead(int& lead, Sink& out) {
  // With a lead pending, this reports one error and returns next(), so `run` hands END over again;
  // now lead is 0 and the decoder finishes.
  if (lead == 0) return FINISHED;
  lead = 0;
  out.error();
  return next();
}

bool in(int byte, int low, int high) { return byte >= low && byte <= high; }

// Feeds every byte and then the end of the stream to `decoder` until it says it is finished.
template <class Decoder>
std::string run(std::string_view bytes, Decoder decoder) {
  Sink out;
  out.text.reserve(bytes.size() + bytes.size() / 2);
  std::size_t i = 0;
  for (;;) {
    // Once past the end, every call gets END. A decoder that does not finish on END keeps getting
    // END.
    const int byte = i < bytes.size() ? static_cast<unsigned char>(bytes[i++]) : END;
    const Step step = decoder(byte, out);
    if (step.finished) break;
    // END itself never advanced `i`, so an unread count given at END counts only real bytes before
    // it.
    i -= static_cast<std::size_t>(step.unread);
  }
  return std::move(out.text);
}

// Bytes below 0x80 stand for themselves. A high byte indexes the 128-entry table at byte - 0x80,
// and an entry of 0 means no character, which gives U+FFFD.
std::string decode_single_byte(std::string_view bytes, const char16_t (&high)[128]) {
  Sink out;
  out.text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      out.put(byte);
    } else if (const char16_t cp = high[byte - 0x80]) {
      out.put(cp);
    } else {
      out.error();
    }
  }
  return std::move(out.text);
}

// gb18030's four-byte pointers; 0 where the pointer has no code point.
char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
  // Pointers 39420..188999 and those above 1237575 have no code point. From 189000 the mapping is
  // linear: 189000 gives U+10000.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer >= 189000) return 0x10000 + pointer - 189000;
  const auto* begin = index::GB18030_RANGES;
  const auto* end = begin + index::GB18030_RANGE_COUNT;
  // upper_bound finds the first range that starts after `pointer`, so the one before it holds
  // `pointer`. A range starting at P with code point C maps P+3 to C+3.
  const auto* after = std::upper_bound(begin, end, pointer, [](std::uint32_t p, const auto& range) {
    return p < range.pointer;
  });
  if (after == begin) return 0;
  const auto& range = *(after - 1);
  return range.code_point == 0 ? 0 : range.code_point + (pointer - range.pointer);
}

struct Gb18030Decoder {
  // 0 means "not yet read". Any byte kept here is nonzero: first is 0x81..0xFE, second 0x30..0x39,
  // third 0x81..0xFE.
  int first = 0, second = 0, third = 0;

  Step operator()(int byte, Sink& out) {
    if (byte == END) {
      if (first == 0 && second == 0 && third == 0) return FINISHED;
      first = second = third = 0;
      out.error();
      return next();
    }
    if (third != 0) {
      if (!in(byte, 0x30, 0x39)) {
        first = second = third = 0;
        out.error();
        // The first byte is dropped; `run` steps back three so the rest is decoded again.
        return {3, false};  // second, third and this byte are read again
      }
      const auto pointer = static_cast<std::uint32_t>(
          (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + byte - 0x30);
      first = second = third = 0;
      if (const char32_t cp = gb18030_ranges_code_point(pointer)) {
        out.put(cp);
      } else {
        out.error();
      }
      return next();
    }
    if (second != 0) {
      if (in(byte, 0x81, 0xFE)) {
        third = byte;
        return next();
      }
      first = second = 0;
      out.error();
      return {2, false};  // second and this byte are read again
    }
    if (first != 0) {
      if (in(byte, 0x30, 0x39)) {
        second = byte;
        return next();
      }
      const int lead = first;
      first = 0;
      if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFE)) {
        // Trails 0x40..0x7E subtract 0x40 and trails 0x80..0xFE subtract 0x41. Skipping 0x7F
        // leaves 190 columns per lead, so lead 0x81 with trail 0x80 is index 63.
        const int offset = byte < 0x7F ? 0x40 : 0x41;
        if (const char16_t cp = index::GB18030[(lead - 0x81) * 190 + byte - offset]) {
          out.put(cp);
          return next();
        }
      }
      return error_keeping_ascii(out, byte);
    }
    if (byte < 0x80) {
      out.put(static_cast<char32_t>(byte));
    } else if (byte == 0x80) {
      out.put(0x20AC);
    } else if (byte != 0xFF) {
      first = byte;
    } else {
      out.error();
    }
    return next();
  }
};

// The shape Big5, Shift_JIS and EUC-KR share: a lead byte, then a second byte that `Rules::pair`
// turns into a character; a failed pair reads an ASCII second byte again. `Rules::single`
// writes a byte that starts no pair, or says it is an error.
template <class Rules>
struct LeadByteDecoder {
  int lead = 0;

  Step operator()(int byte, Sink& out) {
    if (byte == END) return end_after_lead(lead, out);
    if (lead != 0) {
      // The lead is cleared before the pair is judged, so after success or error the next byte
      // starts fresh.
      const int l = std::exchange(lead, 0);
      return Rules::pair(l, byte, out) ? next() : error_keeping_ascii(out, byte);
    }
    if (Rules::is_lead(byte)) {
      lead = byte;
    } else if (!Rules::single(byte, out)) {
      out.error();
    }
    return next();
  }
};

struct Big5Rules {
  static bool is_lead(int byte) { return in(byte, 0x81, 0xFE); }
  static bool single(int byte, Sink& out) {
    if (byte >= 0x80) return false;
    out.put(static_cast<char32_t>(byte));
    return true;
  }
  static bool pair(int lead, int byte, Sink& out) {
    if (!in(byte, 0x40, 0x7E) && !in(byte, 0xA1, 0xFE)) return false;
    // Each lead has 157 trails: 63 in 0x40..0x7E and 94 in 0xA1..0xFE. For example, lead 0x81 with
    // trail 0xA1 gives 0xA1 - 0x62 = 63.
    const int pointer = (lead - 0x81) * 157 + byte - (byte < 0x7F ? 0x40 : 0x62);
    // The four pointers that stand for a letter with a combining mark.
    switch (pointer) {
      case 1133: out.put(0x00CA); out.put(0x0304); return true;
      case 1135: out.put(0x00CA); out.put(0x030C); return true;
      case 1164: out.put(0x00EA); out.put(0x0304); return true;
      case 1166: out.put(0x00EA); out.put(0x030C); return true;
      default: break;
    }
    const char32_t cp = index::BIG5[pointer];
    if (cp != 0) out.put(cp);
    return cp != 0;
  }
};

struct ShiftJisRules {
  static bool is_lead(int byte) { return in(byte, 0x81, 0x9F) || in(byte, 0xE0, 0xFC); }
  static bool single(int byte, Sink& out) {
    // Bytes up to 0x80 (0x80 included) map to themselves. 0xA1..0xDF are halfwidth katakana
    // U+FF61..U+FF9F.
    if (byte <= 0x80) {
      out.put(static_cast<char32_t>(byte));
    } else if (in(byte, 0xA1, 0xDF)) {
      out.put(0xFF61 - 0xA1 + static_cast<char32_t>(byte));
    } else {
      return false;
    }
    return true;
  }
  static bool pair(int lead, int byte, Sink& out) {
    if (!in(byte, 0x40, 0x7E) && !in(byte, 0x80, 0xFC)) return false;
    // Leads 0x81..0x9F and 0xE0..0xFC become consecutive rows of 188 trails; lead 0xE0 is row 31.
    // Pointers 8836..10715 map to U+E000..U+E757.
    const int pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + byte - (byte < 0x7F ? 0x40 : 0x41);
    if (in(pointer, 8836, 10715)) {  // the user-defined rows map onto the private-use area
      out.put(0xE000 - 8836 + static_cast<char32_t>(pointer));
      return true;
    }
    const char16_t cp = index::JIS0208[pointer];
    if (cp != 0) out.put(cp);
    return cp != 0;
  }
};

struct EucKrRules {
  static bool is_lead(int byte) { return in(byte, 0x81, 0xFE); }
  static bool single(int byte, Sink& out) { return Big5Rules::single(byte, out); }
  static bool pair(int lead, int byte, Sink& out) {
    if (!in(byte, 0x41, 0xFE)) return false;
    // 190 columns per lead, trails 0x41..0xFE.
    const char16_t cp = index::EUC_KR[(lead - 0x81) * 190 + byte - 0x41];
    if (cp != 0) out.put(cp);
    return cp != 0;
  }
};

struct EucJpDecoder {
  int lead = 0;
  bool jis0212 = false;

  Step operator()(int byte, Sink& out) {
    if (byte == END) return end_after_lead(lead, out);
    // 0x8E followed by A1..DF is a halfwidth katakana. 0x8F marks a three-byte JIS X 0212
    // character: its second byte becomes the lead, with the flag set.
    if (lead == 0x8E && in(byte, 0xA1, 0xDF)) {
      lead = 0;
      out.put(0xFF61 - 0xA1 + static_cast<char32_t>(byte));
      return next();
    }
    if (lead == 0x8F && in(byte, 0xA1, 0xFE)) {
      jis0212 = true;
      lead = byte;
      return next();
    }
    if (lead != 0) {
      const int l = lead;
      lead = 0;
      char16_t cp = 0;
      if (in(l, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
        // Both bytes are in A1..FE, giving a 94 by 94 grid; A1 A1 is pointer 0.
        const int pointer = (l - 0xA1) * 94 + byte - 0xA1;
        cp = jis0212 ? index::JIS0212[pointer] : index::JIS0208[pointer];
      }
      // The flag is cleared on success and on error alike, so it covers only one character.
      jis0212 = false;
      if (cp == 0) return error_keeping_ascii(out, byte);
      out.put(cp);
      return next();
    }
    if (byte < 0x80) {
      out.put(static_cast<char32_t>(byte));
    } else if (byte == 0x8E || byte == 0x8F || in(byte, 0xA1, 0xFE)) {
      lead = byte;
    } else {
      out.error();
    }
    return next();
  }
};

struct Iso2022JpDecoder {
  // ascii, roman, katakana and lead_byte are output states. trail_byte waits for the second byte
  // of a pair, escape_start follows ESC, and escape follows ESC $ or ESC (. output_state is where
  // a failed escape returns to.
  enum class State { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
  State state = State::ascii;
  State output_state = State::ascii;
  int lead = 0;
  bool output = false;  // an escape sequence was just read, with nothing written since

  Step operator()(int byte, Sink& out) {
    switch (state) {
      case State::ascii:
      case State::roman:
      case State::katakana:
      case State::lead_byte:
        if (byte == 0x1B) {
          state = State::escape_start;
          return next();
        }
        // END only finishes from an output state. The other states meet END on an error path that
        // returns to an output state, so the next END finishes.
        if (byte == END) return FINISHED;
        output = false;
        if (state == State::ascii && byte <= 0x7F && byte != 0x0E && byte != 0x0F) {
          out.put(static_cast<char32_t>(byte));
        } else if (state == State::roman && byte <= 0x7F && byte != 0x0E && byte != 0x0F) {
          // In Roman, 0x5C is the yen sign and 0x7E is the overline.
          out.put(byte == 0x5C ? 0x00A5 : byte == 0x7E ? 0x203E : static_cast<char32_t>(byte));
        } else if (state == State::katakana && in(byte, 0x21, 0x5F)) {
          out.put(0xFF61 - 0x21 + static_cast<char32_t>(byte));
        } else if (state == State::lead_byte && in(byte, 0x21, 0x7E)) {
          lead = byte;
          state = State::trail_byte;
        } else {
          out.error();
        }
        return next();
      case State::trail_byte:
        if (byte == 0x1B) {
          state = State::escape_start;
          // An escape inside a pair is an error, and ESC is then handled as the start of an
          // escape.
          out.error();
          return next();
        }
        state = State::lead_byte;
        if (in(byte, 0x21, 0x7E)) {
          if (const char16_t cp = index::JIS0208[(lead - 0x21) * 94 + byte - 0x21]) {
            out.put(cp);
            return next();
          }
        }
        out.error();  // at the end of the stream, the lead byte state then finishes
        return next();
      case State::escape_start:
        if (byte == 0x24 || byte == 0x28) {
          lead = byte;
          state = State::escape;
          return next();
        }
        output = false;
        state = output_state;
        out.error();
        // Neither $ nor ( follows ESC: this byte is read again in the restored state, unless it is
        // END.
        return {byte == END ? 0 : 1, false};
      case State::escape: {
        const int l = lead;
        lead = 0;
        std::optional<State> chosen;
        if (l == 0x28 && byte == 0x42) chosen = State::ascii;
        if (l == 0x28 && byte == 0x4A) chosen = State::roman;
        if (l == 0x28 && byte == 0x49) chosen = State::katakana;
        // Accepted: ESC ( B, ESC ( J, ESC ( I, ESC $ @ and ESC $ B.
        if (l == 0x24 && (byte == 0x40 || byte == 0x42)) chosen = State::lead_byte;
        if (chosen) {
          state = output_state = *chosen;
          const bool was_output = output;
          output = true;
          // An escape sequence right after another, with nothing written in between, still
          // switches state but adds one error.
          if (was_output) out.error();  // two escape sequences in a row
          return next();
        }
        output = false;
        state = output_state;
        out.error();
        // ESC is dropped. At END only the lead remains to be read again, since END was never
        // consumed.
        return {byte == END ? 1 : 2, false};  // the escape's lead and this byte are read again
      }
    }
    return FINISHED;
  }
};

struct Utf16Decoder {
  bool big_endian;
  // -1 means no pending byte, since 0 is a real byte. A lead surrogate is at least 0xD800, so 0
  // means none.
  int lead_byte = -1;
  char32_t lead_surrogate = 0;

  Step operator()(int byte, Sink& out) {
    if (byte == END) {
      if (lead_byte < 0 && lead_surrogate == 0) return FINISHED;
      lead_byte = -1;
      lead_surrogate = 0;
      out.error();
      return next();
    }
    if (lead_byte < 0) {
      lead_byte = byte;
      return next();
    }
    const auto unit =
        static_cast<char32_t>(big_endian ? (lead_byte << 8) + byte : (byte << 8) + lead_byte);
    lead_byte = -1;
    if (lead_surrogate != 0) {
      const char32_t high = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        out.put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        return next();
      }
      out.error();
      // The lone high surrogate is one error. The current unit is decoded again on its own, so it
      // may start a new pair.
      return {2, false};  // the unit's two bytes are read again
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate with no high one before it.
      out.error();
    } else {
      out.put(unit);
    }
    return next();
  }
};

std::string decode_user_defined(std::string_view bytes) {
  Sink out;
  // Bytes 0x80..0xFF map to U+F780..U+F7FF; 0xFF gives U+F7FF.
  for (unsigned char byte : bytes) out.put(byte < 0x80 ? byte : 0xF780 + (byte - 0x80));
  return std::move(out.text);
}

}  // namespace

std::optional<std::string> decode_with_standard_decoder(std::string_view bytes,
                                                        std::string_view encoding) {
  // GBK shares the gb18030 decoder.
  if (encoding == "GBK" || encoding == "gb18030") return run(bytes, Gb18030Decoder{});
  if (encoding == "Big5") return run(bytes, LeadByteDecoder<Big5Rules>{});
  if (encoding == "EUC-JP") return run(bytes, EucJpDecoder{});
  if (encoding == "ISO-2022-JP") return run(bytes, Iso2022JpDecoder{});
  if (encoding == "Shift_JIS") return run(bytes, LeadByteDecoder<ShiftJisRules>{});
  if (encoding == "EUC-KR") return run(bytes, LeadByteDecoder<EucKrRules>{});
  if (encoding == "UTF-16BE") return run(bytes, Utf16Decoder{true});
  if (encoding == "UTF-16LE") return run(bytes, Utf16Decoder{false});
  if (encoding == "x-user-defined") return decode_user_defined(bytes);
  // Any non-empty input becomes a single U+FFFD; empty input stays empty.
  if (encoding == "replacement") return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  // The logical and the visual Hebrew encodings decode alike.
  const std::string_view table = encoding == "ISO-8859-8-I" ? "ISO-8859-8" : encoding;
  // A linear search of the single-byte tables by name. No match (UTF-8 included) gives nullopt.
  for (std::size_t i = 0; i < index::SINGLE_BYTE_COUNT; ++i)
    if (table == index::SINGLE_BYTE[i].encoding)
      return decode_single_byte(bytes, index::SINGLE_BYTE[i].high);
  return std::nullopt;
}

}  // namespace lf
