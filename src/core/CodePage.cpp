#include "CodePage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <iconv.h>

namespace halvorn {

namespace {

// Converts one byte alone, so that decoders that combine a letter with a
// following accent byte still give one character per byte. *incomplete is
// set when the byte only starts a longer sequence: then the encoding is not a
// single-byte code page.
std::optional<char32_t> DecodeByte(iconv_t cd, std::uint8_t byte, bool *incomplete)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    char in[1] = {static_cast<char>(byte)};
    char32_t out[4] = {};
    char *inp = in;
    char *outp = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) {
        *incomplete = errno == EINVAL;
        return std::nullopt;
    }
    // A decoder that holds a letter back to combine it flushes it now.
    if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    if (inLeft != 0 || sizeof out - outLeft != sizeof(char32_t))
        return std::nullopt;
    return out[0];
}

// The code pages that NameForLocale gives: iconv knows them wherever its
// converters are installed.
bool IsProgramCodePage(std::string_view upper)
{
    for (std::string_view known : {"CP874", "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256",
                                   "CP1257", "CP1258"})
        if (upper == known)
            return true;
    return false;
}

}  // namespace

std::optional<CodePage> CodePage::Load(std::string_view name, LoadFailure *failure)
{
    LoadFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = LoadFailure{};
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    iconv_t cd = iconv_open("UTF-32LE", upper.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // EINVAL is also what iconv says when the files of a converter it
        // lists are missing: the name counts as unknown only where the
        // converters work and the name is none of the code pages this
        // program uses itself.
        int error = errno;
        if (error == EINVAL && !IsProgramCodePage(upper)) {
            iconv_t probe = iconv_open("UTF-32LE", "CP1252");
            if (probe != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(probe);
                return std::nullopt;
            }
            error = errno;
        }
        failure->unknown = false;
        failure->error = error;
        return std::nullopt;
    }

    CodePage cp;
    cp.name_ = upper;
    for (int b = 0; b < 256; ++b) {
        bool incomplete = false;
        auto c = DecodeByte(cd, static_cast<std::uint8_t>(b), &incomplete);
        if (incomplete) {
            iconv_close(cd);
            return std::nullopt;
        }
        cp.toUnicode_[b] = c.value_or(static_cast<char32_t>(b));
    }
    iconv_close(cd);

    // Only a one-to-one table can give every byte back.
    for (int b = 0; b < 256; ++b)
        if (!cp.fromUnicode_.emplace(cp.toUnicode_[b], static_cast<std::uint8_t>(b)).second)
            return std::nullopt;
    return cp;
}

std::string CodePage::NameForLocale(std::string_view locale)
{
    // "ll_CC.codeset@modifier": the language and the modifier decide.
    std::string_view lang = locale.substr(0, locale.find_first_of("_.@"));
    std::string_view modifier;
    if (auto at = locale.find('@'); at != std::string_view::npos)
        modifier = locale.substr(at + 1);

    struct Row {
        const char *codePage;
        std::string_view languages;  // space-separated, with a space at both ends
    };
    static constexpr Row rows[] = {
        {"CP1250", " cs hr hu pl ro sk sl sq bs hsb dsb tk "},
        {"CP1251", " ru uk be bg mk kk ky tt mn ba sah tg cv os "},
        {"CP1253", " el "},
        {"CP1254", " tr "},
        {"CP1255", " he iw yi "},
        {"CP1256", " ar fa ur ug sd ps ckb "},
        {"CP1257", " lt lv et ltg sgs "},
        {"CP1258", " vi "},
        {"CP874", " th "},
    };
    // Serbian, Uzbek and Azerbaijani are written in two scripts.
    if (lang == "sr")
        return modifier == "latin" ? "CP1250" : "CP1251";
    if (lang == "uz" || lang == "az")
        return modifier == "cyrillic" ? "CP1251" : "CP1254";
    if (lang.empty() || lang.find(' ') != std::string_view::npos)
        return "CP1252";
    const std::string key = " " + std::string(lang) + " ";
    for (const Row &row : rows)
        if (row.languages.find(key) != std::string_view::npos)
            return row.codePage;
    return "CP1252";
}

std::string CodePage::LocaleFromEnvironment()
{
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char *v = std::getenv(var); v && *v)
            return v;
    return "C";
}

const CodePage &CodePage::System()
{
    static const CodePage cp = [] {
        const std::string name = NameForLocale(LocaleFromEnvironment());
        if (auto loaded = Load(name))
            return *std::move(loaded);
        LoadFailure failure;
        if (auto fallback = Load("CP1252", &failure))
            return *std::move(fallback);
        throw std::runtime_error(ConvertersMessage(name == "CP1252" ? name : name + " nor CP1252", failure.error));
    }();
    return cp;
}

std::string CodePage::ConvertersMessage(std::string_view names, int error)
{
    // iconv loads its converters from files; a system without them, or
    // one that refuses to open them (no descriptors left), has none. Its
    // EINVAL ("Invalid argument") for missing files would only mislead.
    std::string message = "cannot load the code page " + std::string(names) +
                          ": the system's character converters (iconv) are missing or could not be opened";
    if (error != 0 && error != EINVAL)
        message += std::string(" (") + std::strerror(error) + ")";
    return message;
}

std::optional<std::uint8_t> CodePage::fromUnicode(char32_t c) const
{
    auto it = fromUnicode_.find(c);
    if (it == fromUnicode_.end())
        return std::nullopt;
    return it->second;
}

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char32_t NextUtf8(std::string_view s, std::size_t &pos)
{
    const auto b0 = static_cast<unsigned char>(s[pos++]);
    if (b0 < 0x80)
        return b0;
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0 || b0 > 0xF4)
        return 0xFFFD;
    char32_t c = b0 & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    return c;
}

std::string CodePage::toUtf8(std::string_view bytes) const
{
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes)
        AppendUtf8(out, toUnicode(static_cast<std::uint8_t>(b)));
    return out;
}

std::optional<std::string> CodePage::fromUtf8(std::string_view utf8, char32_t *bad,
                                              std::size_t *badIndex) const
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++index) {
        const char32_t c = NextUtf8(utf8, pos);
        auto b = fromUnicode(c);
        if (!b) {
            if (bad)
                *bad = c;
            if (badIndex)
                *badIndex = index;
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

}  // namespace halvorn
