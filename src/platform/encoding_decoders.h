// The decoders of the WHATWG Encoding Standard for every encoding but UTF-8: the single-byte
// encodings, gb18030 and GBK, Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR, UTF-16BE/LE,
// replacement and x-user-defined, with the standard's error handling (an error gives one U+FFFD,
// and the bytes the standard puts back in front of the stream are read again).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// `bytes` decoded into UTF-8 by the decoder of `encoding` (a name `encoding_for_label` gives);
// nullopt for UTF-8 and for names that are no such encoding.
std::optional<std::string> decode_with_standard_decoder(std::string_view bytes,
                                                        std::string_view encoding);

}  // namespace lf
