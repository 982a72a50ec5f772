// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QMargins>
#include <QWidget>

#include "main_window_layout.h"
#include "main_window_services.h"
#include "site_register/bound_fields.h"
#include "site_register/record_source.h"
#include "site_register/site_import.h"

class QAbstractButton;
class QContextMenuEvent;
class QKeySequence;
class QLineEdit;
class QMenu;
class QTimer;
class QPlainTextEdit;
class QToolButton;

namespace karvel::main_window {

class NavigationBar;
class PasswordReveal;
class SiteListModel;

// The main window: the command buttons, the five fields bound to the record
// source it owns, the navigation bar, and (beyond the right edge at start)
// the list panel.
class MainWindow : public QWidget, public BoundFields {
    Q_OBJECT
public:
    MainWindow(SiteRegister& siteRegister, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    RecordSource& recordSource() { return *recordSource_; }
    const MainWindowControls& ui() const { return ui_; }
    NavigationBar* navigationBar() const { return ui_.navigationBar; }
    PasswordReveal& passwordReveal() const { return *reveal_; }

    // Bound fields: site, address, user name, password, notes.
    void show(const SiteRecord& record) override;
    SiteRecord typed() const override;
    using QWidget::show;

    // Shows the window as the program starts: centred on the screen, the
    // list panel out of view, the focus on the first control that takes it.
    void showAtStart();
    // `Width`: the outer width in twips, frame included.
    void setWidthTwips(int outerWidthTwips);

    // Key code of Enter in the fields' KeyDown handlers.
    static constexpr int KeyEnter = 13;

    // Whether the register is locked (Ctrl+L, or idle): nothing of it shows.
    bool isLocked() const noexcept { return locked_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Record commands.
    void onNew(); // Nouveau
    void onModify(); // Modifier
    void onSave(); // Enregistrer
    void onDelete(); // Supprimer
    void lockFields();
    void unlockFields();
    void setFieldsLocked(bool locked);

    // The Enter chain through the record fields.
    void onSiteKeyDown(int KeyCode, int Shift);
    void onAddressKeyDown(int KeyCode, int Shift);
    void onUserNameKeyDown(int KeyCode, int Shift);
    void onPasswordKeyDown(int KeyCode, int Shift);
    struct EnterLink {
        QLineEdit* field;
        QWidget* next;
        void (MainWindow::*KeyDown)(int KeyCode, int Shift);
    };
    std::array<EnterLink, 4> enterChain() const;
    void moveOnEnter(const QLineEdit* field, int KeyCode);

    // List panel and window order.
    void onList(); // Liste
    void onCloseList(); // beside "Fermer la liste"
    void onAlwaysOnTop(); // Toujours apparent

    // Opening the site's address.
    void onGo(); // Go
    void openAddress(const QString& text);

    void onQuit();
    void bindList();

    // Daily use: copying with timed clearing, lock, a new master password,
    // a generated password, shortcuts for the command buttons.
    void installDailyUse();
    void addShortcut(const QKeySequence& keys, const std::function<void()>& action);
    void clickIfEnabled(QAbstractButton* button, void (MainWindow::*Click)());
    bool takeCopyKeys(QObject* watched, QEvent* event);
    bool takePasswordCopy(QObject* watched, QEvent* event);
    void copyPasswordSelection(bool cut);
    void takeOverCopyActions(QMenu& menu);
    void copySecret(const QString& text);
    void copyUserName();
    void copyPassword();
    void copyAddress();
    void copyFromRow(int row, const std::function<QString(const SiteRecord&)>& part);
    void showFieldMenu(QWidget* field, const QPoint& globalPos);
    void showWindowMenu(const QPoint& globalPos);
    void showRowMenu(const QPoint& gridPos);
    void addCopyActions(QMenu& menu);
    void generatePassword();
    void lockRegister();
    void setEnabledUnlessLocked(QWidget* control, bool enabled);
    void unlockRegister();
    void changeMasterPassword();
    // Import and export.
    void importRecords();
    void exportRecords();
    void centreOnScreen();
    void followOtherCopies();
    void followFrame();
    bool frameKnown() const;
    int horizontalFrame() const;
    void navigate(const std::function<void(RecordSource&)>& move);
    void focusFirstInTabOrder();

    MainWindowServices services_;
    MainWindowControls ui_{};
    std::vector<QWidget*> tabOrder_;
    PasswordReveal* reveal_;
    SiteListModel* listModel_ = nullptr;
    SiteRecord shown_;
    bool quitting_ = false;
    bool toldNoStayOnTop_ = false;
    SiteRegister& register_;
    bool locked_ = false;
    // What a lock keeps to give back at unlock.
    struct BeforeLock {
        std::optional<RecordBookmark> current;
        std::vector<std::pair<QWidget*, bool>> enabled;
        bool fieldsOpen = false;
    } beforeLock_;
    QTimer* clipboardTimer_ = nullptr;
    int outerWidthTwips_ = 0;
    int frameUsed_ = 0; // what the outer width last counted for the frame
    std::optional<QMargins> frameEstimate_; // the frame the window manager announced before the show
    bool placedWithRealFrame_ = false; // centred again once the real frame was known
    std::optional<RecordSource> recordSource_;
};

} // namespace karvel::main_window
