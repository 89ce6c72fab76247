// Where the window finds the files that lie around the program: its settings and its help.
#pragma once

#include <QString>

namespace tamsel {

// The settings file: beside the program file, named after it with ".ini", when the program's
// folder is writable; otherwise "tamsel/tamsel.ini" in the user's configuration folder, since
// an installed program's folder is not writable by its users.
QString SettingsFileName(const QString& programFile, bool programFolderWritable,
                         const QString& configFolder);
// The same for this program and this user; an installed program (help file in share/doc)
// counts as one whose folder is not writable.
QString DefaultSettingsFile();

// "readme.txt" beside the program file or, for an installed program, in its documentation
// folder (share/doc/tamsel beside bin/); empty when neither exists.
QString HelpFileName(const QString& programFolder);

}  // namespace tamsel
