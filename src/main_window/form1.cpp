// SPDX-License-Identifier: GPL-3.0-or-later
#include "form1.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "failure_messages/failure_messages.h"
#include "form1_layout.h"
#include "navigation_bar.h"
#include "password_reveal.h"
#include "platform/text.h"
#include "platform/widgets/frame_extents.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/secret_field.h"
#include "platform/widgets/svg_picture.h"
#include "platform/widgets/taskbar.h"
#include "platform/widgets/twips.h"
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

QIcon form1Icon()
{
    QIcon icon;
    for (int side : {16, 32})
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(platform::renderSvg(QStringLiteral(":/karvel/window_icon.svg"), QSize(side, side), ratio));
    return icon;
}

} // namespace

Form1::Form1(SiteRegister& siteRegister, MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , services_(services)
    , register_(siteRegister)
{
    initialiseMainWindowArt();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(Form1Caption));
    setWindowIcon(form1Icon());
    setFont(platform::makeFont({}));
    // The window pins its colours: the desktop's palette (a dark one, say)
    // must not put its text colours on the window's own backgrounds.
    setPalette(platform::lightPalette());
    platform::setBackground(this, FormBackColor);
    setFixedSize(clientWidthForOuterWidth(NarrowOuterWidthTwips, ToolFramePixels),
                 platform::twipsToPixels(ClientHeightTwips));

    platform::BuiltForm<Form1Controls> built
        = platform::buildForm<Form1Controls>(this, form1Table(), makeCustomControl);
    ui_ = built.controls;
    tabOrder_ = std::move(built.tabOrder);
    reveal_ = new PasswordReveal(ui_.Text4, this);
    platform::exposeAsSecret(ui_.Text4);
    // A locked field still shows its value: greyed, but legible on its colour.
    for (QWidget* field : std::initializer_list<QWidget*>{ui_.Text5, ui_.Text2, ui_.Text3, ui_.Text4, ui_.Text1}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text, LockedTextColor);
        field->setPalette(palette);
    }

    connect(ui_.Command1, &QToolButton::clicked, this, &Form1::Command1_Click);
    connect(ui_.Command11, &QToolButton::clicked, this, &Form1::Command11_Click);
    connect(ui_.Command2, &QToolButton::clicked, this, &Form1::Command2_Click);
    connect(ui_.Command3, &QToolButton::clicked, this, &Form1::Command3_Click);
    connect(ui_.Command4, &QToolButton::clicked, this, &Form1::Command4_Click);
    connect(ui_.Command9, &QToolButton::clicked, this, &Form1::Command9_Click);
    connect(ui_.Command10, &QToolButton::clicked, this, &Form1::Command10_Click);
    connect(ui_.Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    connect(ui_.Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    // Avant Propos: opens the About box without waiting for it.
    connect(ui_.Command8, &QToolButton::clicked, this, [this] { services_.about.Show(); });
    for (const EnterLink& link : enterChain())
        link.field->installEventFilter(this);
    NavigationBar* bar = ui_.Data1;
    connect(bar, &NavigationBar::firstClicked, this, [this] { navigate([](RecordSource& s) { s.MoveFirst(); }); });
    connect(bar, &NavigationBar::previousClicked, this,
            [this] { navigate([](RecordSource& s) { s.MovePrevious(); }); });
    connect(bar, &NavigationBar::nextClicked, this, [this] { navigate([](RecordSource& s) { s.MoveNext(); }); });
    connect(bar, &NavigationBar::lastClicked, this, [this] { navigate([](RecordSource& s) { s.MoveLast(0); }); });

    // Last: the record source fills the fields as it opens, and the list
    // shows its records.
    recordSource_.emplace(siteRegister, *this);
    connect(ui_.Command6, &QToolButton::clicked, this, [this] { services_.backup.Command6_Click(*recordSource_); });
    connect(ui_.Command7, &QToolButton::clicked, this, [this] { services_.backup.Command7_Click(*recordSource_); });
    bindList();
    followOtherCopies();
    installDailyUse();
}

void Form1::bindList()
{
    listModel_ = new SiteListModel(*recordSource_, this);
    ui_.DBGrid1->bind(listModel_, [this](int row) {
        navigate([row](RecordSource& s) { s.setBookmark(s.table().bookmarkAt(static_cast<std::size_t>(row))); });
    });
}

Form1::~Form1()
{
    // The list watches the record source: it goes first, while the record
    // source is still there to let go of it.
    delete listModel_;
    wipe(shown_);
}

// Another copy of the program (or a tool) may save the register: its file
// is replaced by a rename, which the folder's watch sees. The window then
// shows what that copy wrote, without touching what is being typed here.
void Form1::followOtherCopies()
{
    auto* watcher = new QFileSystemWatcher(this);
    watcher->addPath(platform::displayPath(recordSource_->registerPath().parent_path()));
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (locked_)
            return;
        try {
            recordSource_->followDisk();
        } catch (const RegisterError&) {
            // A file this copy cannot take up is said at its next write,
            // which needs it; a change in the folder is not the user's act.
        }
    });
}

void Form1::show(const SiteRecord& record)
{
    overwrite(shown_, record);
    ui_.Text5->setText(toQt(record.site));
    ui_.Text2->setText(toQt(record.adresse));
    ui_.Text3->setText(toQt(record.Nom));
    ui_.Text4->setText(toQt(record.Passe));
    ui_.Text1->setPlainText(toQt(record.notes));
    ui_.Text1->document()->setModified(false);
    reveal_->setRevealed(false);
}

SiteRecord Form1::typed() const
{
    // A field the user has not edited hands back exactly what it was given,
    // whatever the widget made of it for display.
    const auto line = [](const QLineEdit* field, const std::string& shown) {
        return field->isModified() ? fromQt(field->text()) : shown;
    };
    return {line(ui_.Text5, shown_.site), line(ui_.Text2, shown_.adresse), line(ui_.Text3, shown_.Nom),
            line(ui_.Text4, shown_.Passe),
            ui_.Text1->document()->isModified() ? fromQt(ui_.Text1->toPlainText()) : shown_.notes};
}

void Form1::showAtStart()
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
}

int Form1::horizontalFrame() const
{
    return horizontalFramePixels(*this,
                                 frameEstimate_ ? frameEstimate_->left() + frameEstimate_->right() : ToolFramePixels);
}

void Form1::setWidthTwips(int outerWidthTwips)
{
    outerWidthTwips_ = outerWidthTwips;
    frameUsed_ = horizontalFrame();
    setFixedWidth(clientWidthForOuterWidth(outerWidthTwips, frameUsed_));
}

void Form1::centreOnScreen()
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

bool Form1::event(QEvent* event)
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
            QMetaObject::invokeMethod(this, &Form1::followFrame, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool Form1::frameKnown() const
{
    return isVisible() && frameGeometry().size() != size();
}

void Form1::followFrame()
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

void Form1::focusFirstInTabOrder()
{
    for (QWidget* widget : tabOrder_) {
        if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Form1::navigate(const std::function<void(RecordSource&)>& move)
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
void Form1::Command4_Click()
{
    quitting_ = true;
    services_.program.end();
}

// Closing by the title bar keeps what was typed: it is written by the same
// rule as a move. If it cannot be written, the window stays open.
void Form1::closeEvent(QCloseEvent* event)
{
    if (quitting_ || locked_) {
        event->accept();
        if (locked_)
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
