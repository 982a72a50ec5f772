// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_file_chooser.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QRegularExpression>

#include "modal_box.h"

namespace karvel::platform {

namespace {

// Qt's file box names folders, sizes and dates in the desktop's language
// whatever the program's: these speak French.
class FrenchFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isSymLink() && !info.exists())
            return QFileDialog::tr("Raccourci");
        if (info.isRoot())
            return QFileDialog::tr("Disque");
        if (info.isDir())
            return QFileDialog::tr("Dossier");
        return QFileIconProvider::type(info); // the kind of file, from the MIME database, in French already
    }
};

class FrenchSizesAndDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale french(QLocale::French, QLocale::France);
        switch (index.column()) {
        case 1: return files->isDir(source) ? QString() : french.formattedDataSize(files->size(source));
        case 3: return french.toString(files->lastModified(source), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(index, role);
        }
    }
};

std::optional<std::filesystem::path> runDialog(QWidget* owner, const QString& title, const QString& filters,
                                               QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(owner, title, QDir::homePath(), filters);
    // Qt's own box, not the desktop's: the desktop's speaks the desktop's
    // language, and looks as its theme wants.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave) {
        // A name typed without its ending takes that of the type chosen:
        // the ending is what says the format written.
        const auto takeSuffixOf = [&dialog](const QString& filter) {
            const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
            dialog.setDefaultSuffix(pattern.hasMatch() ? pattern.captured(1) : QString());
        };
        takeSuffixOf(dialog.selectedNameFilter());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, takeSuffixOf);
    }
    FrenchFileTypes types;
    dialog.setIconProvider(&types);
    dialog.setProxyModel(new FrenchSizesAndDates(&dialog));
    if (execOver(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace

std::optional<std::filesystem::path> QtFileChooser::fileToOpen(const QString& title, const QString& filters)
{
    return runDialog(owner_, title, filters, QFileDialog::AcceptOpen);
}

std::optional<std::filesystem::path> QtFileChooser::fileToSave(const QString& title, const QString& filters)
{
    return runDialog(owner_, title, filters, QFileDialog::AcceptSave);
}

} // namespace karvel::platform
