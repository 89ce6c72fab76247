#include "ui/ProgramFiles.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tamsel {

QString SettingsFileName(const QString& programFile, bool programFolderWritable,
                         const QString& configFolder) {
    const QFileInfo program(programFile);
    if (programFolderWritable) {
        return program.absolutePath() + QLatin1Char('/') + program.completeBaseName() +
               QStringLiteral(".ini");
    }
    return configFolder + QStringLiteral("/tamsel/tamsel.ini");
}

QString DefaultSettingsFile() {
    const QString folder = QCoreApplication::applicationDirPath();
    // An installed program (its help in share/doc, none beside it) never writes into its own
    // folder, not even when root runs it and could write to /usr/bin.
    const bool installed =
        HelpFileName(folder).endsWith(QStringLiteral("/share/doc/tamsel/readme.txt"));
    const bool writable = !installed && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    return SettingsFileName(
        QCoreApplication::applicationFilePath(), writable,
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString HelpFileName(const QString& programFolder) {
    const QDir folder(programFolder);
    for (const QString& candidate :
         {folder.filePath(QStringLiteral("readme.txt")),
          folder.filePath(QStringLiteral("../share/doc/tamsel/readme.txt"))}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return QString();
}

}  // namespace tamsel
