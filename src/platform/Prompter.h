#pragma once

#include <QString>

namespace marlix {

// How the logic talks to the user: modal message and Yes/No boxes and file dialogs. The window
// layer fills it with real boxes; tests script the answers.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual void showMessage(const QString& text) = 0;
    // True only when the user answers Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // The same, for a step the user should rather not take: Enter alone answers No.
    virtual bool askYesNoDefaultNo(const QString& text) { return askYesNo(text); }
    // The chosen file path, or empty when the user cancels.
    virtual QString askSaveFileName(const QString& caption, const QString& suggestedName, const QString& filter) = 0;
};

} // namespace marlix
