#include "ui/DialogEx.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <array>

namespace tamsel {

namespace {

// "*.pdf" as "*.[pP][dD][fF]".
QString AnyLetterCase(const QString& pattern) {
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper()) {
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

// Icons and type names from a file's name alone. Qt's own provider reads a file without a known
// extension to guess its type, and /proc/kmsg then blocks the dialog's helper thread, and with
// it the closing dialog, until the kernel logs something.
class TNameOnlyIconProvider : public QFileIconProvider {
  public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    // The description in the user's language, which Qt's own provider gives for folders in
    // English only.
    QString type(const QFileInfo& info) const override {
        const QMimeDatabase types;
        if (info.isDir()) return types.mimeTypeForName(QStringLiteral("inode/directory")).comment();
        return types.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

// The detail view's columns as wide as their texts: Japanese names, types and sizes are wider
// than the columns Qt sizes for English ones.
void FitColumnsToContents(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

bool IsUsableFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !IsPseudoFileSystem(folder);
}

}  // namespace

bool IsPseudoFileSystem(const QString& path) {
    constexpr unsigned long kFuseControlMagic = 0x65735543;  // not in the kernel's header
    static constexpr std::array<unsigned long, 15> kPseudo{
        PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,       TRACEFS_MAGIC,
        SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEVPTS_SUPER_MAGIC,
        PSTOREFS_MAGIC,   BPF_FS_MAGIC,       EFIVARFS_MAGIC,      BINFMTFS_MAGIC,
        SELINUX_MAGIC,    SMACK_MAGIC,        kFuseControlMagic,
    };
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return false;
    return std::find(kPseudo.begin(), kPseudo.end(), static_cast<unsigned long>(info.f_type)) !=
           kPseudo.end();
}

QStringList NameFilters(const QString& Filter) {
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << AnyLetterCase(pattern.trimmed());
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

TOpenDialogEx::TOpenDialogEx(QObject* Owner)
    : QObject(Owner), HelpText(QStringLiteral("ヘルプ(&H)")) {}

bool TOpenDialogEx::Execute() {
    return Run(QFileDialog::AcceptOpen);
}

bool TSaveDialogEx::Execute() {
    return Run(QFileDialog::AcceptSave);
}

QString TOpenDialogEx::StartFolder() const {
    for (const QString& folder :
         {InitialDir, FileName.isEmpty() ? QString() : QFileInfo(FileName).absolutePath()}) {
        if (IsUsableFolder(folder)) return QFileInfo(folder).absoluteFilePath();
    }
    return QDir::homePath();
}

bool TOpenDialogEx::Run(QFileDialog::AcceptMode mode) {
    if (Chooser) return Chooser(*this);
    TNameOnlyIconProvider icons;
    // Qt's own dialog widget rather than the desktop's, so that it can carry the Help button.
    QFileDialog dialog(qobject_cast<QWidget*>(parent()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setDirectory(StartFolder());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!Filter.isEmpty()) {
        // The case-folded patterns would only confuse in the filter's caption.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(NameFilters(Filter));
    }
    QString suffix = DefaultExt;
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    dialog.setSizeGripEnabled(Options & ofEnableSizing);
    if (!FileName.isEmpty()) dialog.selectFile(QFileInfo(FileName).fileName());
    FitColumnsToContents(dialog);
    if (Options & ofShowHelp) {
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
            QPushButton* help = buttons->addButton(HelpText, QDialogButtonBox::HelpRole);
            help->setObjectName(QStringLiteral("HelpButton"));
            connect(help, &QPushButton::clicked, this, &TOpenDialogEx::DoHelp);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

void TOpenDialogEx::DoHelp() {
    if (OnHelp) OnHelp(this);
}

}  // namespace tamsel
