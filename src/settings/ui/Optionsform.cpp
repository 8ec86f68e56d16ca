/*
 * Builds the Options window and its colour-picker buttons. TOptions lays out the notice choice,
 * one switch per row of kSwitchRows, and the colour, font and location groups, and wires each
 * control to a controller slot. The controller answers with optionsChanged, and showOptions writes
 * that state back into the controls, so the window keeps no option values of its own. ColorButton
 * drops down a grid of palette swatches plus a button for the platform colour dialog and emits
 * picked for either choice. Text boxes exchange their text with the controller as Cp1252 bytes.
 */
#include "settings/ui/Optionsform.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "platform/Cp1252.h"
#include "platform/ObjectNames.h"
#include "settings/ColorText.h"
#include "settings/OptionsController.h"
#include "widgets/SwitchButton.h"
#include "widgets/WindowRole.h"

namespace marlix {

namespace {

// The switches as the window lists them, with their captions.
struct SwitchRow
{
    OptionSwitch option;
    const char* caption;
};
// The row order only sets the on-screen order: buildSwitches stores each button at its option's
// own index, and showOptions walks m_switches by option number, so every option must appear
// exactly once for each slot to get a button.
constexpr std::array<SwitchRow, kOptionSwitchCount> kSwitchRows{{
    {OptionSwitch::FlashFriends, "Sound on Friends Arrival"},
    {OptionSwitch::PmAlert, "Private Message Alert"},
    {OptionSwitch::PmSound, "Sound on Private Message"},
    {OptionSwitch::TourneyAlert, "Tournament Alert"},
    {OptionSwitch::SentWithEnter, "PM's Sent with \"Enter\" key"},
    {OptionSwitch::AcceptInvites, "Accept Invitations"},
    {OptionSwitch::LobbyChat, "Show Lobby Chat"},
    {OptionSwitch::Updates, "Automatic Updates"},
    {OptionSwitch::PmLog, "Private Message Log"},
    {OptionSwitch::LobbyAlerts, "Enter Lobby Alerts"},
    {OptionSwitch::LobbyAlertsSound, "Sound on Enter Lobby Alerts"},
    {OptionSwitch::Reconnect, "Log In Again After a Lost Connection"},
    {OptionSwitch::Notify, "Desktop Notifications"},
}};

// Longer texts are no size and no font name; the boxes hold no more.
constexpr int kSizeTextLimit = 8;
constexpr int kFontNameLimit = 100;

// Fills a square with the colour and outlines it in grey one pixel inside, so light colours still
// show an edge against the menu.
QIcon swatch(const QColor& color, int size = 16)
{
    QPixmap picture(size, size);
    picture.fill(color);
    QPainter painter(&picture);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(picture);
}

QComboBox* sizeBox(const char* name, const QString& caption)
{
    // Editable so any size can be typed, while NoInsert keeps typed text out of the list, leaving
    // the four presets as the only items.
    auto* box = named(new QComboBox, name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems({QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14")});
    box->lineEdit()->setMaxLength(kSizeTextLimit);
    box->setAccessibleName(caption);
    // The drop-down list carries the caption too, so it is announced the same way when it opens.
    box->view()->setAccessibleName(caption);
    return box;
}

// Sets a box's text only when it differs, so the cursor of a box being typed in stays where it is.
void showText(QComboBox* box, const QByteArray& text)
{
    const QString shown = fromCp1252(text);
    if (box->currentText() == shown)
        return;
    // Setting the text would otherwise emit currentTextChanged and send the controller the value
    // it has just sent out.
    const QSignalBlocker quiet(box);
    const int row = box->findText(shown);
    // A text matching a preset selects that row; any other text is still shown through
    // setEditText, with the current index left as it was.
    if (row >= 0)
        box->setCurrentIndex(row);
    box->setEditText(shown);
}

} // namespace

const std::array<quint32, 20> ColorButton::Palette{0,     8421631,  48896,    12615808, 12572607, 8388863,  127,
                                                   32512, 13369344, 15712159, 12566463, 56797,    13026816, 12651933,
                                                   27865, 8355711,  32639,    8355584,  8323199,  21156};

ColorButton::ColorButton(const QString& caption, QWidget* parent) : QWidget(parent)
{
    m_button = new QToolButton(this);
    // InstantPopup opens the palette on any press of the button, not only on its arrow.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setIconSize(QSize(40, 16));
    m_button->setAccessibleName(caption);
    setAccessibleName(caption);

    auto* menu = new QMenu(m_button);
    // The palette is one widget embedded in the menu through a QWidgetAction, so the menu shows a
    // grid rather than a list of actions.
    auto* palette = new QWidget(menu);
    auto* grid = new QGridLayout(palette);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < static_cast<int>(Palette.size()); ++i) {
        const QColor color = colorFromValue(Palette[static_cast<size_t>(i)]);
        auto* cell = new QToolButton(palette);
        cell->setIcon(swatch(color));
        cell->setAutoRaise(true);
        cell->setAccessibleName(color.name());
        // Each cell's closure holds its own colour; a click closes the menu, repaints the face and
        // reports the choice.
        connect(cell, &QToolButton::clicked, this, [this, menu, color] {
            menu->close();
            setColor(color);
            emit picked(color);
        });
        // Cells fill rows 0 to 3 in fives (entry 7 goes to row 1, column 2), leaving row 4 for the
        // Other button spanning all five columns.
        grid->addWidget(cell, i / 5, i % 5);
    }
    auto* other = new QPushButton(QStringLiteral("&Other"), palette);
    connect(other, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        pickOther();
    });
    grid->addWidget(other, 4, 0, 1, 5);
    auto* action = new QWidgetAction(menu);
    action->setText(caption);
    action->setDefaultWidget(palette);
    menu->addAction(action);
    m_button->setMenu(menu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    // Starts black; TOptions replaces it with the stored colour when it shows the options.
    setColor(Qt::black);
}

void ColorButton::setColor(const QColor& color)
{
    m_color = color;
    // The face is a plain block of the colour at the 40 x 16 icon size set in the constructor.
    QPixmap picture(m_button->iconSize());
    picture.fill(color);
    m_button->setIcon(QIcon(picture));
}

void ColorButton::pickOther()
{
    // Resets every custom slot of the colour dialog to white before it opens.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    const QColor chosen = QColorDialog::getColor(colorFromValue(OtherInitial), this, accessibleName());
    // A cancelled dialog returns an invalid colour: the button keeps its colour and nothing is
    // emitted.
    if (!chosen.isValid())
        return;
    setColor(chosen);
    emit picked(chosen);
}

TOptions::TOptions(OptionsController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), m_controller(controller)
{
    ui::readAsWindow(*this);
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Options"));

    auto* heading = named(new QLabel(QStringLiteral("The Lobby Options")), "label_heading");
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    heading->setFont(headingFont);

    auto* notices = new QGroupBox(QStringLiteral("Join/Disconnect Notices"));
    notices->setObjectName(QStringLiteral("radiogroup_show"));
    // Button ids 0 to 2 follow the order of choices, and showOptions checks the button whose id
    // equals options.show, so those values have to match this order.
    radiogroup_show = new QButtonGroup(this);
    auto* noticesLayout = new QVBoxLayout(notices);
    const QStringList choices{QStringLiteral("Show All"), QStringLiteral("Show Only Friends"),
                              QStringLiteral("Show None")};
    for (int i = 0; i < choices.size(); ++i) {
        auto* choice = new QRadioButton(choices.at(i));
        radiogroup_show->addButton(choice, i);
        noticesLayout->addWidget(choice);
    }
    connect(radiogroup_show, &QButtonGroup::idClicked, &m_controller, &OptionsController::radiogroup_showClick);

    auto* button_done = named(new QPushButton(QStringLiteral("Done")), "button_done");
    auto* button_restore = named(new QPushButton(QStringLiteral("Restore Defaults")), "button_restore");
    auto* button_edit = named(new QPushButton(QStringLiteral("Edit Profile")), "button_edit");
    button_done->setDefault(true);
    connect(button_done, &QPushButton::clicked, &m_controller, &OptionsController::button_doneClick);
    connect(button_restore, &QPushButton::clicked, &m_controller, &OptionsController::button_restoreClick);
    connect(button_edit, &QPushButton::clicked, &m_controller, &OptionsController::button_editClick);

    auto* left = new QVBoxLayout;
    left->addWidget(notices);
    left->addWidget(buildSwitches(), 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(buildLooks());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button_edit);
    buttons->addWidget(button_restore);
    buttons->addStretch();
    buttons->addWidget(button_done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    const QStringList families = QFontDatabase::families();
    // combo_fonts already exists because buildLooks ran above. Adding items changes its current
    // text, so the box is filled with its signals blocked to keep that from reaching the
    // controller.
    m_controller.setInstalledFonts(families);
    {
        const QSignalBlocker quiet(combo_fonts);
        combo_fonts->addItems(families);
    }
    // Connected before the first showOptions below, which fills the controls directly because
    // optionsChanged only comes with a change.
    connect(&m_controller, &OptionsController::optionsChanged, this, &TOptions::showOptions);
    // A show request also raises and activates the window, since it is only ever hidden and may
    // sit behind others.
    connect(&m_controller, &OptionsController::showWanted, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(&m_controller, &OptionsController::hideWanted, this, &QWidget::hide);
    showOptions(m_controller.options());
}

QPixmap TOptions::onOffPicture(int state)
{
    // Any state other than 1 draws the off picture.
    const bool on = state == 1;
    QPixmap picture(SwitchPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track spans x 1.5 to 24.5 in the 26 x 20 picture; the 13-pixel knob starts at x 1 when
    // off and x 12 when on, covering the track's left or right end.
    const QRectF track(1.5, 4.5, 23, 11);
    painter.setPen(QPen(on ? QColor(0x1e, 0x7a, 0x3c) : QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(on ? QColor(0x3c, 0xb3, 0x5f) : QColor(0xd0, 0xd0, 0xd0));
    painter.drawRoundedRect(track, 5.5, 5.5);
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(on ? 12.0 : 1.0, 3.5, 13, 13));
    return picture;
}

QWidget* TOptions::buildSwitches()
{
    auto* group = new QGroupBox(QStringLiteral("Alerts and Sounds"));
    auto* grid = new QVBoxLayout(group);
    grid->setSpacing(0);
    for (const SwitchRow& row : kSwitchRows) {
        auto* button = new ui::SwitchButton;
        button->setObjectName(QLatin1String(optionSwitchInfo(row.option).controlName));
        button->setText(QString::fromUtf8(row.caption));
        button->setAccessibleName(QString::fromUtf8(row.caption));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(SwitchPictureSize);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // The lambda carries the row's option, so one controller slot serves every switch; the
        // icon and checked state are set afterwards by showOptions from the controller's answer.
        connect(button, &QToolButton::clicked, &m_controller,
                [this, option = row.option] { m_controller.switchClick(option); });
        m_switches[static_cast<size_t>(row.option)] = button;
        grid->addWidget(button);
    }
    grid->addStretch();
    return group;
}

QWidget* TOptions::buildLooks()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* colors = new QGroupBox(QStringLiteral("Chat Colors"));
    auto* colorForm = new QFormLayout(colors);
    textcolor = named(new ColorButton(QStringLiteral("Text Color")), "textcolor");
    actioncolor = named(new ColorButton(QStringLiteral("Action Color")), "actioncolor");
    colorForm->addRow(QStringLiteral("Text Color"), textcolor);
    colorForm->addRow(QStringLiteral("Action Color"), actioncolor);
    connect(textcolor, &ColorButton::picked, &m_controller, &OptionsController::setTextColor);
    connect(actioncolor, &ColorButton::picked, &m_controller, &OptionsController::setActionColor);

    auto* fonts = new QGroupBox(QStringLiteral("Font Options"));
    auto* fontForm = new QFormLayout(fonts);
    combo_fonts = named(new QComboBox, "combo_fonts");
    combo_fonts->setEditable(true);
    combo_fonts->setInsertPolicy(QComboBox::NoInsert);
    combo_fonts->lineEdit()->setMaxLength(kFontNameLimit);
    combo_fonts->setAccessibleName(QStringLiteral("Text Font"));
    combo_fonts->view()->setAccessibleName(QStringLiteral("Text Font"));
    textsize = sizeBox("textsize", QStringLiteral("Text Size"));
    boxtextsize = sizeBox("boxtextsize", QStringLiteral("Info Boxes Text Size"));
    fontForm->addRow(QStringLiteral("Text Font"), combo_fonts);
    fontForm->addRow(QStringLiteral("Text Size"), textsize);
    fontForm->addRow(QStringLiteral("Info Boxes Text Size"), boxtextsize);
    // Each keystroke in an editable box changes its current text, so the controller hears every
    // edit at once as Cp1252 bytes; showText keeps the echo from disturbing the box being typed
    // in.
    connect(combo_fonts, &QComboBox::currentTextChanged, &m_controller,
            [this](const QString& text) { m_controller.changefonts(toCp1252(text)); });
    connect(textsize, &QComboBox::currentTextChanged, &m_controller,
            [this](const QString& text) { m_controller.changetextsize(toCp1252(text)); });
    connect(boxtextsize, &QComboBox::currentTextChanged, &m_controller,
            [this](const QString& text) { m_controller.changeboxtextsize(toCp1252(text)); });

    auto* places = new QGroupBox(QStringLiteral("Window Locations"));
    auto* placesLayout = new QVBoxLayout(places);
    auto* button_resetpm = named(new QPushButton(QStringLiteral("Reset PM Location Settings")), "button_resetpm");
    auto* button_resetlobbylocation =
        named(new QPushButton(QStringLiteral("Reset Lobby Location Settings")), "button_resetlobbylocation");
    auto* button_forgetcertificates =
        named(new QPushButton(QStringLiteral("Forget Trusted Certificates")), "button_forgetcertificates");
    placesLayout->addWidget(button_resetpm);
    placesLayout->addWidget(button_resetlobbylocation);
    placesLayout->addWidget(button_forgetcertificates);
    connect(button_forgetcertificates, &QPushButton::clicked, &m_controller,
            &OptionsController::button_forgetcertificatesClick);
    connect(button_resetpm, &QPushButton::clicked, &m_controller, &OptionsController::button_resetpmClick);
    connect(button_resetlobbylocation, &QPushButton::clicked, &m_controller,
            &OptionsController::button_resetlobbylocationClick);

    layout->addWidget(colors);
    layout->addWidget(fonts);
    layout->addWidget(places);
    layout->addStretch();
    return column;
}

void TOptions::showOptions(const OptionsState& options)
{
    // A show value with no button, outside 0 to 2, checks nothing and leaves the previous choice
    // checked.
    if (QAbstractButton* choice = radiogroup_show->button(static_cast<int>(options.show)))
        choice->setChecked(true);
    for (size_t i = 0; i < m_switches.size(); ++i) {
        const bool on = options.isOn(static_cast<OptionSwitch>(i));
        // Both the icon and the checked flag are rewritten on each update, so the picture follows
        // the stored option and not the last click.
        m_switches[i]->setIcon(QIcon(onOffPicture(on ? 1 : 0)));
        m_switches[i]->setChecked(on);
    }
    textcolor->setColor(options.textColor);
    actioncolor->setColor(options.actionColor);
    showText(textsize, options.textSize);
    showText(boxtextsize, options.boxTextSize);
    showText(combo_fonts, options.textFont);
}

} // namespace marlix
