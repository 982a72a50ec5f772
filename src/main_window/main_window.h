// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "main_window_layout.h"
#include "main_window_services.h"
#include "site_register/record_search.h"
#include "site_register/record_source.h"
#include "site_register/site_import.h"

class QAction;
class QContextMenuEvent;
class QKeySequence;
class QLineEdit;
class QMenu;
class QTimer;
class QPlainTextEdit;
class QToolButton;

namespace karvel::main_window {

class AutoType;
class FindWindow;
class Interchange;
class OneTimeCodes;
class RegisterMerging;
class NavigationBar;
class PasswordReveal;
class RecordEditor;
class RegisterLock;
class SecretCopies;
class SiteListModel;

// The main window: the command buttons, the five fields bound to the record
// source, the navigation bar, and (beyond the right edge at start) the list
// panel. It places itself, opens the list, keeps itself on top, opens the
// site's address, and composes its parts: the record editor, the lock, the
// clipboard copies and the import and export.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(SiteRegister& siteRegister, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    RecordSource& recordSource() { return *recordSource_; }
    const MainWindowControls& ui() const { return ui_; }
    NavigationBar* navigationBar() const { return ui_.navigationBar; }
    PasswordReveal& passwordReveal() const { return *reveal_; }

    // Shows the window as the program starts: centred on the screen, the
    // list panel out of view, the focus on the first control that takes it.
    void showAtStart();
    // `Width`: the outer width in twips, frame included.
    void setWidthTwips(int outerWidthTwips);

    // Whether the register is locked (Ctrl+L, or idle): nothing of it shows.
    bool isLocked() const noexcept;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // List panel and window order.
    void onList(); // Liste
    void onCloseList(); // beside "Fermer la liste"
    void onAlwaysOnTop(); // Toujours apparent

    // Opening the site's address.
    void onGo(); // Go
    void openAddress(const QString& text);

    void onQuit();
    void bindList();
    void unbindList();

    // Keys and menus of daily use, beside the buttons: shortcuts for the
    // commands, the fields', the list's and the window's menus.
    void installKeysAndMenus();
    void addCopyCommands(QMenu& menu) const;
    void showFieldMenu(QWidget* field, const QPoint& globalPos);
    void showWindowMenu(const QPoint& globalPos);
    void showRowMenu(const QPoint& gridPos);

    void centreOnScreen();
    void followOtherInstances();
    void followFrame();
    bool frameKnown() const;
    int horizontalFrame() const;
    void navigate(const std::function<void(RecordSource&)>& move);
    void goTo(RecordBookmark bookmark);
    // Rechercher (Ctrl+F): the search window over the records; the lock
    // closes it and lets go of what it read.
    void onFind();
    void forgetSearch();
    void focusFirstInTabOrder();

    MainWindowServices services_;
    MainWindowControls ui_{};
    std::vector<QWidget*> tabOrder_;
    PasswordReveal* reveal_;
    SiteListModel* listModel_ = nullptr;
    bool quitting_ = false;
    bool toldNoStayOnTop_ = false;
    int outerWidthTwips_ = 0;
    int frameUsed_ = 0; // what the outer width last counted for the frame
    std::optional<QMargins> frameEstimate_; // the frame the window manager announced before the show
    bool placedWithRealFrame_ = false; // centred again once the real frame was known
    // None while the register is locked.
    std::optional<RecordSource> recordSource_;
    // The parts, children of the window.
    RecordEditor* editor_;
    RegisterLock* lock_;
    SecretCopies* copies_;
    Interchange* interchange_;
    RegisterMerging* merging_;
    OneTimeCodes* codes_;
    AutoType* autoType_;
    // The commands the menus offer, each also reached by its key.
    struct Commands {
        QAction* copyUserName;
        QAction* copyPassword;
        QAction* copyAddress;
        QAction* copyCode;
        QAction* autoType;
        QAction* find;
        QAction* lockOrUnlock;
        QAction* changeMasterPassword;
        QAction* importRecords;
        QAction* exportRecords;
        QAction* mergeRegister;
        QAction* generatePassword;
    } commands_{};
    // While the search window is open: what it searches, and the window.
    std::optional<RecordSearch> search_;
    QPointer<FindWindow> findWindow_;
};

} // namespace karvel::main_window
