#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/lobbyform.h"
#include "settings/SettingsStore.h"
#include "support/AccessibilityWalk.h"
#include "support/LoopbackLobbyServer.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The main window shown against a loopback lobby, with its settings in a temporary folder holding
// two friends and one ignored player. The login box is walked when it opens, then either cancelled
// or filled in as "me".
class Lobby
{
public:
    explicit Lobby(bool logIn)
    {
        const SettingsFolders folders{dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("program"))};
        SettingsStore store(folders);
        store.getinifile();
        if (!store.saveFriends({"1amy", "1zed"}) || !store.saveIgnored({"dave"}))
            qFatal("The test cannot write its settings file");
        TVexaUser me;
        me.UserName = "me";
        server.respond("LOGIN|", {"LOGIN|SUCCESS|" + me.Write()});
        LobbyConfig config;
        config.serverHost = QStringLiteral("127.0.0.1");
        config.serverPort = server.port();
        config.settingsFolders = folders;
        window = std::make_unique<Tlobby>(config, &prompter, [this, logIn](TfrmConnectionInfo& box) {
            ++loginBoxes;
            loginBoxNameless += namelessControls(&box);
            if (!logIn)
                return QDialog::Rejected;
            box.setUserId(QStringLiteral("me"));
            box.setPassword(QStringLiteral("pw"));
            return QDialog::Accepted;
        });
    }

    template <typename T> T* find(const char* name) const { return window->findChild<T*>(QLatin1String(name)); }
    int rows(const char* view) const { return find<QAbstractItemView>(view)->model()->rowCount(); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    LoopbackLobbyServer server;
    int loginBoxes = 0;
    QStringList loginBoxNameless;
    std::unique_ptr<Tlobby> window;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void walkerListsNamelessControls();
    void everyControlNamed_data();
    void everyControlNamed();
};

void TestAccessibility::walkerListsNamelessControls()
{
    QWidget window;
    auto* form = new QFormLayout(named(&window, "window"));
    form->addRow(named(new QPushButton, "bareButton"));
    form->addRow(named(new QPushButton(QStringLiteral("OK")), "captionedButton"));
    form->addRow(named(new QLineEdit, "bareEdit"));
    form->addRow(QStringLiteral("Name:"), named(new QLineEdit, "labelledEdit"));
    auto* combo = named(new QComboBox, "labelledCombo");
    combo->setEditable(true);
    form->addRow(QStringLiteral("Server:"), combo);
    form->addRow(named(new QTextBrowser, "barePane"));
    auto* picture = named(new QLabel, "barePicture");
    picture->setPixmap(QPixmap(8, 8));
    form->addRow(picture);
    form->addRow(named(new QLabel, "emptyLabel"));
    auto* hidden = named(new QListView, "hiddenList");
    hidden->hide();
    form->addRow(hidden);
    auto* list = named(new QListView, "namedList");
    list->setAccessibleName(QStringLiteral("Players"));
    list->setModel(new QStringListModel({QStringLiteral("amy"), QString()}, list));
    form->addRow(list);

    QStringList nameless = namelessControls(&window);
    nameless.sort();
    QCOMPARE(nameless, (QStringList{"bareButton (Button)", "bareEdit (EditableText)", "barePane (StaticText)",
                                    "barePicture (Graphic)", "hiddenList (List)", "namedList/#1 (ListItem)"}));
}

void TestAccessibility::everyControlNamed_data()
{
    QTest::addColumn<bool>("logIn");
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<int>("gameRoomPlayers");
    QTest::newRow("login box cancelled") << false << QByteArray() << 0;
    QTest::newRow("main lobby") << true << QByteArray("Lobby Chat") << 0;
    QTest::newRow("game room") << true << QByteArray("Plonk") << 3;
}

void TestAccessibility::everyControlNamed()
{
    QFETCH(bool, logIn);
    QFETCH(QByteArray, room);
    QFETCH(int, gameRoomPlayers);
    Lobby lobby(logIn);
    lobby.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(lobby.window.get()));
    QTRY_COMPARE(lobby.loginBoxes, 1);
    if (logIn) {
        QTRY_COMPARE(lobby.find<QLabel>("label_status")->text(), QStringLiteral("Welcome to The Lobby!"));
        RoomsTreeModel& tree = lobby.window->lobbyState().lbsubjects();
        tree.addRoom(tree.addCategory("Dice Games"), "Plonk", 7);
        lobby.server.send("JOINSUBJECT|" + room + "|amy+12+Plonk+amy - Plonk|bob+7+Plonk+|cy+3+Lobby Chat+|me+1+" +
                          room + "+");
        QTRY_COMPARE(lobby.rows("lbnames"), 4);
        QTRY_COMPARE(lobby.rows("listbox_gameroom"), gameRoomPlayers);
    }
    QStringList nameless = lobby.loginBoxNameless;
    for (QWidget* window : QApplication::topLevelWidgets())
        nameless += namelessControls(window);
    for (const QString& control : nameless)
        qWarning("no accessible name: %s", qPrintable(control));
    QVERIFY(nameless.isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
