/*
 * Holds the current options and applies each edit from the options dialog. Every edit goes through
 * change, which emits optionsChanged with the whole state. Edits that touch fonts also emit
 * viewFontsChanged with only the changed part filled in. Loading a file replaces the state
 * wholesale, Done saves it through the ports, and the other buttons reset positions, forget
 * certificate pins or open the profile editor through the same ports.
 */
#include "settings/OptionsController.h"

#include "platform/Cp1252.h"
#include "platform/Prompter.h"

namespace marlix {

OptionsController::OptionsController(OptionsPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{}

void OptionsController::setInstalledFonts(const QStringList& families)
{
    m_fonts.clear();
    // Stored as CP1252 bytes so they compare with the byte family names the options hold.
    for (const QString& family : families)
        m_fonts.insert(toCp1252(family));
}

bool OptionsController::isInstalled(const QByteArray& family) const
{
    return m_fonts.contains(family);
}

void OptionsController::change(const std::function<void(OptionsState&)>& edit)
{
    // The edit is applied first, then listeners are notified; an edit that changes nothing still
    // emits.
    edit(m_options);
    emit optionsChanged(m_options);
}

void OptionsController::loadinifile(const OptionsState& options)
{
    m_options = options;
    emit optionsChanged(m_options);
    // The file's font is taken even when this machine lacks it: the views then fall back by themselves.
    emit viewFontsChanged({options.textFont, textPointSize(options.textSize), textPointSize(options.boxTextSize)});
}

void OptionsController::setimage(QByteArrayView controlName, int state)
{
    // A control name that names no switch is ignored. State 1 turns the switch on; any other value
    // turns it off.
    if (const std::optional<OptionSwitch> option = optionSwitchFromControlName(controlName))
        change([&](OptionsState& options) { options.setOn(*option, state == 1); });
}

void OptionsController::OtherOptions1Click()
{
    if (!m_ports.connected()) {
        // Without a connection the dialog is not shown; only this message is.
        m_ports.prompter.showMessage(QLatin1String(NotConnectedText));
        return;
    }
    emit showWanted();
}

void OptionsController::switchClick(OptionSwitch option)
{
    change([option](OptionsState& options) { options.toggle(option); });
}

void OptionsController::radiogroup_showClick(int index)
{
    // Only indexes 0 to 2 map onto NoticesChoice; any other index leaves the options alone.
    if (index < 0 || index > 2)
        return;
    change([index](OptionsState& options) { options.show = static_cast<NoticesChoice>(index); });
}

void OptionsController::setTextColor(const QColor& color)
{
    change([&color](OptionsState& options) { options.textColor = color; });
}

void OptionsController::setActionColor(const QColor& color)
{
    change([&color](OptionsState& options) { options.actionColor = color; });
}

void OptionsController::changetextsize(const QByteArray& text)
{
    // The text is kept even when it is no size; the views hear of it only when textPointSize reads
    // a number from it.
    change([&text](OptionsState& options) { options.textSize = text; });
    if (const std::optional<int> size = textPointSize(text))
        emit viewFontsChanged({{}, size, {}});
}

void OptionsController::changeboxtextsize(const QByteArray& text)
{
    change([&text](OptionsState& options) { options.boxTextSize = text; });
    if (const std::optional<int> size = textPointSize(text))
        emit viewFontsChanged({{}, {}, size});
}

void OptionsController::changefonts(const QByteArray& family)
{
    change([&family](OptionsState& options) { options.textFont = family; });
    // The family is always stored, but the views are told only when it is installed here.
    if (isInstalled(family))
        emit viewFontsChanged({family, {}, {}});
}

void OptionsController::button_doneClick()
{
    // This is the only place the options are saved; edits stay in m_options until then.
    m_ports.saveOptions(m_options);
    emit hideWanted();
}

void OptionsController::button_restoreClick()
{
    emit boundsWanted(RestoredBounds, RestoredPanelTop, RestoredPanelLeftside1);
    change([](OptionsState& options) { options.restoreDefaults(); });
    // The list size first, then the chat size, then the font; the font box's default names a font
    // that only counts where it is installed.
    emit viewFontsChanged({{}, {}, textPointSize(m_options.boxTextSize)});
    emit viewFontsChanged({{}, textPointSize(m_options.textSize), {}});
    if (isInstalled(m_options.textFont))
        emit viewFontsChanged({m_options.textFont, {}, {}});
}

void OptionsController::button_resetpmClick()
{
    const PmPositions defaults;
    // The default positions are saved first, then applied.
    m_ports.savePmPositions(defaults);
    m_ports.setPmPositions(defaults);
}

void OptionsController::button_forgetcertificatesClick()
{
    const QByteArrayList pins = m_ports.certificatePins();
    if (pins.isEmpty()) {
        m_ports.prompter.showMessage(QStringLiteral("You have not trusted any server's certificate yourself."));
        return;
    }
    QStringList servers;
    for (const QByteArray& pin : pins)
        servers.append(QString::fromLatin1(pin.left(pin.indexOf(' '))));
    if (!m_ports.prompter.askYesNoDefaultNo(
            QStringLiteral("Forget the certificates you trusted for these servers?\n\n%1\n\nThe next connection to "
                           "each of them asks about its certificate again.")
                .arg(servers.join(QLatin1Char('\n')))))
        return;
    // All pins are forgotten at once by saving an empty list; a failed write shows its error text.
    if (const IniWriteResult written = m_ports.saveCertificatePins({}); !written)
        m_ports.prompter.showMessage(written.errorString);
}

void OptionsController::button_resetlobbylocationClick()
{
    emit boundsWanted(ResetLobbyBounds, std::nullopt, std::nullopt);
}

void OptionsController::button_editClick()
{
    m_ports.editOwnProfile();
}

} // namespace marlix
