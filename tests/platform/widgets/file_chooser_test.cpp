// SPDX-License-Identifier: GPL-3.0-or-later
// The file box speaks French whatever the desktop's language: folders,
// sizes and dates included.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/widgets/qt_file_chooser.h"

using namespace karvel::platform;

namespace {

TEST(QtFileChooserTest, NamesFoldersSizesAndDatesInFrenchOnAnEnglishDesktop)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directory(root / "dossier");
    writeFileAtomically(root / "export.csv", std::vector<unsigned char>(3000, 'a'));
    // HOME points at the temporary folder, so the box lists exactly "dossier" and export.csv.
    qputenv("HOME", dir.path().toUtf8()); // where the box opens
    // On a French desktop, French words in the box would prove nothing, so the test is skipped.
    if (QLocale::system().language() == QLocale::French)
        GTEST_SKIP() << "the test means a desktop in another language than French";

    QStringList shown;
    QString title;
    // fileToOpen blocks in the box's own event loop. A zero-delay timer armed beforehand runs
    // inside that loop, once the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        title = box->windowTitle();
        auto* view = box->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view);
        // The file model fills asynchronously, so the view is waited on for up to 3 s until it
        // shows the two entries.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }, 3000));
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
                shown << model->index(row, column, view->rootIndex()).data().toString();
        // Header texts are collected too, so "Name", "Size" and "Date Modified" would be caught
        // below.
        for (int column = 0; column < model->columnCount(); ++column)
            shown << model->headerData(column, Qt::Horizontal).toString();
        // Rejecting the box makes fileToOpen give no file, which the next check expects.
        box->reject();
    });
    QtFileChooser chooser;
    EXPECT_FALSE(chooser.fileToOpen(QStringLiteral("Importer des mots de passe"), QStringLiteral("Tous (*)")));
    EXPECT_EQ(title, QStringLiteral("Importer des mots de passe"));
    const QString all = shown.join(QStringLiteral(" | "));
    EXPECT_TRUE(all.contains(QStringLiteral("Dossier"))) << all.toStdString();
    // 3000 bytes / 1024 = 2.9297…, shown with a French decimal comma as 2,93 and with the unit
    // Kio.
    EXPECT_TRUE(all.contains(QStringLiteral("2,93 Kio"))) << all.toStdString();
    // The file was written just now, so its date is today, in the French short format.
    const QString today
        = QLocale(QLocale::French, QLocale::France).toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_TRUE(all.contains(today)) << all.toStdString();
    // None of these may appear: the English unit and size words, every English month abbreviation,
    // and the English column headers.
    for (const char* english : {"Folder", "KiB", "bytes", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                                "Oct", "Nov", "Dec", "Size", "Date Modified", "Name"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(english))) << english << " in " << all.toStdString();
}

// The ending says the format written: a name typed without one takes that
// of the type chosen in the box, and one typed with its own keeps it.
TEST(QtFileChooserTest, ANameTypedWithoutItsEndingTakesThatOfTheTypeChosen)
{
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    // Each case opens a new box and a new chooser. The last case keeps its own ".csv" although the
    // third type is chosen.
    const struct {
        int typesDown; // how far down the list of types the user went
        const char* typed;
        const char* written;
    } cases[] = {
        {0, "registre", "registre.csv"},
        {2, "registre", "registre.kdbx"},
        {1, "registre", "registre.xml"},
        {2, "registre.csv", "registre.csv"},
    };
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            auto* types = box->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            // Each Down key moves one type down the filter list: 0 stays on CSV, 1 reaches XML and
            // 2 reaches KDBX.
            for (int i = 0; i < c.typesDown; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            name->setText(QString::fromUtf8(c.typed));
            // Return in the name field accepts the box, so fileToSave returns with the typed name.
            QTest::keyClick(name, Qt::Key_Return);
        });
        QtFileChooser chooser;
        const auto chosen = chooser.fileToSave(QStringLiteral("Exporter le registre"),
                                               QStringLiteral("KeePassXC CSV (*.csv);;KeePass 2 XML (*.xml);;"
                                                              "Base KeePass (*.kdbx)"));
        ASSERT_TRUE(chosen) << c.typed;
        EXPECT_EQ(chosen->filename().string(), c.written) << c.typed << " after " << c.typesDown << " down";
    }
}

} // namespace
