#include "WidgetPrompter.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

namespace marlix {

namespace {

// A modal box with the program's title; gives the button pressed. Its icon is named by what it
// says: Qt shows it as a picture without a name, which a screen reader announces as a bare "image".
QMessageBox::StandardButton runBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, QLatin1String(WidgetPrompter::BoxTitle), text, buttons, parent);
    // Many boxes carry what other players wrote (shouts, server texts, names): never markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    for (QLabel* picture : box.findChildren<QLabel*>()) {
        if (!picture->pixmap().isNull())
            picture->setAccessibleName(icon == QMessageBox::Question ? QStringLiteral("Question")
                                                                     : QStringLiteral("Information"));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void WidgetPrompter::showMessage(const QString& text)
{
    runBox(m_parent, QMessageBox::Information, text, QMessageBox::Ok);
}

bool WidgetPrompter::askYesNo(const QString& text)
{
    return runBox(m_parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetPrompter::askYesNoDefaultNo(const QString& text)
{
    return runBox(m_parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString WidgetPrompter::askSaveFileName(const QString& caption, const QString& suggestedName, const QString& filter)
{
    return QFileDialog::getSaveFileName(m_parent, caption, suggestedName, filter);
}

} // namespace marlix
