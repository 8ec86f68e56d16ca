/*
 * Qt Test cases for the user profile window, TfrmUserInfo, and for the lobby paths that open it.
 * Profile builds the window over a record. Its prompter collects the messages the window raises,
 * and its open callback collects the addresses it would open, so each test drives the controls and
 * then checks the window, the record, the messages and the addresses. The lobby tests swap the
 * modal run of a profile dialog for a lambda that fills it in and returns its result. They then
 * read the protocol lines the scripted server receives after the login box or the player list's
 * menu has opened it.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/AccountWindows.h"
#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/UserInfoForm.h"
#include "app/ui/VexaUserInfoDialog.h"
#include "art/IconLists.h"
#include "support/LobbyWindowFixture.h"
#include "support/WindowInput.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// A profile window over a record, shown offscreen, with the addresses it opens kept.
struct Profile
{
    // Members are built in declaration order, so icons, prompter and record exist before the
    // window that is handed them; the lambda captures this, so every address the window opens
    // lands in opened.
    explicit Profile(TVexaUser shownRecord, bool editable = false) : record(std::move(shownRecord))
    {
        window = std::make_unique<TfrmUserInfo>(record, prompter, icons,
                                                [this](const QUrl& address) { opened.append(address); });
        // Editing is switched on before show(), so the window appears already in its editing
        // layout.
        if (editable)
            window->switchToEditing();
        window->show();
    }

    // Looks a control up by object name through the support helper; the visible() check below
    // works on the same lookup as a plain QWidget.
    template <typename W> W* find(const char* name) { return control<W>(*window, name); }
    bool visible(const char* name) { return find<QWidget>(name)->isVisible(); }

    IconLists icons;
    ScriptedPrompter prompter;
    TVexaUser record;
    QList<QUrl> opened;
    // Declared last so it is destroyed first, before the prompter, icons and record it was built
    // over.
    std::unique_ptr<TfrmUserInfo> window;
};

// The tests read these values back converted: "/r/" in Comments shows as a space, "female" as
// "Female", and 605 minutes as 10:05 (10 × 60 + 5).
TVexaUser amy()
{
    TVexaUser record;
    record.UserName = "amy";
    record.FirstName = "Amy";
    record.LastName = "Pond";
    record.Email = "amy@example.org";
    record.City = "Leadworth";
    record.HomePage = "www.example.org/amy";
    record.Comments = "likes/r/dice/r/games";
    record.Gender = "female";
    record.Hat = "12";
    record.LoginCount = 42;
    record.MinutesPlayed = 605;
    return record;
}

} // namespace

class TestUserInfo : public QObject
{
    Q_OBJECT
private slots:
    void readOnlyProfile();
    void ownProfileForEditing();
    void newAccountOpensForEditing();
    void boxLimits_data();
    void boxLimits();
    void commentsStayShort();
    void refusalKeepsTheWindowOpen();
    void confirmedInputFillsTheRecord();
    void awayPicture();
    void homePageClick_data();
    void homePageClick();
    void createAccountFromTheLoginBox();
    void cancelledAccountLeavesTheBox();
    void profilesFromThePlayerMenu();
};

// Another player's profile: every text box is read-only, the password boxes, away picture and
// cancel button are hidden, and the gender and hat lists are disabled.
void TestUserInfo::readOnlyProfile()
{
    Profile p(amy());
    QVERIFY(p.window->isReadOnly());
    for (const char* box : {"edtUserId", "edtFirstName", "edit_lastname", "edtCity", "edtEMail", "edtHomePage"})
        QVERIFY2(p.find<QLineEdit>(box)->isReadOnly(), box);
    QVERIFY(p.find<QPlainTextEdit>("memoComments")->isReadOnly());
    for (const char* hidden :
         {"edtPassword1", "edtPassword2", "label_password1", "label_password2", "image_away", "btnCancel"})
        QVERIFY2(!p.visible(hidden), hidden);
    QVERIFY(!p.find<QComboBox>("combo_gender")->isEnabled());
    QVERIFY(!p.find<QComboBox>("combo_hats")->isEnabled());
    QCOMPARE(p.find<QLineEdit>("edtFirstName")->text(), QStringLiteral("Amy"));
    // Another player's e-mail and last name are not shown whatever the record holds.
    QCOMPARE(p.find<QLineEdit>("edtEMail")->text(), QString());
    QCOMPARE(p.find<QLineEdit>("edit_lastname")->text(), QString());
    QCOMPARE(p.find<QPlainTextEdit>("memoComments")->toPlainText(), QStringLiteral("likes dice games"));
    QCOMPARE(p.find<QComboBox>("combo_gender")->currentText(), QStringLiteral("Female"));
    QCOMPARE(p.find<QComboBox>("combo_hats")->currentText(), QStringLiteral("12"));
    // The silence and creation date boxes show "N/A" because amy() leaves those fields unset.
    QCOMPARE(p.find<QLabel>("lblogin")->text(), QStringLiteral("42"));
    QCOMPARE(p.find<QLineEdit>("edttimeonline")->text(), QStringLiteral("10:05"));
    QCOMPARE(p.find<QLineEdit>("edtsilence")->text(), QStringLiteral("N/A"));
    QCOMPARE(p.find<QLabel>("lbcreationdate")->text(), QStringLiteral("N/A"));

    // Confirming a profile that only shows closes it as not changed.
    clickButton(*p.window, "FlatButton1");
    QCOMPARE(p.window->result(), int(QDialog::Rejected));
    // Comparing the Write() serialisation checks that every field of the record is untouched, not
    // just the ones shown.
    QCOMPARE(p.record.Write(), amy().Write());
    QVERIFY(p.prompter.messages.isEmpty());
}

void TestUserInfo::ownProfileForEditing()
{
    // A password in the record plus editable = true stands for the player's own profile.
    TVexaUser own = amy();
    own.Password = "secret1";
    Profile p(own, true);
    QVERIFY(!p.window->isReadOnly());
    // The user id stays read-only while editing; only a new account may choose it.
    QVERIFY(p.find<QLineEdit>("edtUserId")->isReadOnly());
    QVERIFY(!p.find<QLineEdit>("edtCity")->isReadOnly());
    for (const char* shown : {"edtPassword1", "edtPassword2", "image_away", "btnCancel"})
        QVERIFY2(p.visible(shown), shown);
    QCOMPARE(p.find<QLineEdit>("edtPassword1")->text(), QStringLiteral("secret1"));
    QCOMPARE(p.find<QLineEdit>("edtPassword2")->text(), QStringLiteral("secret1"));
    // The own e-mail and last name are there to edit, so that a confirmation keeps them.
    QCOMPARE(p.find<QLineEdit>("edtEMail")->text(), QStringLiteral("amy@example.org"));
    QCOMPARE(p.find<QLineEdit>("edit_lastname")->text(), QStringLiteral("Pond"));
    QCOMPARE(p.find<QLineEdit>("edtPassword1")->echoMode(), QLineEdit::Password);
    QVERIFY(p.find<QComboBox>("combo_hats")->isEnabled());
    QTest::mouseClick(p.find<QPushButton>("btnCancel"), Qt::LeftButton);
    QCOMPARE(p.window->result(), int(QDialog::Rejected));
}

void TestUserInfo::newAccountOpensForEditing()
{
    // An empty record opens for editing without switchToEditing, as a new account.
    Profile p(TVexaUser{});
    QVERIFY(!p.window->isReadOnly());
    QVERIFY(!p.find<QLineEdit>("edtUserId")->isReadOnly());
    QVERIFY(p.visible("btnCancel"));
    // The hat list offers two entries fewer than the level icon set, and nothing is selected
    // (index −1) until the user picks one.
    QCOMPARE(p.find<QComboBox>("combo_hats")->count(), IconLists::kLevelIconCount - 2);
    QCOMPARE(p.find<QComboBox>("combo_hats")->currentIndex(), -1);
}

void TestUserInfo::boxLimits_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("limit");
    QTest::newRow("user id") << QByteArray("edtUserId") << 15;
    QTest::newRow("password") << QByteArray("edtPassword1") << 9;
    QTest::newRow("re-type") << QByteArray("edtPassword2") << 9;
    QTest::newRow("first name") << QByteArray("edtFirstName") << 24;
    QTest::newRow("last name") << QByteArray("edit_lastname") << 24;
    QTest::newRow("city") << QByteArray("edtCity") << 24;
    QTest::newRow("country") << QByteArray("edtCountry") << 24;
    QTest::newRow("e-mail") << QByteArray("edtEMail") << 48;
    QTest::newRow("home page") << QByteArray("edtHomePage") << 48;
    QTest::newRow("ICQ") << QByteArray("edtIcq") << 20;
}

// Types five characters past the limit and expects the box to keep exactly limit of them; for
// example, 20 x's into the user id leave 15.
void TestUserInfo::boxLimits()
{
    QFETCH(QByteArray, box);
    QFETCH(int, limit);
    Profile p(TVexaUser{});
    typeInto(*p.window, box.constData(), QString(limit + 5, QLatin1Char('x')));
    QCOMPARE(p.find<QLineEdit>(box.constData())->text().size(), limit);
}

void TestUserInfo::commentsStayShort()
{
    Profile p(TVexaUser{});
    auto* comments = p.find<QPlainTextEdit>("memoComments");
    comments->setFocus();
    // 205 characters are typed one key at a time, so the cap is met through input, not through
    // setPlainText.
    QTest::keyClicks(comments, QString(205, QLatin1Char('y')));
    QCOMPARE(comments->toPlainText().size(), kCommentsMaxLength);
    // "Clear Comment Box" from its own menu.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        menu->findChild<QAction*>(QStringLiteral("ClearCommentBox1"))->trigger();
        menu->close();
    });
    emit comments->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(comments->toPlainText(), QString());
}

void TestUserInfo::refusalKeepsTheWindowOpen()
{
    // A new account whose two password boxes differ.
    Profile p(TVexaUser{});
    typeInto(*p.window, "edtUserId", QStringLiteral("alice"));
    typeInto(*p.window, "edtPassword1", QStringLiteral("secret1"));
    typeInto(*p.window, "edtPassword2", QStringLiteral("secret2"));
    clickButton(*p.window, "FlatButton1");
    QCOMPARE(p.prompter.messages, QStringList{"Please make sure the Password fields match."});
    // The refusal shows one message, keeps the window open with focus back on the first password
    // box, and keeps the typed input. The record is not written.
    QVERIFY(p.window->isVisible());
    QCOMPARE(p.window->focusWidget(), p.find<QLineEdit>("edtPassword1"));
    QCOMPARE(p.find<QLineEdit>("edtUserId")->text(), QStringLiteral("alice"));
    QVERIFY(p.record.UserName.isEmpty());
}

void TestUserInfo::confirmedInputFillsTheRecord()
{
    Profile p(TVexaUser{});
    typeInto(*p.window, "edtUserId", QStringLiteral("alice"));
    typeInto(*p.window, "edtPassword1", QStringLiteral("secret1"));
    typeInto(*p.window, "edtPassword2", QStringLiteral("secret1"));
    // The city is typed as Unicode; the record below holds it in Latin-1, where ü is the single
    // byte 0xFC.
    typeInto(*p.window, "edtCity", QStringLiteral("Z\u00fcrich"));
    typeInto(*p.window, "edtEMail", QStringLiteral("alice@example.org"));
    // The space typed into the comments is stored as "/r/" in the record.
    p.find<QPlainTextEdit>("memoComments")->setPlainText(QStringLiteral("likes dice"));
    // Per the refusal message, index 1 is the wizard hat, which a new account may not take.
    p.find<QComboBox>("combo_hats")->setCurrentIndex(1);
    clickButton(*p.window, "FlatButton1");
    QCOMPARE(p.window->result(), int(QDialog::Accepted));
    QCOMPARE(p.record.UserName, QByteArray("alice"));
    QCOMPARE(p.record.Password, QByteArray("secret1"));
    QCOMPARE(p.record.City, QByteArray("Z\xfcrich"));
    QCOMPARE(p.record.Email, QByteArray("alice@example.org"));
    QCOMPARE(p.record.Comments, QByteArray("likes/r/dice"));
    // With no gender chosen the record gets "Unknown".
    QCOMPARE(p.record.Gender, QByteArray("Unknown"));
    // The wizard hat is refused to a new account, which keeps its hat; the rest is stored.
    QCOMPARE(p.prompter.messages, QStringList{"You must be a Wizard in order to select this hat"});
    QCOMPARE(p.record.Hat, QByteArray("1"));
}

// The away picture toggles: the first click selects kAwayHatIndex, the second brings back the hat
// shown before (12 from amy()), and the tooltip follows each state.
void TestUserInfo::awayPicture()
{
    TVexaUser own = amy();
    own.Password = "secret1";
    Profile p(own, true);
    auto* hats = p.find<QComboBox>("combo_hats");
    auto* away = p.find<QLabel>("image_away");
    QCOMPARE(away->toolTip(), QStringLiteral("Click to set yourself as away"));
    QTest::mouseClick(away, Qt::LeftButton);
    QCOMPARE(hats->currentIndex(), kAwayHatIndex);
    QCOMPARE(away->toolTip(), QStringLiteral("Click to select your former hat"));
    QTest::mouseClick(away, Qt::LeftButton);
    QCOMPARE(hats->currentText(), QStringLiteral("12"));
    QCOMPARE(away->toolTip(), QStringLiteral("Click to set yourself as away"));
    // Picking the away hat from the list says what it means.
    emit hats->activated(kAwayHatIndex);
    QCOMPARE(p.prompter.messages, QStringList{"This signifies that you are currently away from the keyboard"});
}

void TestUserInfo::homePageClick_data()
{
    QTest::addColumn<QByteArray>("homePage");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("opened");
    QTest::newRow("address without scheme")
        << QByteArray("www.example.org/amy") << false << "http://www.example.org/amy";
    QTest::newRow("secure address") << QByteArray("https://example.org") << false << "https://example.org";
    QTest::newRow("local file") << QByteArray("file:///etc/passwd") << false << "";
    QTest::newRow("no address") << QByteArray() << false << "";
    QTest::newRow("while editing") << QByteArray("www.example.org") << true << "";
}

void TestUserInfo::homePageClick()
{
    QFETCH(QByteArray, homePage);
    QFETCH(bool, editable);
    QFETCH(QString, opened);
    TVexaUser record = amy();
    record.HomePage = homePage;
    // The password matters only for the editable row, which then opens as the own profile.
    record.Password = "secret1";
    Profile p(record, editable);
    QTest::mouseClick(p.find<QLineEdit>("edtHomePage"), Qt::LeftButton);
    // An empty expected string means no address may be opened at all.
    QCOMPARE(p.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

void TestUserInfo::createAccountFromTheLoginBox()
{
    // New-account path: the login box's "Create New Username" button opens the profile dialog. The
    // confirmed id and password go back into the box, and the login is sent as LOGINNEW with the
    // new record.
    Lobby lobby;
    lobby.window->accounts().dlgNewUser.setRunner([&lobby](TfrmUserInfo& window) {
        // Any window other than the new-user profile is turned down, so only the expected dialog
        // can create the account.
        if (window.windowTitle() != QLatin1String("User Info"))
            return int(QDialog::Rejected);
        window.show();
        typeInto(window, "edtUserId", QStringLiteral("newbie"));
        typeInto(window, "edtPassword1", QStringLiteral("secret1"));
        typeInto(window, "edtPassword2", QStringLiteral("secret1"));
        typeInto(window, "edtCity", QStringLiteral("Leeds"));
        clickButton(window, "FlatButton1");
        return window.result();
    });
    // The login step starts with an empty id and password; the create button is checked to be
    // enabled with those.
    LoginStep step{QString(), QString()};
    QString shownId;
    step.use = [&shownId](TfrmConnectionInfo& box) {
        auto* create = box.findChild<QPushButton*>(QStringLiteral("button_close"));
        QVERIFY(create->isEnabled());
        QCOMPARE(create->text(), QStringLiteral("Create New Username"));
        QTest::mouseClick(create, Qt::LeftButton);
        shownId = box.userId() + QLatin1Char('/') + box.password();
    };
    lobby.script.push_back(step);
    lobby.window->session().login().showloginbox();
    QCOMPARE(shownId, QStringLiteral("newbie/secret1"));
    TVexaUser expected;
    expected.UserName = "newbie";
    expected.Password = "secret1";
    expected.City = "Leeds";
    expected.Gender = "Unknown";
    // The expected record holds just the typed fields plus the "Unknown" gender the window fills
    // in, so any other field the dialog wrote would break the match.
    QCOMPARE(lobby.server.waitForLine("LOGIN"), "LOGINNEW|newbie|0121|" + expected.Write());
}

void TestUserInfo::cancelledAccountLeavesTheBox()
{
    // A cancelled new-account dialog must leave the login box as it was.
    Lobby lobby;
    lobby.window->accounts().dlgNewUser.setRunner([](TfrmUserInfo& window) {
        // Text typed into the dialog before cancelling must not reach the box.
        typeInto(window, "edtUserId", QStringLiteral("newbie"));
        return int(QDialog::Rejected);
    });
    LoginStep step{QString(), QString()};
    step.use = [](TfrmConnectionInfo& box) {
        box.setUserId(QStringLiteral("bob"));
        box.setPassword(QStringLiteral("pw"));
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("button_close")), Qt::LeftButton);
        QVERIFY(!box.newAccount);
        QCOMPARE(box.userId(), QStringLiteral("bob"));
    };
    lobby.script.push_back(step);
    lobby.window->session().login().showloginbox();
    // The login then goes out as a plain LOGIN with the box's own id and password, not LOGINNEW.
    QCOMPARE(lobby.server.waitForLine("LOGIN"), QByteArray("LOGIN|bob|0121|pw"));
}

void TestUserInfo::profilesFromThePlayerMenu()
{
    // Two players are in the list: amy, another player, and meg, the one logged in. Viewing each
    // profile must open amy's read-only and meg's editable, and confirming meg's edited comments
    // sends a USERUPDATE.
    Lobby lobby;
    QStringList shown;
    lobby.window->accounts().dlgInfo.setRunner([&shown](TfrmUserInfo& window) {
        window.show();
        shown.append(window.windowTitle() +
                     (window.isReadOnly() ? QStringLiteral(": read-only") : QStringLiteral(": editable")));
        // Only the own, editable profile is changed, so confirming amy's read-only one should send
        // nothing.
        if (!window.isReadOnly())
            control<QPlainTextEdit>(window, "memoComments")->setPlainText(QStringLiteral("back soon"));
        clickButton(window, "FlatButton1");
        return window.result();
    });
    lobby.window->show();
    QVERIFY(lobby.logIn("meg", QStringLiteral("secret1")));
    // The JOINSUBJECT line puts amy in row 0 and meg in row 1, as the loop below relies on.
    lobby.server.send("JOINSUBJECT|Lobby Chat|amy+3+Lobby Chat+|meg+1+Lobby Chat+");
    auto* list = lobby.find<QAbstractItemView>("lbnames");
    QTRY_COMPARE(list->model()->rowCount(), 2);
    for (int row : {0, 1}) {
        // A right-click on the row, as the window system delivers it: the click, then the menu.
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        emit list->customContextMenuRequested(at);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        menu->findChild<QAction*>(QStringLiteral("ViewProfile1"))->trigger();
        menu->close();
        const QByteArray name = row == 0 ? "amy" : "meg";
        // Viewing a profile first asks the server with a USERINFO request naming the player; the
        // dialog opens only when the reply arrives.
        QCOMPARE(lobby.server.waitForLine("USERINFO|"), "USERINFO|" + name + '|');
        // Cleared so the next row's wait cannot be met by this row's request.
        lobby.server.clearReceived();
        TVexaUser record;
        record.UserName = name;
        lobby.server.send("USERINFO|" + record.Write());
        // The reply is handled through the event loop, so the test waits until this row's dialog
        // has run.
        QTRY_COMPARE(shown.size(), row + 1);
    }
    QCOMPARE(shown, (QStringList{"Marlix Lobby User Info: read-only", "Marlix Lobby User Info: editable"}));
    TVexaUser edited;
    edited.UserName = "meg";
    edited.Password = "secret1";
    edited.Comments = "back/r/soon";
    edited.Gender = "Unknown";
    // The update carries the login password and the comments with the space turned into "/r/", and
    // nothing else the user did not set.
    QCOMPARE(lobby.server.waitForLine("USERUPDATE|"), "USERUPDATE|meg|" + edited.Write() + '|');
    QVERIFY(lobby.prompter.messages.isEmpty());
}

// Creates the application object Qt Test needs for widgets and runs every private slot above in
// order.
QTEST_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
