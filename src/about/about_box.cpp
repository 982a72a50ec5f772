// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_box.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "about_box_layout.h"
#include "platform/application_info.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/taskbar.h"
#include "platform/widgets/twips.h"

static void initialiseAboutArt()
{
    Q_INIT_RESOURCE(about);
}

namespace karvel::about {

AboutBox::AboutBox(AboutServices services)
    : services_(services)
{
    initialiseAboutArt();
}

AboutBox::~AboutBox()
{
    delete window_.data();
}

void AboutBox::show()
{
    // The first show places the box; showing it again only brings it to the
    // front, wherever the user has moved it.
    if (!window_)
        load();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AboutBox::placeOnScreen()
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

// The window and its controls, then the load handler, before the first show.
void AboutBox::load()
{
    auto* dialog
        = new QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("frmAbout"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(platform::makeFont({}));
    dialog->setPalette(platform::lightPalette()); // the box looks the same on a dark desktop
    dialog->setFixedSize(platform::twipsToPixels(ClientWidthTwips), platform::twipsToPixels(ClientHeightTwips));
    controls_ = platform::buildForm<AboutBoxControls>(dialog, aboutBoxTable()).controls;
    QPushButton* ok = controls_.okButton;
    QPushButton* sysInfo = controls_.systemInfoButton;
    ok->setAutoDefault(true);
    ok->setDefault(true); // Enter, unless another button has the focus
    sysInfo->setAutoDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept); // Escape rejects: the same close
    QObject::connect(sysInfo, &QPushButton::clicked, dialog, [this] { startSystemInformation(); });
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, this] {
        dialog->deleteLater();
        services_.program.windowClosed();
    });
    window_ = dialog;

    // load handler.
    const QString title = QString::fromUtf8(platform::ApplicationTitle);
    dialog->setWindowTitle(tr("À propos de ") + title);
    controls_.versionLabel->setText(
        tr("Version %1.%2.%3").arg(platform::VersionMajor).arg(platform::VersionMinor).arg(platform::VersionRevision));
    controls_.titleLabel->setText(title);
    controls_.descriptionLabel->setText(QString::fromUtf8(Description));

    placeOnScreen();
    platform::keepOutOfTaskbar(*dialog);
    ok->setFocus();
}

} // namespace karvel::about
