#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/ui/UserInfoForm.h"

namespace marlix {

class IconLists;
class Prompter;

// The profile dialog: shows a record in the profile window, read-only or for editing, and gives
// whether the user confirmed valid input.
class TVexaUserInfoDialog : public QObject
{
    Q_OBJECT
public:
    // Shows the window and gives its result; the default runs it modally. Tests fill and confirm it
    // without a modal loop.
    using Runner = std::function<int(TfrmUserInfo& window)>;

    // owner: the window the profile opens over when no modal box is open.
    TVexaUserInfoDialog(Prompter& prompter, const IconLists& icons, QWidget* owner);

    QString Title = QStringLiteral("User Info");

    void setRunner(Runner run) { m_run = std::move(run); }
    void setUrlOpener(TfrmUserInfo::UrlOpener openUrl) { m_openUrl = std::move(openUrl); }

    // True when the user confirmed valid input, which the record then holds; the record is unchanged
    // otherwise. A new account opens for editing with its user id writable.
    bool Execute(TVexaUser& record, bool editable, bool newAccount = false);

private:
    Prompter& m_prompter;
    const IconLists& m_icons;
    QPointer<QWidget> m_owner;
    Runner m_run;
    TfrmUserInfo::UrlOpener m_openUrl;
};

} // namespace marlix
