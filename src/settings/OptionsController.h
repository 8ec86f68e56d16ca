#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/Port.h"
#include "settings/OptionsState.h"
#include "settings/SettingsStore.h"

namespace marlix {

class Prompter;

// What the chat panes and the lists show their text in; an empty family or a missing size leaves
// the views as they are.
struct ViewFonts
{
    QByteArray family;
    std::optional<int> chatSize; // mainchat_gameroom, tourneychat
    std::optional<int> boxSize;  // the lists and the news and alerts panes

    bool operator==(const ViewFonts& other) const
    {
        return family == other.family && chatSize == other.chatSize && boxSize == other.boxSize;
    }
};

struct OptionsPorts
{
    Prompter& prompter;
    // The connection: whether it is open.
    Port<bool()> connected{};
    // The settings file; a write that fails changes nothing here, the options stay in force.
    Port<void(const OptionsState& options)> saveOptions{};
    Port<void(const PmPositions& positions)> savePmPositions{};
    // Private messages: where their windows open from now on.
    Port<void(const PmPositions& positions)> setPmPositions{};
    // Profiles: asks the server for the own profile, whose answer opens it for editing.
    Port<void()> editOwnProfile{};
    // Server certificates trusted by hand ("HOST:PORT FINGERPRINT"), as the settings file keeps them.
    Port<QByteArrayList()> certificatePins{};
    Port<IniWriteResult(const QByteArrayList& pins)> saveCertificatePins{};
};

// The Options window's rules. Its state is what every other part reads at the moment it needs an
// option; changes take effect at once and reach the settings file only with done.
class OptionsController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* NotConnectedText = "In order to use this feature you must be connected to The Lobby.";
    // The main window's bounds and panes as restore defaults and the lobby location reset set them.
    static constexpr QRect RestoredBounds{3, 2, 800, 591};
    static constexpr int RestoredPanelTop = 258;
    static constexpr int RestoredPanelLeftside1 = 232;
    static constexpr QRect ResetLobbyBounds{3, 2, 772, 561};

    explicit OptionsController(OptionsPorts ports, QObject* parent = nullptr);

    const OptionsState& options() const { return m_options; }
    // The installed font names the font box lists; a typed name that is not one of them changes no view.
    void setInstalledFonts(const QStringList& families);

    // The settings file's options after a login: every control, and the views as the file says.
    void loadinifile(const OptionsState& options);
    // One switch set by another part (the sending window's "Enter Sends PM"); no view changes.
    void setimage(QByteArrayView controlName, int state);

    // "Options" -> "Settings": refused with a message while not connected.
    void OtherOptions1Click();
    void switchClick(OptionSwitch option);
    void radiogroup_showClick(int index);
    void setTextColor(const QColor& color);
    void setActionColor(const QColor& color);
    void changetextsize(const QByteArray& text);
    void changeboxtextsize(const QByteArray& text);
    void changefonts(const QByteArray& family);

    void button_doneClick();
    void button_restoreClick();
    void button_resetpmClick();
    // Forgets the server certificates the user trusted, so the next connection to each asks again.
    void button_forgetcertificatesClick();
    void button_resetlobbylocationClick();
    void button_editClick();

signals:
    // The controls show the options anew.
    void optionsChanged(const OptionsState& options);
    void viewFontsChanged(const ViewFonts& fonts);
    // The main window takes these bounds at once (outer bounds); the panes follow when given.
    void boundsWanted(const QRect& bounds, std::optional<int> panelTop, std::optional<int> panelLeftside1);
    void showWanted();
    void hideWanted();

private:
    void change(const std::function<void(OptionsState&)>& edit);
    bool isInstalled(const QByteArray& family) const;

    OptionsPorts m_ports;
    OptionsState m_options;
    QSet<QByteArray> m_fonts;
};

} // namespace marlix
