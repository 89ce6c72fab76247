// One optimisation run on a thread of its own, so that the window's event loop keeps running
// while the core works: the window repaints, and Esc and the stop button are answered in every
// phase. The run's phase and progress come back to the window's thread as queued calls; the
// cancel flag is the only way from the window to the run.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "optimiser/Tamsel.h"

namespace tamsel {

class TRunThread : public QObject, private PhaseWindow {
    Q_OBJECT
  public:
    // Starts `optimiser`'s run of `analyst` into `outputName`. Until the run has ended, nothing
    // else may touch `optimiser` or `analyst`.
    TRunThread(TTamsel& optimiser, TPDFAnalyst& analyst, std::string outputName,
               std::atomic<bool>& cancel);
    // Cancels a run that is still going and waits for its end: the core removes its temporary
    // file before the thread ends.
    ~TRunThread() override;
    TRunThread(const TRunThread&) = delete;
    TRunThread& operator=(const TRunThread&) = delete;

    // Runs the events of the calling (the window's) thread until the run has ended, and gives
    // the run's result, or raises the error that ended it, as the run would have on this
    // thread. When every event loop is told to end (a quit signal), the run is cancelled and
    // waited for.
    TCleanResult Wait();

  signals:
    // In the order of the run, on the thread that made this object.
    void PhaseChanged(tamsel::TRunPhase phase);
    void Progressed(int32_t position, bool finished);
    void Ended();

  private:
    // On the run's thread.
    void Run(TTamsel& optimiser, TPDFAnalyst& analyst, const std::string& outputName);
    void SetPhase(TRunPhase phase) override;
    void Report(int32_t position, bool finished);

    std::atomic<bool>& cancel_;
    int32_t lastPosition_ = -1;  // the run's thread's own: a repeated position is not sent
    bool ended_ = false;         // the window's thread's own: Ended has been delivered
    TCleanResult result_;        // read after the thread has been joined
    std::exception_ptr error_;
    std::thread thread_;  // last, so that everything it uses exists before it starts
};

}  // namespace tamsel
