// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "main_window_layout.h"
#include "main_window_services.h"
#include "site_register/record_search.h"
#include "site_register/record_source.h"
#include "typed_login.h"

namespace karvel::main_window {

class PreviousWindow;
class RecordChooser;
class RegisterLock;
class TypingThread;
struct TypingOutcome;

// The setting that chooses the global key, in the settings file.
inline constexpr const char* GlobalKeySetting = "SaisieAutomatique/ToucheGlobale";

// Auto-type: a record's login typed into another program's window by the
// keyboard, never through the clipboard. From KARVEL (Ctrl+Shift+V, the
// menus), the record shown goes into the window the user was in just
// before; from anywhere, the global key types the record the active
// window's title names, or the one chosen when it names none or several,
// after the master password if the register is locked. The target is made
// active again and checked before each field, never one of KARVEL's own
// windows; the typing runs off the window's thread, one at a time.
class AutoType : public QObject {
    Q_OBJECT
public:
    // `notes()`: the notes shown, as typed, whole.
    AutoType(MainWindowServices& services, const MainWindowControls& ui, std::function<std::string()> notes,
             std::optional<RecordSource>& records, RegisterLock& lock, QWidget* window);
    ~AutoType() override;

    // The record shown, as its fields hold it.
    void typeShown();
    // The record of a row of the list.
    void typeRow(int row);
    // The global key's press: into the active window.
    void typeIntoActiveWindow();

    bool typing() const;

private:
    bool sayIfImpossible();
    void grabGlobalKey();
    void typeIntoPrevious(const TypedLogin::Fields& fields);
    void typeInto(const platform::WindowFacts& target, const TypedLogin::Fields& fields);
    std::optional<RecordBookmark> choose(const std::string& title, const std::vector<RecordBookmark>& named);
    void forgetChoice();
    void ended(const TypingOutcome& outcome, const std::string& title);
    void sayFailure(const QString& text);

    MainWindowServices& services_;
    const MainWindowControls& ui_;
    std::function<std::string()> notes_;
    std::optional<RecordSource>& records_;
    RegisterLock& lock_;
    QWidget* window_;
    TypingThread* typing_;
    // The active window read on the window's thread, and the window before
    // KARVEL; none where keys cannot be typed, or the X server did not answer
    // (`unreachable_`).
    std::unique_ptr<platform::ActiveWindow> windows_;
    PreviousWindow* previous_ = nullptr;
    std::exception_ptr unreachable_;
    std::unique_ptr<platform::GlobalKey> globalKey_;
    QString globalKeyText_;
    bool toldImpossible_ = false;
    // The global key's way to the typing (the master password, the
    // chooser) is under way: another press waits for none of it.
    bool underWay_ = false;
    // While the chooser is open: what it searches, and the chooser.
    std::optional<RecordSearch> search_;
    QPointer<RecordChooser> chooser_;
};

} // namespace karvel::main_window
