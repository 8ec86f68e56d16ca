#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>

#include "platform/IniFile.h"

namespace marlix {

// The on/off options: the eleven of the lobby's tradition in the order the settings are read, then
// those this client adds.
enum class OptionSwitch
{
    FlashFriends,     // "Sound on Friends Arrival"
    PmAlert,          // "Private Message Alert"
    PmSound,          // "Sound on Private Message"
    SentWithEnter,    // "PM's Sent with "Enter" key"
    LobbyAlerts,      // "Enter Lobby Alerts"
    LobbyAlertsSound, // "Sound on Enter Lobby Alerts"
    AcceptInvites,    // "Accept Invitations"
    TourneyAlert,     // "Tournament Alert"
    LobbyChat,        // "Show Lobby Chat"
    Updates,          // "Automatic Updates"
    PmLog,            // "Private Message Log"
    Reconnect,        // "Log In Again After a Lost Connection"
    Notify,           // "Desktop Notifications"
};
constexpr int kOptionSwitchCount = 13;

// How a stored switch text reads: OnUnlessFalse takes every text but "false" (a missing key too) as
// on; OnlyIfTrue takes only "true" as on.
enum class SwitchPolarity
{
    OnUnlessFalse,
    OnlyIfTrue,
};

struct OptionSwitchInfo
{
    OptionSwitch option;
    const char* key;         // settings key
    const char* controlName; // the Options window's switch picture
    SwitchPolarity polarity;
};

const OptionSwitchInfo& optionSwitchInfo(OptionSwitch option);
// The switch of an Options window control name ("image_pmlog"; any letter case), if any.
std::optional<OptionSwitch> optionSwitchFromControlName(QByteArrayView controlName);
bool switchFromText(QByteArrayView text, SwitchPolarity polarity);

// "Join/Disconnect Notices".
enum class NoticesChoice
{
    ShowAll = 0,
    ShowOnlyFriends = 1,
    ShowNone = 2,
};

// The options the Options window shows and edits, and every other part reads when it needs them.
// Made with the states the window has before the settings are read.
class OptionsState
{
public:
    OptionsState();

    bool isOn(OptionSwitch option) const { return m_switches[static_cast<size_t>(option)]; }
    void setOn(OptionSwitch option, bool on) { m_switches[static_cast<size_t>(option)] = on; }
    void toggle(OptionSwitch option) { setOn(option, !isOn(option)); }

    NoticesChoice show = NoticesChoice::ShowAll;
    QColor textColor = Qt::black;
    QColor actionColor = Qt::black;
    // The size and font boxes keep whatever text they were given; the views take it only when it is
    // usable (see textPointSize).
    QByteArray textFont = "MS Sans Serif";
    QByteArray textSize = "8";
    QByteArray boxTextSize = "8";

    // Restore defaults of the Options window: colours, sizes, font, notices and eight of the switches;
    // "Private Message Log" and the two entry-alert switches keep their state.
    void restoreDefaults();

    // The options' keys, read with their defaults and polarities.
    static OptionsState readFrom(const IniFile& ini);
    // The options' keys in the order the done button writes them (the keys this client adds last).
    std::vector<IniEntry> entries() const;

    bool operator==(const OptionsState& other) const;
    bool operator!=(const OptionsState& other) const { return !(*this == other); }

private:
    std::array<bool, kOptionSwitchCount> m_switches{};
};

// A size box's text as a point size for the views: nothing when it is not a number, or not a size a
// font can take (below 1 or absurdly large), so the views keep their size.
std::optional<int> textPointSize(QByteArrayView sizeText);

} // namespace marlix
