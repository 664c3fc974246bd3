/*
 * Carries out changes to the open translation and sends their signals in a fixed order. The user's
 * edits pass through markEdited even when the text is equal, while setField then stays silent and
 * leaves Modified alone.
 */
#include "EditorDocument.h"

#include <utility>

namespace halvorn {

EditorDocument::EditorDocument(QObject *parent) : QObject(parent) {}

void EditorDocument::editTranslation(std::size_t entry, std::string_view text)
{
    if (Entries[entry].Translated != text) {
        emit translationChanging(entry, text);
        // Raised before the lock is requested, so a reader holding it can see the wait. Both
        // signals go out with the lock free: a slot taking this non-recursive mutex under it would
        // deadlock.
        editWaiting_.store(true, std::memory_order_relaxed);
        {
            const std::lock_guard lock(entriesLock_);
            Entries[entry].Translated = text;
        }
        editWaiting_.store(false, std::memory_order_relaxed);
        emit entryChanged(entry);
    }
    markEdited();
}

void EditorDocument::editField(Field f, std::string text)
{
    field(f) = std::move(text);
    markEdited();
    emit fieldEdited(f);
}

void EditorDocument::setField(Field f, std::string text)
{
    if (field(f) == text)
        return;
    field(f) = std::move(text);
    emit fieldSet(f);
}

void EditorDocument::markEdited()
{
    Modified = true;
    emit modifiedSet(true);
}

void EditorDocument::markSaved()
{
    Modified = false;
    emit modifiedSet(false);
}

void EditorDocument::beginReset(Reset reason)
{
    emit aboutToReset(reason);
}

void EditorDocument::endReset(Reset reason)
{
    emit reset(reason);
}

void EditorDocument::sort(TEntryCompare compare)
{
    emit aboutToReorder();
    SortEntries(Entries, compare);
    emit reordered();
}

}  // namespace halvorn
