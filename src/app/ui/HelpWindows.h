#pragma once

#include <QDialog>
#include <QWidget>

class QListWidget;
class QTextBrowser;

namespace marlix {

// The help window (`Thelp`): fixed pages written for this lobby, chosen from a list. The versions
// page is refilled from the game catalogue.
class Thelp : public QWidget
{
    Q_OBJECT
public:
    enum Page
    {
        Overview,
        Connecting,
        HostingGames,
        JoiningGames,
        TheGames,
        GameLobbies,
        Levels,
        OtherOptions,
        ConductAgreement,
        Versions,
    };
    static constexpr int PageCount = Versions + 1;

    explicit Thelp(QWidget* parent = nullptr);

    // Shows the window at the page and brings it to the front.
    void showPage(Page page);
    Page page() const;
    QString pageText() const;
    // The versions the catalogue lists, as plain text: it comes from the server.
    void setVersions(const QString& versions);

private:
    void showText(int row);

    QListWidget* m_contents;
    QTextBrowser* m_text;
    QString m_versions;
};

// The about window (`TAbout`): the program and its version.
class TAbout : public QDialog
{
    Q_OBJECT
public:
    // version: this lobby's own.
    explicit TAbout(const QByteArray& version, QWidget* parent = nullptr);
};

} // namespace marlix
