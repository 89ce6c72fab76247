#include "ui/RunThread.h"

#include <QEventLoop>
#include <utility>

namespace tamsel {

TRunThread::TRunThread(TTamsel& optimiser, TPDFAnalyst& analyst, std::string outputName,
                       std::atomic<bool>& cancel)
    : cancel_(cancel), thread_([this, &optimiser, &analyst, outputName = std::move(outputName)] {
          Run(optimiser, analyst, outputName);
      }) {}

TRunThread::~TRunThread() {
    if (!thread_.joinable()) return;
    cancel_ = true;
    thread_.join();
}

void TRunThread::Run(TTamsel& optimiser, TPDFAnalyst& analyst, const std::string& outputName) {
    try {
        optimiser.Execute(
            &analyst, outputName, &cancel_,
            [this](int32_t, int32_t, int32_t position, bool finished) {
                Report(position, finished);
            },
            this, result_);
    } catch (...) {
        error_ = std::current_exception();
    }
    // Queued behind every report of the run. A call queued for this object is dropped when the
    // object goes first, so nothing reaches a window after the run's owner has let it go.
    QMetaObject::invokeMethod(
        this,
        [this] {
            ended_ = true;
            emit Ended();
        },
        Qt::QueuedConnection);
}

void TRunThread::SetPhase(TRunPhase phase) {
    QMetaObject::invokeMethod(
        this, [this, phase] { emit PhaseChanged(phase); }, Qt::QueuedConnection);
}

void TRunThread::Report(int32_t position, bool finished) {
    // The core reports every tenth object; the window needs to hear of each percent once.
    if (position == lastPosition_ && !finished) return;
    lastPosition_ = position;
    QMetaObject::invokeMethod(
        this, [this, position, finished] { emit Progressed(position, finished); },
        Qt::QueuedConnection);
}

TCleanResult TRunThread::Wait() {
    if (!ended_) {
        QEventLoop loop;
        connect(this, &TRunThread::Ended, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Told to end before the run did: the run goes, as with the stop button.
    if (!ended_) cancel_ = true;
    thread_.join();
    if (error_) std::rethrow_exception(error_);
    return result_;
}

}  // namespace tamsel
