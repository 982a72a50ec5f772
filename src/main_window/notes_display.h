// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace karvel::main_window {

// The notes field, for notes of any length a record may hold, without the
// window freezing while Qt lays them out. Qt wraps a line at its words in a
// time that grows with the square of the longest run without a space (a
// pasted key or a 1 MiB base64 blob took minutes), and lays out a line
// whole: such a run is wrapped anywhere instead, and notes longer than the
// field can lay out within a frame show their beginning, read-only, with a
// line saying how long they are; they are kept whole all the same.
class NotesDisplay : public QObject {
    Q_OBJECT
public:
    NotesDisplay(QPlainTextEdit* field, QObject* parent);

    void show(const QString& notes);
    // Whether the field holds the notes whole (else their beginning, which
    // cannot be changed there).
    bool whole() const noexcept { return whole_; }

    // The longest notes shown whole, in characters: laid out within a frame.
    static constexpr qsizetype ShownWhole = qsizetype{32} * 1024;
    // A run without a space longer than this is wrapped anywhere.
    static constexpr qsizetype LongestRunWrappedAtWords = 1024;

private:
    void wrapFor(const QString& text);
    void onContentsChange(int position, int removed, int added);

    QPlainTextEdit* field_;
    bool whole_ = true;
};

} // namespace karvel::main_window
