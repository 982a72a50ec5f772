// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_about.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "frm_about_layout.h"
#include "platform/application_info.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/taskbar.h"
#include "platform/widgets/twips.h"

static void initialiseAboutArt()
{
    Q_INIT_RESOURCE(about);
}

namespace karvel::about {

frmAbout::frmAbout(AboutServices services)
    : services_(services)
{
    initialiseAboutArt();
}

frmAbout::~frmAbout()
{
    delete window_.data();
}

void frmAbout::Show()
{
    // The first show places the box; showing it again only brings it to the
    // front, wherever the user has moved it.
    if (!window_)
        Load();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void frmAbout::placeOnScreen()
{
    QPoint origin;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        origin = screen->geometry().topLeft();
    // The client area's place (move() would place the frame); Qt would centre
    // a dialog otherwise.
    window_->setGeometry(
        QRect(origin + QPoint(platform::twipsToPixels(ScreenLeftTwips), platform::twipsToPixels(ScreenTopTwips)),
              window_->size()));
}

// The window and its controls, then the Load handler, before the first show.
void frmAbout::Load()
{
    auto* dialog
        = new QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("frmAbout"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(platform::makeFont({}));
    dialog->setPalette(platform::lightPalette()); // the box looks the same on a dark desktop
    dialog->setFixedSize(platform::twipsToPixels(ClientWidthTwips), platform::twipsToPixels(ClientHeightTwips));
    controls_ = platform::buildForm<frmAboutControls>(dialog, frmAboutTable()).controls;
    QPushButton* ok = controls_.cmdOK;
    QPushButton* sysInfo = controls_.cmdSysInfo;
    ok->setAutoDefault(true);
    ok->setDefault(true); // Enter, unless another button has the focus
    sysInfo->setAutoDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept); // Escape rejects: the same close
    QObject::connect(sysInfo, &QPushButton::clicked, dialog, [this] { StartSysInfo(); });
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, this] {
        dialog->deleteLater();
        services_.program.windowClosed();
    });
    window_ = dialog;

    // Load handler.
    const QString title = QString::fromUtf8(platform::ApplicationTitle);
    dialog->setWindowTitle(tr("À propos de ") + title);
    controls_.lblVersion->setText(
        tr("Version %1.%2.%3").arg(platform::VersionMajor).arg(platform::VersionMinor).arg(platform::VersionRevision));
    controls_.lblTitle->setText(title);
    controls_.lblDescription->setText(QString::fromUtf8(Description));

    placeOnScreen();
    platform::keepOutOfTaskbar(*dialog);
    ok->setFocus();
}

} // namespace karvel::about
