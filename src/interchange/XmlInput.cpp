// The look over an XML input before the reader sees it (see XmlInput.h).

#include "XmlInput.h"

namespace qrx::xml {

// Puts each piece of an input through a UTF-8 check and then a markup check in one pass, so a
// caller that goes on to parse must rewind first.
std::optional<FormatError> LookOverXml(InputText &in, const XmlRules &rules)
{
    Utf8Watch utf8;
    MarkupWatch markup(rules);
    std::int64_t zeroLine = 0;
    for (std::string_view piece = in.next(); zeroLine == 0; piece = in.next()) {
        piece = piece.substr(0, ThroughFirstZero(piece));
        if (!utf8.feed(piece) || piece.empty())
            break;
        for (const char c : piece) {
            if (c == '\0') {
                zeroLine = markup.line();
                break;
            }
            markup.take(c);
        }
    }
    markup.finish();
    if (utf8.failed())
        return FormatError{utf8.badLine(), "the file is not valid UTF-8"};
    if (zeroLine)
        return FormatError{zeroLine, "a 0 byte, which XML does not allow"};
    // A markup fault does not stop the loop, as bad UTF-8 or a 0 byte further on is reported ahead
    // of it.
    return markup.fault();
}

}  // namespace qrx::xml
