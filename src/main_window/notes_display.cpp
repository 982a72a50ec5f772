// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes_display.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace karvel::main_window {

namespace {

// Counts consecutive non-space characters, resetting at each space, and stops as soon as a run
// exceeds the limit. For example, 1025 characters without a space return true at the 1025th; a
// 1024-character run returns false.
bool holdsLongRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > NotesDisplay::LongestRunWrappedAtWords)
            return true;
    }
    return false;
}

} // namespace

NotesDisplay::NotesDisplay(QPlainTextEdit* field, QObject* parent)
    : QObject(parent)
    , field_(field)
{
    // What is typed or pasted may bring such a run too.
    connect(field_->document(), &QTextDocument::contentsChange, this, &NotesDisplay::onContentsChange);
}

void NotesDisplay::show(const QString& notes)
{
    // Notes of up to 32768 characters show whole and stay editable. With 40000 characters, only
    // the first 32768 show, followed by the notice, and the field becomes read-only.
    whole_ = notes.size() <= ShownWhole;
    QString shown = whole_ ? notes : notes.left(ShownWhole);
    if (!whole_)
        shown += tr("\n\n[…] Ces notes comptent %L1 caractères : seuls les %L2 premiers sont affichés, et ils ne "
                    "peuvent pas être modifiés ici. KARVEL garde les notes entières.")
                     .arg(notes.size())
                     .arg(ShownWhole);
    // The wrap mode is set before the text goes in, so that the text is laid out under that mode
    // from the start.
    wrapFor(shown);
    field_->setReadOnly(!whole_);
    field_->setPlainText(shown);
}

void NotesDisplay::wrapFor(const QString& text)
{
    field_->setWordWrapMode(holdsLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void NotesDisplay::onContentsChange(int position, int, int added)
{
    // Once the mode is WrapAnywhere, it stays that way until the next show. Deleting the long run
    // does not switch the field back.
    if (added == 0 || field_->wordWrapMode() == QTextOption::WrapAnywhere)
        return;
    const QTextDocument* document = field_->document();
    // Only the blocks the insertion touched are scanned, from the block holding position to the
    // last block starting within the added range.
    for (QTextBlock block = document->findBlock(position); block.isValid() && block.position() <= position + added;
         block = block.next())
        if (holdsLongRun(block.text())) {
            field_->setWordWrapMode(QTextOption::WrapAnywhere);
            return;
        }
}

} // namespace karvel::main_window
