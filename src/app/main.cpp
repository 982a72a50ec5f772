#include <exception>

#include <QApplication>
#include <QMessageBox>

#include "master_password_dialog.h"
#include "platform/application_info.h"
#include "platform/message_box.h"
#include "platform/process_hardening.h"
#include "platform/register_location.h"
#include "preview_window.h"
#include "register_opening.h"
#include "site_register/record_source.h"

// The one place where the program puts the real pieces together.
int main(int argc, char* argv[])
{
    karvel::platform::disableCoreDumps();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(karvel::platform::ApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(karvel::platform::VersionMajor)
                                            .arg(karvel::platform::VersionMinor)
                                            .arg(karvel::platform::VersionRevision));
    try {
        karvel::initialiseSodium();
        karvel::app::DialogPasswordPrompt prompt;
        karvel::platform::QtMessageBox messages;
        std::optional<karvel::SiteRegister> siteRegister
            = karvel::app::openRegisterAtStart(karvel::platform::registerFilePath(), prompt, messages);
        if (!siteRegister)
            return 0;

        karvel::app::PreviewWindow window;
        karvel::RecordSource recordSource(*siteRegister, window);
        window.show();
        return application.exec();
    } catch (const std::exception& error) {
        karvel::platform::QtMessageBox().show(
            QStringLiteral("KARVEL a rencontré une erreur et va se fermer :\n%1").arg(QString::fromUtf8(error.what())),
            karvel::platform::MsgBox::Stop);
        return 1;
    }
}
