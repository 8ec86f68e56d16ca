#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Prompter.h"

namespace marlix {

// The Prompter with real modal boxes, each centred on the given parent window.
class WidgetPrompter final : public Prompter
{
public:
    // Every box carries it, whichever window it opens over.
    static constexpr const char* BoxTitle = "Marlix Software Lobby";

    explicit WidgetPrompter(QWidget* parent) : m_parent(parent) {}

    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    bool askYesNoDefaultNo(const QString& text) override;
    QString askSaveFileName(const QString& caption, const QString& suggestedName, const QString& filter) override;

private:
    // The boxes may outlive the window they were meant for when it closes during a nested loop.
    QPointer<QWidget> m_parent;
};

} // namespace marlix
