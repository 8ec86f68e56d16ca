/*
 * Maps each on/off option to its settings key, its Options window control name and how its stored
 * text reads, and moves OptionsState to and from the "Setting" section. readFrom reads every key
 * with its fallback. entries writes them back in a fixed order: "Show", the lobby's eleven
 * switches, the sizes, the font and the colours, then this client's own switches. The constructor
 * and restoreDefaults both derive a switch's starting state from its polarity, so a fresh state
 * and a file without the key agree.
 */
#include "settings/OptionsState.h"

#include "settings/ColorText.h"
#include "settings/SettingsKeys.h"

namespace marlix {

namespace {

// optionSwitchInfo indexes this table by the enum's value, so the rows must stay in enum order; a
// moved row would pair a switch with another switch's key and control name.
constexpr std::array<OptionSwitchInfo, kOptionSwitchCount> kSwitches{{
    {OptionSwitch::FlashFriends, "Flashfriends1", "image_flashfriends1", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::PmAlert, "Pmalert1", "image_pmalert1", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::PmSound, "Pmsound1", "image_pmsound1", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::SentWithEnter, "Sentwithenter1", "image_sentwithenter1", SwitchPolarity::OnlyIfTrue},
    {OptionSwitch::LobbyAlerts, "Lobbyalerts", "image_lobbyalerts", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::LobbyAlertsSound, "Lobbyalertssound", "image_lobbyalertssound", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::AcceptInvites, "Acceptinvites1", "image_acceptinvites1", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::TourneyAlert, "Tourneyalert1", "image_tourneyalert1", SwitchPolarity::OnlyIfTrue},
    {OptionSwitch::LobbyChat, "Lobbychat1", "image_lobbychat1", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::Updates, "Updates", "image_updates", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::PmLog, "Pmlog", "image_pmlog", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::Reconnect, "Reconnect", "image_reconnect", SwitchPolarity::OnUnlessFalse},
    {OptionSwitch::Notify, "Notify", "image_notify", SwitchPolarity::OnUnlessFalse},
}};

// The done button writes the switches in an order of its own.
constexpr std::array<OptionSwitch, 11> kWriteOrder{
    OptionSwitch::FlashFriends,     OptionSwitch::PmAlert,       OptionSwitch::PmSound,
    OptionSwitch::SentWithEnter,    OptionSwitch::AcceptInvites, OptionSwitch::LobbyAlerts,
    OptionSwitch::LobbyAlertsSound, OptionSwitch::TourneyAlert,  OptionSwitch::LobbyChat,
    OptionSwitch::Updates,          OptionSwitch::PmLog,
};
// This client's own switches come after the colours, so the keys of the lobby's tradition keep
// their places in the file.
constexpr std::array<OptionSwitch, 2> kOwnSwitches{OptionSwitch::Reconnect, OptionSwitch::Notify};

// Larger sizes make the panes unusable and cost a lot to lay out; no one types them on purpose.
constexpr int kLargestTextSize = 999;

// A missing key reads the way its polarity reads any unknown text, which is also the switch's state
// before the file is read.
bool initialState(OptionSwitch option)
{
    // For example, "Pmlog1"-style OnUnlessFalse switches start on, while SentWithEnter and
    // TourneyAlert (OnlyIfTrue) start off.
    return optionSwitchInfo(option).polarity == SwitchPolarity::OnUnlessFalse;
}

} // namespace

const OptionSwitchInfo& optionSwitchInfo(OptionSwitch option)
{
    return kSwitches[static_cast<size_t>(option)];
}

std::optional<OptionSwitch> optionSwitchFromControlName(QByteArrayView controlName)
{
    // Linear search over all thirteen rows; the first row whose control name matches in any letter
    // case wins.
    for (const OptionSwitchInfo& info : kSwitches) {
        if (controlName.compare(info.controlName, Qt::CaseInsensitive) == 0)
            return info.option;
    }
    // A name that belongs to no switch gives nothing rather than a default switch.
    return std::nullopt;
}

bool switchFromText(QByteArrayView text, SwitchPolarity polarity)
{
    // The comparison is case-sensitive: under OnUnlessFalse "False" reads on, and under OnlyIfTrue
    // "TRUE" reads off. An empty text reads on or off by polarity alone.
    return polarity == SwitchPolarity::OnUnlessFalse ? text != "false" : text == "true";
}

std::optional<int> textPointSize(QByteArrayView sizeText)
{
    bool ok = false;
    // "12" gives 12; "12pt" fails to parse, and "0" or "1000" parse but fall outside 1..999, so
    // all three give nothing.
    const int size = sizeText.toByteArray().toInt(&ok, 10);
    if (!ok || size < 1 || size > kLargestTextSize)
        return std::nullopt;
    return size;
}

OptionsState::OptionsState()
{
    // m_switches starts all false, so this loop is what turns the OnUnlessFalse switches on.
    for (const OptionSwitchInfo& info : kSwitches)
        setOn(info.option, initialState(info.option));
}

void OptionsState::restoreDefaults()
{
    textColor = Qt::black;
    actionColor = Qt::black;
    textSize = "8";
    boxTextSize = "8";
    textFont = "MS Sans Serif";
    show = NoticesChoice::ShowAll;
    for (const OptionSwitchInfo& info : kSwitches) {
        // These three keep whatever state they have; the other ten go back to their starting
        // state.
        const bool kept = info.option == OptionSwitch::PmLog || info.option == OptionSwitch::LobbyAlerts ||
                          info.option == OptionSwitch::LobbyAlertsSound;
        if (!kept)
            setOn(info.option, initialState(info.option));
    }
}

OptionsState OptionsState::readFrom(const IniFile& ini)
{
    OptionsState options;
    // A missing or non-numeric "Show" falls back to 0, the first choice.
    const int show = ini.readInteger(kSettingSection, "Show", 0);
    // The choice has three items; any other number selects the first, as a text that is no number does.
    options.show = show >= 0 && show <= 2 ? static_cast<NoticesChoice>(show) : NoticesChoice::ShowAll;
    for (const OptionSwitchInfo& info : kSwitches)
        options.setOn(info.option, switchFromText(ini.readString(kSettingSection, info.key), info.polarity));
    options.textColor = colorFromText(ini.readString(kSettingSection, "Textcolor", "clblack"));
    options.actionColor = colorFromText(ini.readString(kSettingSection, "Actioncolor", "clblack"));
    // Unlike the sizes and colours, the font has no fallback given here; whatever readString
    // returns replaces the constructor's font.
    options.textFont = ini.readString(kSettingSection, "Textfont");
    // The size texts are stored unchecked; only textPointSize decides later whether a view can use
    // them.
    options.textSize = ini.readString(kSettingSection, "Textsize", "8");
    options.boxTextSize = ini.readString(kSettingSection, "Boxtextsize", "8");
    return options;
}

std::vector<IniEntry> OptionsState::entries() const
{
    std::vector<IniEntry> entries{{kSettingSection, "Show", QByteArray::number(static_cast<int>(show))}};
    for (const OptionSwitch option : kWriteOrder)
        entries.push_back({kSettingSection, optionSwitchInfo(option).key, isOn(option) ? "true" : "false"});
    entries.push_back({kSettingSection, "Textsize", textSize});
    entries.push_back({kSettingSection, "Textfont", textFont});
    entries.push_back({kSettingSection, "Boxtextsize", boxTextSize});
    entries.push_back({kSettingSection, "Textcolor", colorToText(textColor)});
    entries.push_back({kSettingSection, "Actioncolor", colorToText(actionColor)});
    // Reconnect and Notify are written last, after the colours.
    for (const OptionSwitch option : kOwnSwitches)
        entries.push_back({kSettingSection, optionSwitchInfo(option).key, isOn(option) ? "true" : "false"});
    return entries;
}

bool OptionsState::operator==(const OptionsState& other) const
{
    return m_switches == other.m_switches && show == other.show && textColor == other.textColor &&
           actionColor == other.actionColor && textFont == other.textFont && textSize == other.textSize &&
           boxTextSize == other.boxTextSize;
}

} // namespace marlix
