#pragma once

// The further warnings of "qrx check --strict": signs that a translation may
// be wrong although it keeps its placeholders.

#include "FirstIndex.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qrx {

class StrictCheck {
public:
    // Each warning's text is handed over, to keep or to drop.
    using Warn = std::function<void(std::string)>;
    // An earlier entry's English text (english true) or translation again,
    // in UTF-8: only hashes of the texts are kept, and the texts are asked
    // for where hashes agree and for the warnings that show them.
    using Earlier = std::function<std::string(std::size_t index, bool english)>;

    explicit StrictCheck(Earlier earlier) : earlier_(std::move(earlier)) {}

    // The warnings for the entry at index (from 0), in file order, each
    // given to warn as the text after "warning: ". Texts in UTF-8; each one
    // is read a fixed number of times. An empty translation gets none.
    //  - a placeholder "{N}" that the English text lacks
    //  - different end punctuation (".", ":", "?", "!", and "…" or "...",
    //    which count as the same; the full-width forms and other languages'
    //    forms, such as the Greek question mark, as the plain ones)
    //  - a different number of line breaks (CRLF counts as one), or the
    //    same number of another kind (CR LF, LF, CR)
    //  - different numbers ("20" and "25"; "1.5" and "1,5" are the same)
    //  - different spaces or tabs at the start or at the end
    //  - the translation is the English text, unless that has fewer than
    //    four letters ("OK", "{0} MB", "%")
    //  - the same English text translated otherwise in an earlier entry
    //  - more than three times as many characters as an English text of
    //    10 characters or more
    void entry(std::size_t index, const std::string &english, const std::string &translated, const Warn &warn);

    // The same for an entry by itself: all but the warning that compares
    // it with earlier entries.
    static void TextWarnings(const std::string &english, const std::string &translated, const Warn &warn);

private:
    Earlier earlier_;
    // By English text: the first entry with a translation, and that
    // translation's hash.
    FirstIndex firstTranslation_;
};

}  // namespace qrx
