#include "ui/DialogEx.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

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

}  // namespace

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

bool TOpenDialogEx::Run(QFileDialog::AcceptMode mode) {
    if (Chooser) return Chooser(*this);
    // Qt's own dialog widget rather than the desktop's, so that it can carry the Help button.
    QFileDialog dialog(qobject_cast<QWidget*>(parent()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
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
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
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
