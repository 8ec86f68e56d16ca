#include "NewsWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lobby/Moderation.h"
#include "lobby/NewsController.h"
#include "lobby/ui/ChatView.h"
#include "lobby/ui/LobbyMenus.h"
#include "lobby/ui/NewsIndicator.h"
#include "platform/ObjectNames.h"
#include "widgets/Emphasis.h"
#include "widgets/FormDrag.h"
#include "widgets/ViewFonts.h"

namespace marlix::ui {

namespace {

// A control of the form with its name and, for a screen reader, what it is.
template <typename W> W* control(W* widget, const char* name, const QString& spokenName)
{
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(spokenName);
    return widget;
}

QComboBox* choices(const char* name, const QStringList& items, const QString& spokenName)
{
    auto* box = control(new QComboBox, name, spokenName);
    box->addItems(items);
    // Its drop-down list is a window of its own to a screen reader.
    box->view()->setAccessibleName(spokenName);
    return box;
}

QLineEdit* textInput(const char* name, int maxLength, const QString& spokenName)
{
    auto* input = control(new QLineEdit, name, spokenName);
    input->setMaxLength(maxLength);
    return input;
}

// The form's inputs, found by their names.
struct FormInputs
{
    explicit FormInputs(QWidget* form)
        : hour(form->findChild<QComboBox*>(QStringLiteral("combo_hour"))),
          minutes(form->findChild<QComboBox*>(QStringLiteral("combo_min"))),
          halfOfDay(form->findChild<QComboBox*>(QStringLiteral("combo_time"))),
          checkin(form->findChild<QComboBox*>(QStringLiteral("combo_checkin"))),
          tourneyName(form->findChild<QLineEdit*>(QStringLiteral("edit_tourneyname"))),
          comments(form->findChild<QLineEdit*>(QStringLiteral("edit_comments"))),
          gameName(form->findChild<QLineEdit*>(QStringLiteral("edit_gamename"))),
          location(form->findChild<QLineEdit*>(QStringLiteral("edit_location")))
    {}

    AnnouncementForm read() const
    {
        return {tourneyName->text(), gameName->text(),       location->text(),         comments->text(),
                hour->currentText(), minutes->currentText(), halfOfDay->currentText(), checkin->currentText()};
    }

    void show(const AnnouncementForm& form) const
    {
        tourneyName->setText(form.tourneyName);
        gameName->setText(form.gameName);
        location->setText(form.location);
        comments->setText(form.comments);
        hour->setCurrentText(form.hour);
        minutes->setCurrentText(form.minutes);
        halfOfDay->setCurrentText(form.halfOfDay);
        checkin->setCurrentText(form.checkin);
    }

    QComboBox* hour;
    QComboBox* minutes;
    QComboBox* halfOfDay;
    QComboBox* checkin;
    QLineEdit* tourneyName;
    QLineEdit* comments;
    QLineEdit* gameName;
    QLineEdit* location;
};

void buildForm(QWidget* form)
{
    auto* title = control(new QLabel(QStringLiteral("TOURNAMENT ANNOUNCEMENT")), "label_createtitle",
                          QStringLiteral("Tournament announcement, drag to move"));
    title->setAlignment(Qt::AlignCenter);
    title->setCursor(Qt::SizeAllCursor);
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("background: #000080; color: white; font-weight: bold; padding: 3px;"));
    QStringList hours;
    for (int hour = 12; hour >= 1; --hour)
        hours.append(QString::number(hour));
    auto* grid = new QGridLayout;
    const auto row = [grid](const QString& label, QWidget* input, int at) {
        auto* caption = new QLabel(label);
        caption->setBuddy(input);
        grid->addWidget(caption, at, 0);
        grid->addWidget(input, at, 1);
    };
    row(QStringLiteral("Tourney Name:"),
        textInput("edit_tourneyname", NewsController::MaxTourneyName, QStringLiteral("Tourney Name")), 0);
    row(QStringLiteral("Game Name:"), textInput("edit_gamename", 100, QStringLiteral("Game Name")), 1);
    row(QStringLiteral("Location:"), textInput("edit_location", 100, QStringLiteral("Location")), 2);
    auto* time = new QWidget;
    auto* timeRow = new QHBoxLayout(time);
    timeRow->setContentsMargins(0, 0, 0, 0);
    auto* hour = choices("combo_hour", hours, QStringLiteral("Start hour"));
    timeRow->addWidget(hour);
    timeRow->addWidget(choices("combo_min", {":00", ":15", ":30", ":45"}, QStringLiteral("Start minutes")));
    timeRow->addWidget(choices("combo_time", {"am", "pm"}, QStringLiteral("Start am or pm")));
    // On Linux a screen reader names a combo box by the label it is the buddy of, never by its
    // accessible name; one caption stands for the three boxes, so each has a label of its own, unseen.
    for (QComboBox* box : time->findChildren<QComboBox*>()) {
        auto* unseen = new QLabel(box->accessibleName(), time);
        unseen->setBuddy(box);
        unseen->hide();
    }
    grid->addWidget(new QLabel(QStringLiteral("Start Time:")), 3, 0);
    grid->addWidget(time, 3, 1);
    row(QStringLiteral("Check In Open?"), choices("combo_checkin", {"Yes", "No"}, QStringLiteral("Check In Open?")), 4);
    row(QStringLiteral("Special Comments:"),
        textInput("edit_comments", NewsController::MaxComments, QStringLiteral("Special Comments")), 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        control(new QPushButton(QStringLiteral("Announce")), "button_create", QStringLiteral("Announce")));
    buttons->addWidget(control(new QPushButton(QStringLiteral("Clear")), "FlatButton2", QStringLiteral("Clear")));
    buttons->addWidget(
        control(new QPushButton(QStringLiteral("Close")), "button_createclose", QStringLiteral("Close")));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(title);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addLayout(grid);
    body->addLayout(buttons);
    layout->addLayout(body);
    form->setAccessibleName(QStringLiteral("Tournament announcement"));
    form->adjustSize();
    new FormDrag(form, title);
}

void showTabHighlight(QAbstractButton* tab, const NewsView& view)
{
    const bool highlighted = view.tourneyTab != QColor(0x00, 0x00, 0x80);
    tab->setStyleSheet(highlighted ? QStringLiteral("background: %1;").arg(view.tourneyTab.name()) : QString());
}

} // namespace

NewsPanel::NewsPanel(NewsController& news, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panel_news"));
    auto* title = named(new QLabel(QStringLiteral("CURRENT NEWS")), "label_news");
    emphasise(title);
    memo_news = named(new ChatView, "memo_news");
    memo_news->setAccessibleName(QStringLiteral("Current news"));
    memo_news->setLines(&news.memo_news());
    // A bulletin is read from its start.
    memo_news->setScrollOff(true);
    // The panel lies over the game room and the welcome; this is the way back to them.
    auto* button_closenews = named(new QPushButton(QStringLiteral("Close News")), "button_closenews");
    button_closenews->setAccessibleName(QStringLiteral("Close News"));
    connect(button_closenews, &QPushButton::clicked, &news, &NewsController::hidePanel);
    auto* heading = new QHBoxLayout;
    heading->addWidget(title, 1);
    heading->addWidget(button_closenews);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(heading);
    layout->addWidget(memo_news);
    setAutoFillBackground(true);
    hide();

    animated_news = named(new NewsIndicator, "animated_news");
    animated_news->hide();
    connect(animated_news, &QAbstractButton::clicked, &news, &NewsController::animated_newsClick);
    connect(&news, &NewsController::newsShown, this, [this] {
        show();
        raise();
        memo_news->scrollToRow(0);
    });
    connect(&news, &NewsController::newsHidden, this, &QWidget::hide);
    connect(&news, &NewsController::viewChanged, animated_news, [this, &news] {
        animated_news->setVisible(news.view().indicatorVisible);
        animated_news->setRunning(news.view().indicatorRunning);
    });
}

void NewsPanel::applyViewFonts(const ViewFonts& fonts)
{
    marlix::applyViewFonts(fonts, {}, {memo_news});
}

TourneyPanel::TourneyPanel(NewsController& news, QWidget* parent) : QWidget(parent), m_news(news)
{
    setObjectName(QStringLiteral("panel_tourney"));
    auto* title = named(new QLabel(QStringLiteral("Tournament Announcements")), "label_tourney");
    emphasise(title);
    tourneychat = named(new ChatView, "tourneychat");
    tourneychat->setAccessibleName(QStringLiteral("Tournament Announcements"));
    tourneychat->setLines(&news.tourneychat());
    button_createannounce = named(new QPushButton(QStringLiteral("Announce a Tournament")), "button_createannounce");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(tourneychat);
    layout->addWidget(button_createannounce);
    connect(button_createannounce, &QAbstractButton::clicked, &news, &NewsController::image_createannouncementClick);
}

void TourneyPanel::attachTabs(QAbstractButton* button_tourney, QAbstractButton* button_gameslist)
{
    connect(&m_news, &NewsController::viewChanged, button_tourney,
            [this, button_tourney] { showTabHighlight(button_tourney, m_news.view()); });
    connect(button_tourney, &QAbstractButton::clicked, &m_news, [this] { m_news.tourneyTabChosen(true); });
    connect(button_gameslist, &QAbstractButton::clicked, &m_news, [this] { m_news.tourneyTabChosen(false); });
}

void TourneyPanel::applyViewFonts(const ViewFonts& fonts)
{
    marlix::applyViewFonts(fonts, {tourneychat}, {});
}

AnnouncementPanel::AnnouncementPanel(NewsController& news, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("panel_create"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    buildForm(this);
    hide();
    const FormInputs inputs(this);
    inputs.show(AnnouncementForm());
    connect(&news, &NewsController::formWanted, this, [this](bool shown) {
        setVisible(shown);
        if (shown)
            raise();
    });
    connect(findChild<QPushButton*>(QStringLiteral("button_create")), &QPushButton::clicked, &news,
            [&news, inputs] { news.button_createClick(inputs.read()); });
    connect(findChild<QPushButton*>(QStringLiteral("FlatButton2")), &QPushButton::clicked, this,
            [inputs] { inputs.show(AnnouncementForm()); });
    connect(findChild<QPushButton*>(QStringLiteral("button_createclose")), &QPushButton::clicked, this, &QWidget::hide);
}

void attachModeration(LobbyMenus& menus, LobbyState& lobby, Moderation& moderation)
{
    const std::pair<QAction*, int> silences[] = {
        {menus.N5Minutes1, 5}, {menus.N30Minutes1, 30}, {menus.N60Minutes1, 60}};
    for (const auto& [item, minutes] : silences) {
        item->setData(minutes);
        QObject::connect(item, &QAction::triggered, &moderation, [item = item, &lobby, &moderation] {
            moderation.N5Minutes1Click(lobby.targetPlayer(), item->data().toInt());
        });
    }
    QObject::connect(menus.RemoveSilence1, &QAction::triggered, &moderation,
                     [&lobby, &moderation] { moderation.RemoveSilence1Click(lobby.targetPlayer()); });
    QObject::connect(menus.Kick1, &QAction::triggered, &moderation,
                     [&lobby, &moderation] { moderation.Kick1Click(lobby.targetPlayer()); });
}

} // namespace marlix::ui
