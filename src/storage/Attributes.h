#pragma once

// What a file carries besides its content and mode: its extended attributes,
// and with them its POSIX access ACL (kept by the system as the attribute
// "system.posix_acl_access").

namespace halvorn::storage {

// The mark a save puts on its new file, holding the name the file is to
// take, until it has taken it: what tells a later save of that file a copy
// left beside it by a save that was killed. It is never copied from one file
// to another.
inline constexpr char kSaveMark[] = "user.halvorn.save-for";

// Gives the file open as to every extended attribute of the file open as
// from, its ACL among them, and takes from it an access ACL that from does
// not have (one inherited from its folder's default ACL). The save mark is
// left out. Returns 0, or the errno of the first attribute that could not be
// read or set.
int CopyAttributes(int from, int to);

}  // namespace halvorn::storage
