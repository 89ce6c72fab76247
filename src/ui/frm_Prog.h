// TfrmProg: the small window that shows how far a run has got and offers to stop it.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "optimiser/TamselPhase.h"

namespace tamsel {

class TfrmProg : public QWidget, public PhaseWindow {
    Q_OBJECT
  public:
    // Becomes frmProg, hidden until a run shows it.
    TfrmProg();
    ~TfrmProg() override;

    // The run writes its current phase into the title.
    void SetPhase(TRunPhase phase) override;
    // Shows the window above `owner`, which it then stays in front of.
    void ShowOver(QWidget* owner);

    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QLabel* Label1;

  protected:
    // Only the program hides this window; a close request stops the run, as the stop button.
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void Button1Click();
};

extern TfrmProg* frmProg;

}  // namespace tamsel
