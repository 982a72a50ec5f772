// SPDX-License-Identifier: GPL-3.0-or-later
// A program of the tests' own, not KARVEL, for keys typed into another
// program: a login form of two fields. Enter writes what both fields hold
// on standard output, as the hexadecimal of their UTF-8 ("typed 6162 -",
// "-" for an empty field), then empties them and goes back to the first; a
// key that comes with Ctrl, Alt or Super held writes "shortcut" and the key;
// "active" each time its window becomes the active one, when keys reach it.
// Arguments: the window's title, and the file its lines are added to.
#include <cstdio>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QByteArray hexOf(const QString& text)
{
    return text.isEmpty() ? QByteArray("-") : text.toUtf8().toHex();
}

std::FILE* lines = stdout;

void say(const QByteArray& line)
{
    std::fputs(line.constData(), lines);
    std::fputc('\n', lines);
    std::fflush(lines);
}

class ShortcutWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            say("active");
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool modifierItself = key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt
                                        || key->key() == Qt::Key_Meta || key->key() == Qt::Key_Shift
                                        || key->key() == Qt::Key_AltGr || key->key() == Qt::Key_Super_L
                                        || key->key() == Qt::Key_Super_R;
            if (!modifierItself && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                say("shortcut " + QByteArray::number(key->key(), 16) + " "
                    + QByteArray::number(static_cast<int>(key->modifiers()), 16));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 2)
        lines = std::fopen(argv[2], "a");
    if (!lines)
        return 1;
    ShortcutWatch watch;
    application.installEventFilter(&watch);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("cible"));
    auto* name = new QLineEdit(&window);
    auto* secret = new QLineEdit(&window);
    auto* fields = new QVBoxLayout(&window);
    fields->addWidget(name);
    fields->addWidget(secret);
    const auto report = [&] {
        say("typed " + hexOf(name->text()) + " " + hexOf(secret->text()));
        name->clear();
        secret->clear();
        name->setFocus();
    };
    QObject::connect(name, &QLineEdit::returnPressed, report);
    QObject::connect(secret, &QLineEdit::returnPressed, report);
    window.resize(400, 120);
    window.show();
    name->setFocus();
    return QApplication::exec();
}
