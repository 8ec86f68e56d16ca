#include "WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace marlix {

void WidgetPrompter::showMessage(const QString& text)
{
    QMessageBox::information(m_parent, QApplication::applicationDisplayName(), text);
}

bool WidgetPrompter::askYesNo(const QString& text)
{
    return QMessageBox::question(m_parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetPrompter::askYesNoDefaultNo(const QString& text)
{
    return QMessageBox::question(m_parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QString WidgetPrompter::askSaveFileName(const QString& caption, const QString& suggestedName, const QString& filter)
{
    return QFileDialog::getSaveFileName(m_parent, caption, suggestedName, filter);
}

} // namespace marlix
