#pragma once

// What must hold for any bytes given to the reader. Shared by the fuzz target
// and by the test that replays the fuzz corpus in the normal build.
//
// - Refusals: a damaged file has a message that says where (a byte offset),
//   a refused version only when the version is 2 or more.
// - Reading stops early without changing the answer: the bytes up to where
//   TranslationFileEnd, fed ever longer beginnings of the file, says the
//   reader has all it needs read as the whole file does, document or message.
// - A file that reads writes back to bytes no longer than the input (the
//   writer's length prefixes are the shortest ones) that read as the same
//   document, and writing that again gives the same bytes.

#include "TranslationDocument.h"

#include <cstring>
#include <string>
#include <string_view>
#include <variant>

namespace halvorn {

// Empty when all holds; otherwise what went wrong.
inline std::string CheckReader(std::string_view bytes)
{
    auto result = ParseTranslationFile(bytes);

    TranslationFileEnd end;
    std::size_t needed = 0;
    while (needed < bytes.size() && !end.reached(bytes.substr(0, needed)))
        ++needed;
    if (needed < bytes.size()) {
        const auto early = ParseTranslationFile(bytes.substr(0, needed));
        const auto *a = std::get_if<TranslationFile>(&result);
        const auto *b = std::get_if<TranslationFile>(&early);
        if ((a == nullptr) != (b == nullptr))
            return "the first " + std::to_string(needed) + " bytes read otherwise than the whole file";
        if (a && (a->Version != b->Version || a->Language != b->Language || a->Author != b->Author ||
                  a->Entries != b->Entries))
            return "the first " + std::to_string(needed) + " bytes read as another document";
        if (!a && std::get<ReadError>(result).message != std::get<ReadError>(early).message)
            return "the first " + std::to_string(needed) + " bytes give another message: " +
                   std::get<ReadError>(early).message;
    }
    if (const auto *error = std::get_if<ReadError>(&result)) {
        if (error->kind == ReadError::Kind::VersionRefused) {
            std::int32_t version = 0;
            if (bytes.size() < 4)
                return "version refused for a file shorter than a version number";
            for (int i = 0; i < 4; ++i)
                version |= static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                                                     << (8 * i));
            if (version < 2)
                return "version " + std::to_string(version) + " refused";
            if (error->message != kVersionNotRecognized)
                return "unexpected refusal text: " + error->message;
            return {};
        }
        const bool saysWhere = bytes.empty() ? error->message.find("empty") != std::string::npos
                                             : error->message.find("byte ") != std::string::npos;
        if (!saysWhere)
            return "damaged-file message without a position: " + error->message;
        return {};
    }

    const TranslationFile &file = std::get<TranslationFile>(result);
    if (file.Version >= 2)
        return "read a file of version " + std::to_string(file.Version);
    const std::string written = SerializeTranslationFile(file.Language, file.Author, file.Entries);
    if (written.size() > bytes.size())
        return "writing back gives " + std::to_string(written.size()) + " bytes from " +
               std::to_string(bytes.size());

    auto again = ParseTranslationFile(written);
    const auto *reread = std::get_if<TranslationFile>(&again);
    if (!reread)
        return "the written file does not read back: " + std::get<ReadError>(again).message;
    if (reread->Version != 1 || reread->Language != file.Language || reread->Author != file.Author ||
        reread->Entries != file.Entries)
        return "the written file reads back as a different document";
    if (SerializeTranslationFile(reread->Language, reread->Author, reread->Entries) != written)
        return "writing the document again gives other bytes";
    return {};
}

}  // namespace halvorn
