#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/Prompter.h"

namespace marlix::test {

// Records every text a box would show and gives the answers the test chose; never blocks.
class ScriptedPrompter : public Prompter
{
public:
    void showMessage(const QString& text) override { messages.append(text); }
    bool askYesNo(const QString& text) override
    {
        questions.append(text);
        return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
    }
    QString askSaveFileName(const QString& caption, const QString& suggestedName, const QString&) override
    {
        fileCaptions.append(caption);
        fileSuggestions.append(suggestedName);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }

    QStringList messages;
    QStringList questions;
    QStringList fileCaptions;
    QStringList fileSuggestions;
    // Answers given in order; No (or cancel) once they run out.
    QList<bool> yesNoAnswers;
    QStringList fileAnswers;
};

} // namespace marlix::test
