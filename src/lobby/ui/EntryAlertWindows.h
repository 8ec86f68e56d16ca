#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QStringListModel;

namespace marlix {

class EntryAlerts;

// The alert list window (`Talerts`): the watched rooms and every room, a click moving a room from
// one list to the other. Not modal; it lives for the whole run.
class Talerts : public QWidget
{
    Q_OBJECT
public:
    explicit Talerts(EntryAlerts& alerts, QWidget* parent = nullptr);

private:
    void showLists();

    EntryAlerts& m_alerts;
    QStringListModel* m_rooms;
    QStringListModel* m_allRooms;
};

// The popup of one entry alert (`Tenteredalert`), refilled for each alert.
class Tenteredalert : public QWidget
{
    Q_OBJECT
public:
    explicit Tenteredalert(EntryAlerts& alerts, QWidget* parent = nullptr);

    void showAlert(const QByteArray& room, const QByteArray& name);

private:
    void button_stopalertClick();

    EntryAlerts& m_alerts;
    QByteArray m_room;
    QLabel* label_iname;
    QLabel* label_igame;
};

} // namespace marlix
