#pragma once

#include <functional>
#include <string>

#include "base/FileResult.h"

namespace calvex {

// Who may read a file the program writes. Usual: the old file's permissions are kept, a new file
// gets the usual ones. Private: the user alone (0600), whatever the old file allowed; for what
// holds a customer's channel plan and serial numbers (backups, diagnostics).
enum class FileAccess { Usual, Private };

// Replaces the file at path with contents in one step: a temporary file in the same folder is
// written, flushed to the disk and renamed over it, so a crash or a full disk never leaves a
// half-written file. Every file the program writes goes through here. beforeRename lets tests
// interrupt the save once the temporary file is complete: returning false abandons it. On
// failure the temporary file is removed and the old file is as it was.
FileResult<> ReplaceFileAtomically(const std::string& path, const std::string& contents,
                                   FileAccess access = FileAccess::Usual,
                                   const std::function<bool()>& beforeRename = {});

// Adds contents at the end of the file at path, creating it private to the user (0600) when
// missing, in one write that reaches the disk before this returns. For a record that grows by
// whole lines (the visit journal): a failed append is cut back, so the file ends with its last
// whole line, and a line a crash left cut short is cut off before the next append. CreateNew
// refuses a file that exists already, so that two records never share one; AppendExisting
// refuses a missing one. A symbolic link or anything but a regular file is refused.
enum class AppendMode { CreateOrAppend, CreateNew, AppendExisting };
FileResult<> AppendToFile(const std::string& path, const std::string& contents,
                          AppendMode mode = AppendMode::CreateOrAppend);

// Opens path to append to it (O_APPEND; readable as well), never through a symbolic link and only
// when it is a regular file; create: made private to the user when missing; mustBeNew: refused when
// it exists. The descriptor is the caller's to close.
FileResult<int> OpenForAppend(const std::string& path, bool create, bool mustBeNew = false);

}  // namespace calvex
