/*
 * Builds the entry alert windows. Room names travel as Cp1252 bytes: they are decoded for display
 * and encoded again with toCp1252 when a room is picked. Talerts shows two string-list models
 * filled from EntryAlerts' rooms and allRooms, and rebuilds both on each changed signal. A pick
 * only calls watch or unwatch, so it shows on screen only if EntryAlerts signals changed.
 * Tenteredalert is one reused popup: showAlert keeps the raw room bytes, and Stop unwatches those
 * bytes.
 */
#include "lobby/ui/EntryAlertWindows.h"

#include <functional>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "lobby/EntryAlerts.h"
#include "platform/Cp1252.h"
#include "platform/ObjectNames.h"
#include "widgets/WindowRole.h"

namespace marlix {

namespace {

QLabel* boldLabel(const QString& text, qreal scale = 1.0)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    // The scale multiplies the label's current point size. For example, 9 pt at 1.4 becomes 12.6
    // pt.
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// Decodes each room's bytes into display text, keeping the order.
QStringList shown(const QByteArrayList& rooms)
{
    QStringList texts;
    texts.reserve(rooms.size());
    for (const QByteArray& room : rooms)
        texts.append(fromCp1252(room));
    return texts;
}

// Hands over the room under the mouse when its button is released over the list, or the current
// room on Enter: once per click. A double-click is one click, not two: the first click moves the
// room out of the list, and the second would move the one that took its row. The list's own
// click and activation signals cannot tell that apart, and a style that activates on a single
// click sends both for one click.
class RoomPicker : public QObject
{
public:
    RoomPicker(QListView* view, std::function<void(const QModelIndex&)> pick)
        : QObject(view), m_view(view), m_pick(std::move(pick))
    {
        // Key events reach the view itself, but mouse events reach its viewport, so both are
        // filtered. The picker is a child of the view and is deleted with it.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A double-click arrives as press, release, double-click, release. The first release
        // picks. The double-click event sets the flag, and the second release clears it without
        // picking. For example, double-clicking row 2 moves only the room that was there.
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (watched == m_view->viewport())
                m_endsDoubleClick = true;
            break;
        case QEvent::MouseButtonRelease:
            // Only a left release over the viewport counts, so right-clicks and drags from
            // elsewhere pick nothing.
            if (watched == m_view->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                !std::exchange(m_endsDoubleClick, false))
                pick(m_view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::KeyPress:
            if (watched == m_view && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter))
                pick(m_view->currentIndex());
            break;
        default:
            break;
        }
        // Every event goes on to the list, so selection, scrolling and keyboard movement still
        // work.
        return false;
    }

private:
    void pick(const QModelIndex& index)
    {
        // indexAt gives an invalid index over empty space, and nothing is handed over then.
        if (index.isValid())
            m_pick(index);
    }

    QListView* m_view;
    std::function<void(const QModelIndex&)> m_pick;
    bool m_endsDoubleClick = false;
};

// A list under its heading and hint; a click or Enter on a room hands it over.
QListView* roomList(const char* name, const QString& heading, const QString& hint, QStringListModel* model,
                    QGridLayout* grid, int column)
{
    auto* view = named(new QListView, name);
    view->setModel(model);
    // QStringListModel is editable, so without this a double-click would start editing a room's
    // name.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAccessibleName(heading);
    auto* title = boldLabel(heading);
    title->setBuddy(view);
    // Each column stacks its heading in row 0, its hint in row 1 and its list in row 2.
    grid->addWidget(title, 0, column);
    grid->addWidget(new QLabel(hint), 1, column);
    grid->addWidget(view, 2, column);
    return view;
}

} // namespace

Talerts::Talerts(EntryAlerts& alerts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_alerts(alerts), m_rooms(new QStringListModel(this)),
      m_allRooms(new QStringListModel(this))
{
    ui::readAsWindow(*this);
    setObjectName(QStringLiteral("alerts"));
    setWindowTitle(QStringLiteral("Enter Alerts"));
    auto* grid = new QGridLayout;
    QListView* listbox_enteralerts =
        roomList("listbox_enteralerts", QStringLiteral("ALERT LIST"),
                 QStringLiteral("(click game name to remove from alert list)"), m_rooms, grid, 0);
    QListView* listbox_allgames =
        roomList("listbox_allgames", QStringLiteral("ALL GAME LOBBIES"),
                 QStringLiteral("(click game name to add to alert list)"), m_allRooms, grid, 1);
    // The bytes passed to watch and unwatch are the shown text encoded again, not the original
    // bytes from EntryAlerts.
    const auto roomAt = [](const QModelIndex& index) { return toCp1252(index.data().toString()); };
    new RoomPicker(listbox_enteralerts, [this, roomAt](const QModelIndex& index) { m_alerts.unwatch(roomAt(index)); });
    new RoomPicker(listbox_allgames, [this, roomAt](const QModelIndex& index) { m_alerts.watch(roomAt(index)); });
    auto* button_removeall = named(new QPushButton(QStringLiteral("Remove All")), "button_removeall");
    auto* button_done = named(new QPushButton(QStringLiteral("Done")), "button_done");
    connect(button_removeall, &QPushButton::clicked, &m_alerts, &EntryAlerts::removeAll);
    connect(button_done, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button_removeall);
    buttons->addStretch();
    buttons->addWidget(button_done);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(boldLabel(QStringLiteral("Alert Options"), 1.4));
    // The grid gets the stretch, so the lists take the extra height when the window grows.
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    resize(460, 380);
    // The connection comes before the first fill, so every later change refreshes both lists.
    connect(&m_alerts, &EntryAlerts::changed, this, &Talerts::showLists);
    showLists();
}

void Talerts::showLists()
{
    m_rooms->setStringList(shown(m_alerts.rooms()));
    m_allRooms->setStringList(shown(m_alerts.allRooms()));
}

Tenteredalert::Tenteredalert(EntryAlerts& alerts, QWidget* parent) : QWidget(parent, Qt::Window), m_alerts(alerts)
{
    ui::readAsWindow(*this, QAccessible::Dialog);
    setObjectName(QStringLiteral("enteredalert"));
    setWindowTitle(QStringLiteral("Enter Alert"));
    label_iname = named(boldLabel(QString()), "label_iname");
    label_igame = named(boldLabel(QString(), 1.6), "label_igame");
    label_igame->setWordWrap(true);
    // Names and rooms come from the network: text, never markup.
    label_iname->setTextFormat(Qt::PlainText);
    label_igame->setTextFormat(Qt::PlainText);
    auto* button_leavegameroom = named(new QPushButton(QStringLiteral("Stop")), "button_leavegameroom");
    auto* button_okalert = named(new QPushButton(QStringLiteral("OK")), "button_okalert");
    auto* stopText = new QLabel(QStringLiteral("showing alerts for this game lobby"));
    stopText->setBuddy(button_leavegameroom);
    button_leavegameroom->setAccessibleName(QStringLiteral("Stop showing alerts for this game lobby"));
    // Enter closes the popup through OK.
    button_okalert->setDefault(true);
    connect(button_leavegameroom, &QPushButton::clicked, this, &Tenteredalert::button_stopalertClick);
    connect(button_okalert, &QPushButton::clicked, this, &QWidget::close);

    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(button_leavegameroom);
    stopRow->addWidget(stopText, 1);
    stopRow->addWidget(button_okalert);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_iname);
    layout->addWidget(new QLabel(QStringLiteral("entered")));
    layout->addWidget(label_igame);
    layout->addStretch();
    layout->addLayout(stopRow);
    resize(360, 170);
}

void Tenteredalert::showAlert(const QByteArray& room, const QByteArray& name)
{
    // Kept so that Stop unwatches the room of the alert on screen. Each new alert replaces it.
    m_room = room;
    label_igame->setText(fromCp1252(room));
    label_iname->setText(fromCp1252(name));
    // The same window is reused for each alert. Raising and activating it brings it to the front
    // even when it is already open.
    show();
    raise();
    activateWindow();
}

void Tenteredalert::button_stopalertClick()
{
    m_alerts.unwatch(m_room);
    close();
}

} // namespace marlix
