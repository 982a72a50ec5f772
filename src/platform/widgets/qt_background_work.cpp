// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_background_work.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "modal_box.h"

namespace karvel::platform {

namespace {

// Shared by the window's thread and the work's, which may outlive the call.
struct Progress {
    std::atomic<bool> done{false};
    std::exception_ptr error;
};

} // namespace

bool QtBackgroundWork::run(const QString& busyText, std::function<void()> work)
{
    auto progress = std::make_shared<Progress>();
    std::thread([progress, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            progress->error = std::current_exception();
        }
        progress->done = true;
    }).detach();

    QWidget* active = QApplication::activeWindow();
    QProgressDialog box(busyText, tr("Annuler"), 0, 0, active ? active : owner_);
    box.setWindowTitle(QStringLiteral("KARVEL"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setMinimumDuration(ShowAfterMs);
    QTimer::singleShot(ShowAfterMs, &box, [&box] { box.show(); });

    // The work's end is looked for here rather than signalled from its
    // thread, which may outlive this box.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress->done)
            loop.quit();
    });
    QObject::connect(&box, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    poll.start(10);
    if (!progress->done)
        loop.exec();
    poll.stop();
    const bool shown = box.isVisible();
    box.hide();
    if (shown)
        handBackActivation(active ? active : owner_);
    if (!progress->done)
        return false;
    if (progress->error)
        std::rethrow_exception(progress->error);
    return true;
}

} // namespace karvel::platform
