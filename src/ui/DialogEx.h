// TOpenDialogEx and TSaveDialogEx: the file dialogs of the window, over Qt's own file dialog
// widget, with a Help button of their own.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace tamsel {

// The dialog's options, a set of these flags.
enum TOpenOption : unsigned {
    ofOverwritePrompt = 1u << 0,  // the save dialog asks before it returns an existing file
    ofHideReadOnly = 1u << 1,     // no read-only check box (Qt's dialog never has one)
    ofShowHelp = 1u << 2,         // a Help button, captioned HelpText, that calls OnHelp
    ofEnableSizing = 1u << 3,     // a size grip to resize the dialog
};
using TOpenOptions = unsigned;

class TOpenDialogEx : public QObject {
    Q_OBJECT
  public:
    // The owner, when it is a widget, is the window over which the dialog is shown.
    explicit TOpenDialogEx(QObject* Owner);

    // Shows the dialog and waits; true when the user confirmed a name, then in FileName.
    virtual bool Execute();

    // Pairs of description and patterns, all joined by "|"; patterns of one pair are joined
    // by ";": "PDF - Portable Document Format|*.pdf".
    QString Filter;
    // Added to a name typed without an extension; with or without its leading dot.
    QString DefaultExt;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    // The folder the dialog starts in; when empty, FileName's folder, else the home folder.
    // A folder on a pseudo file system (/proc, /sys …) is passed over for the next.
    QString InitialDir;
    QString FileName;
    QString HelpText;
    std::function<void(QObject* Sender)> OnHelp;

    // When set, Execute asks this in place of showing the dialog: it sets FileName and says
    // whether a name was chosen. Tests choose names through it.
    std::function<bool(TOpenDialogEx& Dialog)> Chooser;

    // The folder Execute starts in, as InitialDir and FileName name it.
    QString StartFolder() const;

  protected:
    bool Run(QFileDialog::AcceptMode mode);
    // Runs when the user presses the Help button.
    void DoHelp();
};

class TSaveDialogEx : public TOpenDialogEx {
    Q_OBJECT
  public:
    using TOpenDialogEx::TOpenDialogEx;
    bool Execute() override;
};

// Whether `path` lies on a file system of the kernel's own (proc, sysfs, debugfs …), whose files
// may block a reader for good or change when read.
bool IsPseudoFileSystem(const QString& path);

// Filter as the name filters of Qt's dialog. Patterns match in any letter case, as file names
// do on the system the filters were written for.
QStringList NameFilters(const QString& Filter);

}  // namespace tamsel
