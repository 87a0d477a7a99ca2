#pragma once

#include <QString>

namespace quib {

// Whether the program at `path` is one that no other user could have put there or changed: a
// regular executable file owned by root or by this user and writable by nobody else, in a folder
// of the same kind, whose ancestors are root's or this user's and open to others for writing only
// when sticky. A link is judged both where it is and where it leads.
bool trustedProgramFile(const QString& path);

} // namespace quib
