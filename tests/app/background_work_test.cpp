// SPDX-License-Identifier: GPL-3.0-or-later
// Long work off the window's thread: the windows keep living, Cancel ends
// the wait at once, and what the work throws comes back.
#include <chrono>
#include <thread>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/widgets/qt_background_work.h"
#include "site_register/master_key.h"
#include "site_register/register_error.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

QProgressDialog* busyBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QProgressDialog*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

TEST(QtBackgroundWorkTest, AHostileDerivationLeavesTheEventsFlowingAndCancelEndsTheWait)
{
    platform::QtBackgroundWork work;
    // Limits as a hostile backup may set them: seconds of work and 512 MiB.
    const KdfParams hostile = KdfParams::fresh(16, std::size_t(512) << 20);
    bool timerFired = false;
    QString shownText;
    QTimer::singleShot(20, [&] { timerFired = true; });
    // The user presses "Annuler" as soon as the box shows.
    QTimer cancelWhenShown;
    QObject::connect(&cancelWhenShown, &QTimer::timeout, [&] {
        if (QProgressDialog* box = busyBox(); box && shownText.isEmpty()) {
            shownText = box->labelText();
            if (auto* cancel = box->findChild<QPushButton*>())
                cancel->click(); // "Annuler"
        }
    });
    cancelWhenShown.start(20);
    const auto started = std::chrono::steady_clock::now();
    const bool finished = work.run(QStringLiteral("Vérification..."),
                                   [hostile] { MasterKey::derive(password("mot de passe"), hostile); });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(finished) << "cancelled";
    EXPECT_TRUE(timerFired) << "the window's events went on meanwhile";
    EXPECT_EQ(shownText, QStringLiteral("Vérification..."));
    EXPECT_LT(waited, std::chrono::milliseconds(1500)) << "the wait ends with Cancel, not with the work";
}

TEST(QtBackgroundWorkTest, QuickWorkEndsWithoutABoxAndItsErrorComesBack)
{
    platform::QtBackgroundWork work;
    std::thread::id ranOn;
    EXPECT_TRUE(work.run(QStringLiteral("..."), [&ranOn] { ranOn = std::this_thread::get_id(); }));
    EXPECT_NE(ranOn, std::this_thread::get_id()) << "off the window's thread";
    EXPECT_EQ(busyBox(), nullptr);
    EXPECT_THROW(work.run(QStringLiteral("..."), [] { throw WrongPassword(); }), WrongPassword);
    EXPECT_THROW(work.run(QStringLiteral("..."), [] { throw std::bad_alloc(); }), std::bad_alloc);
}

} // namespace
