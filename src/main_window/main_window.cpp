// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "auto_type.h"
#include "failure_messages/failure_messages.h"
#include "interchange.h"
#include "main_window_layout.h"
#include "navigation_bar.h"
#include "one_time_codes.h"
#include "password_reveal.h"
#include "platform/text.h"
#include "platform/widgets/drawn_item_cache.h"
#include "platform/widgets/frame_extents.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/modal_box.h"
#include "platform/widgets/secret_field.h"
#include "platform/widgets/svg_picture.h"
#include "platform/widgets/taskbar.h"
#include "platform/widgets/twips.h"
#include "record_editor.h"
#include "register_lock.h"
#include "register_merging.h"
#include "secret_copies.h"
#include "site_grid.h"
#include "site_list_model.h"
#include "window_width.h"

// The pictures are compiled into this library, which a static link may
// otherwise leave out.
static void initialiseMainWindowArt()
{
    Q_INIT_RESOURCE(main_window);
}

namespace karvel::main_window {

namespace {

using platform::fromQt;
using platform::toQt;

QWidget* makeCustomControl(const platform::ControlRow& row, QWidget* parent)
{
    if (row.kind == platform::ControlKind::NavigationBar)
        return new NavigationBar(QString::fromUtf8(row.text), parent);
    return new SiteGrid(parent);
}

const QColor LockedTextColor(0x40, 0x40, 0x40);

QIcon programIcon()
{
    QIcon icon;
    for (int side : {16, 32})
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(platform::renderSvg(QStringLiteral(":/karvel/window_icon.svg"), QSize(side, side), ratio));
    return icon;
}

} // namespace

MainWindow::MainWindow(SiteRegister& siteRegister, MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , services_(std::move(services))
{
    initialiseMainWindowArt();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(MainWindowCaption));
    setWindowIcon(programIcon());
    setFont(platform::makeFont({}));
    // The window pins its colours: the desktop's palette (a dark one, say)
    // must not put its text colours on the window's own backgrounds.
    setPalette(platform::lightPalette());
    platform::setBackground(this, FormBackColor);
    setFixedSize(clientWidthForOuterWidth(NarrowOuterWidthTwips, ToolFramePixels),
                 platform::twipsToPixels(ClientHeightTwips));

    platform::BuiltForm<MainWindowControls> built
        = platform::buildForm<MainWindowControls>(this, mainWindowTable(), makeCustomControl);
    ui_ = built.controls;
    tabOrder_ = std::move(built.tabOrder);
    reveal_ = new PasswordReveal(ui_.passwordField, this);
    platform::exposeAsSecret(ui_.passwordField);
    // A locked field still shows its value: greyed, but legible on its colour.
    for (QWidget* field : ui_.recordFields()) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text, LockedTextColor);
        field->setPalette(palette);
    }

    // The parts. Only the lock reaches the register itself.
    editor_ = new RecordEditor(ui_, *reveal_, services_.messages, recordSource_, this);
    lock_ = new RegisterLock(
        siteRegister, ui_, *editor_, services_, recordSource_,
        [this] {
            unbindList();
            merging_->letConflictFilesGo();
        },
        [this] {
            bindList();
            recordSource_->addObserver(merging_);
            // What came while the register was closed or locked, once the
            // window is up: a register replaced from outside, conflict files.
            QTimer::singleShot(0, merging_, &RegisterMerging::takeUpConflictFiles);
        },
        this);
    const auto locked = [this] { return lock_->isLocked(); };
    copies_ = new SecretCopies(ui_, services_.clipboard, services_.clipboardClearsAfter, recordSource_, locked, this);
    interchange_ = new Interchange(services_, recordSource_, locked, this);
    merging_ = new RegisterMerging(services_, recordSource_, locked, this);
    codes_ = new OneTimeCodes([this] { return editor_->typedNotes(); }, services_, *copies_, locked, this);
    autoType_ = new AutoType(
        services_, ui_, [this] { return editor_->typedNotes(); }, recordSource_, *lock_, this);

    connect(ui_.quitButton, &QToolButton::clicked, this, &MainWindow::onQuit);
    connect(ui_.listButton, &QToolButton::clicked, this, &MainWindow::onList);
    connect(ui_.closeListButton, &QToolButton::clicked, this, &MainWindow::onCloseList);
    connect(ui_.alwaysOnTopBox, &QCheckBox::clicked, this, &MainWindow::onAlwaysOnTop);
    connect(ui_.goButton, &QPushButton::clicked, this, &MainWindow::onGo);
    // Avant Propos: opens the About box without waiting for it.
    connect(ui_.aboutButton, &QToolButton::clicked, this, [this] { services_.about.show(); });
    NavigationBar* bar = ui_.navigationBar;
    connect(bar, &NavigationBar::firstClicked, this, [this] { navigate([](RecordSource& s) { s.MoveFirst(); }); });
    connect(bar, &NavigationBar::previousClicked, this,
            [this] { navigate([](RecordSource& s) { s.MovePrevious(); }); });
    connect(bar, &NavigationBar::nextClicked, this, [this] { navigate([](RecordSource& s) { s.MoveNext(); }); });
    connect(bar, &NavigationBar::lastClicked, this, [this] { navigate([](RecordSource& s) { s.MoveLast(); }); });
    connect(ui_.backupButton, &QToolButton::clicked, this, [this] { services_.backup.onBackup(*recordSource_); });
    connect(ui_.restoreButton, &QToolButton::clicked, this, [this] { services_.backup.onRestore(*recordSource_); });

    // Last: the record source fills the fields as it opens, and the list
    // shows its records.
    lock_->openRecords();
    followOtherInstances();
    installKeysAndMenus();
}

bool MainWindow::isLocked() const noexcept
{
    return lock_->isLocked();
}

void MainWindow::unbindList()
{
    forgetSearch();
    ui_.siteList->unbind();
    delete listModel_;
    listModel_ = nullptr;
    ui_.navigationBar->setCurrentSite(QString());
    platform::forgetLastDrawnItem(); // the last cell the list or the search drew
}

void MainWindow::bindList()
{
    listModel_ = new SiteListModel(*recordSource_, this);
    ui_.siteList->bind(listModel_,
                       [this](int row) { goTo(recordSource_->table().bookmarkAt(static_cast<std::size_t>(row))); });
    // The record reached, as the navigation bar's value says it.
    const auto announce = [this](int row) {
        ui_.navigationBar->setCurrentSite(
            row < 0 ? QString() : platform::toQt(recordSource_->table().siteAt(static_cast<std::size_t>(row))));
    };
    connect(listModel_, &SiteListModel::currentRowChanged, this, announce);
    announce(listModel_->currentRow());
}

// A press in the list and a record chosen in the search go the same way: a
// move, with what was typed written back first.
void MainWindow::goTo(RecordBookmark bookmark)
{
    navigate([bookmark](RecordSource& s) {
        if (s.table().positionOf(bookmark))
            s.setBookmark(bookmark);
    });
}

MainWindow::~MainWindow()
{
    // The list watches the record source: it goes first, while the record
    // source is still there to let go of it.
    delete listModel_;
}

// Another instance of the program (or a tool) may save the register: its file
// is replaced by a rename, which the folder's watch sees. The window then
// shows what that instance wrote, without touching what is being typed here.
// A file copied over the register (by hand, or by a tool that writes in
// place) changes only the file: its own watch sees that, and the window
// takes it up once the writing has been quiet a moment.
void MainWindow::followOtherInstances()
{
    auto* watcher = new QFileSystemWatcher(this);
    // The names as the system holds them, not as a message shows them.
    const QString file = QFile::decodeName(QByteArray::fromStdString(recordSource_->registerPath().native()));
    watcher->addPath(
        QFile::decodeName(QByteArray::fromStdString(recordSource_->registerPath().parent_path().native())));
    watcher->addPath(file);
    auto* writtenInPlace = new QTimer(this);
    writtenInPlace->setSingleShot(true);
    writtenInPlace->setInterval(RegisterMerging::QuietFor);
    // Whether another file was taken up.
    const auto follow = [this] {
        if (lock_->isLocked())
            return false;
        try {
            return recordSource_->followDisk();
        } catch (const RegisterError&) {
            // A file this instance cannot take up is said at its next write,
            // which needs it; a change in the folder is not the user's act.
            return false;
        }
    };
    connect(writtenInPlace, &QTimer::timeout, this, [this, follow] {
        if (follow()) // a file copied over the register may lack what this machine wrote
            merging_->conflictFilesMayHaveCome();
    });
    connect(watcher, &QFileSystemWatcher::fileChanged, writtenInPlace, qOverload<>(&QTimer::start));
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this, watcher, file, follow] {
        // A file put in the register's place by a rename is another file:
        // it is watched in its turn.
        if (!watcher->files().contains(file))
            watcher->addPath(file);
        follow();
        merging_->conflictFilesMayHaveCome();
    });
}

void MainWindow::showAtStart()
{
    // Asked before the window appears, the frame lets it open at its outer
    // width and centred, with no move after it is shown.
    frameEstimate_ = platform::requestFrameExtents(*this);
    setWidthTwips(NarrowOuterWidthTwips);
    centreOnScreen();
    placedWithRealFrame_ = frameEstimate_.has_value();
    platform::keepOutOfTaskbar(*this);
    QWidget::show();
    followFrame();
    focusFirstInTabOrder();
    // It replaces the master-password box, which took the keyboard: some
    // window managers (openbox) leave the activation on the box gone, and
    // no key would reach the window until it is clicked.
    platform::handBackActivation(this);
}

int MainWindow::horizontalFrame() const
{
    return horizontalFramePixels(*this,
                                 frameEstimate_ ? frameEstimate_->left() + frameEstimate_->right() : ToolFramePixels);
}

void MainWindow::setWidthTwips(int outerWidthTwips)
{
    outerWidthTwips_ = outerWidthTwips;
    frameUsed_ = horizontalFrame();
    setFixedWidth(clientWidthForOuterWidth(outerWidthTwips, frameUsed_));
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const auto centred = [&](QSize outer) {
        return QPoint(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    };
    if (!frameKnown() && frameEstimate_) {
        // Not shown yet: the client area is placed inside the announced frame.
        const QPoint corner = centred(size().grownBy(*frameEstimate_));
        setGeometry(QRect(corner + QPoint(frameEstimate_->left(), frameEstimate_->top()), size()));
        return;
    }
    move(centred(frameGeometry().size())); // move() places the frame's corner
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::Resize:
    case QEvent::UpdateRequest:
        // A window manager that could not say beforehand what its frame
        // adds shows it only now: the outer width must count it.
        if (frameKnown() && (horizontalFrame() != frameUsed_ || !placedWithRealFrame_))
            QMetaObject::invokeMethod(this, &MainWindow::followFrame, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool MainWindow::frameKnown() const
{
    return isVisible() && frameGeometry().size() != size();
}

void MainWindow::followFrame()
{
    if (!frameKnown())
        return;
    if (horizontalFrame() != frameUsed_)
        setWidthTwips(outerWidthTwips_);
    if (!placedWithRealFrame_) {
        placedWithRealFrame_ = true;
        centreOnScreen();
    }
}

void MainWindow::focusFirstInTabOrder()
{
    for (QWidget* widget : tabOrder_) {
        if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void MainWindow::navigate(const std::function<void(RecordSource&)>& move)
{
    // In an empty table there is nowhere to go, and nothing to say.
    if (recordSource_->recordCount() == 0 && !recordSource_->hasPendingNew())
        return;
    try {
        move(*recordSource_);
    } catch (const RegisterError& error) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    }
}

// Quit: ends the program at once, asking nothing and writing nothing.
void MainWindow::onQuit()
{
    quitting_ = true;
    services_.program.end();
}

// Closing by the title bar keeps what was typed: it is written by the same
// rule as a move. If it cannot be written, the window stays open.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (quitting_ || lock_->isLocked()) {
        event->accept();
        if (lock_->isLocked())
            services_.program.windowClosed();
        return;
    }
    try {
        recordSource_->writePending();
        event->accept();
        services_.program.windowClosed();
    } catch (const RegisterError& error) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
        event->ignore();
    }
}

} // namespace karvel::main_window
