/*
 * Shows a player's profile record in a modal dialog and, when editing is allowed, writes the
 * changes back into it. The constructor builds three group boxes, fills them from the record with
 * fill, then switches to read-only; a record with an empty user name goes straight to editing.
 * switchToEditing and switchToReadOnly flip the fields together with m_readOnly, and OK, the home
 * page click, the away picture and the comment menu all consult that flag. In editing mode OK
 * gathers the fields with input, lets confirmRefusal check them, and only then writes them into
 * the record through storeUserInfo.
 */
#include "UserInfoForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "art/IconLists.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"
#include "widgets/Emphasis.h"
#include "widgets/WidgetHelpers.h"

namespace marlix {

namespace {

// These lengths are applied through setMaxLength, so text typed or set into a box is cut at that
// many characters.
constexpr int kUserIdMaxLength = 15;
constexpr int kPasswordMaxLength = 9;
constexpr int kNameMaxLength = 24;
constexpr int kAddressMaxLength = 48;
constexpr int kIcqMaxLength = 20;

constexpr const char* kAwayHint = "Click to set yourself as away";
constexpr const char* kFormerHatHint = "Click to select your former hat";

// Each line edit gets its object name and its length limit in one step.
QLineEdit* lineEdit(const char* name, int maxLength, QWidget* parent)
{
    auto* edit = named(new QLineEdit(parent), name);
    edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit* passwordEdit(const char* name, QWidget* parent)
{
    QLineEdit* edit = lineEdit(name, kPasswordMaxLength, parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return edit;
}

// Starts as "N/A" until fill writes the record's value. The text can be selected and copied but
// not edited.
QLabel* valueLabel(const char* name, QWidget* parent)
{
    auto* label = named(new QLabel(QStringLiteral("N/A"), parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A row whose label is kept, so that it can be hidden with its box.
QLabel* addRow(QFormLayout* form, const QString& text, QWidget* field)
{
    // The label is returned so that switchToReadOnly and switchToEditing can hide and show the
    // password labels together with their boxes.
    auto* label = new QLabel(text);
    label->setBuddy(field);
    form->addRow(label, field);
    return label;
}

// Only web addresses are opened: a home page is typed by another player.
QUrl webAddress(const QString& text)
{
    // fromUserInput gives a bare host name the http scheme. Any other scheme fails the test below
    // and yields an empty QUrl.
    const QUrl address = QUrl::fromUserInput(text.trimmed());
    const QString scheme = address.scheme();
    // An empty QUrl means there is nothing to open, and edtHomePageClick checks for exactly that.
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? address
                                                                                                      : QUrl();
}

} // namespace

TfrmUserInfo::TfrmUserInfo(TVexaUser& record, Prompter& prompter, const IconLists& icons, UrlOpener openUrl,
                           QWidget* parent)
    : QDialog(parent), m_record(record), m_prompter(prompter), m_icons(icons), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("frmUserInfo"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("USER PROFILE"), this);
    emphasise(heading, 1.4);

    auto* details = named(new QGroupBox(QStringLiteral("User Details"), this), "group_details");
    edtUserId = lineEdit("edtUserId", kUserIdMaxLength, details);
    edtPassword1 = passwordEdit("edtPassword1", details);
    edtPassword2 = passwordEdit("edtPassword2", details);
    edtFirstName = lineEdit("edtFirstName", kNameMaxLength, details);
    // The server keeps a last name as long as the other names.
    edit_lastname = lineEdit("edit_lastname", kNameMaxLength, details);
    edtCity = lineEdit("edtCity", kNameMaxLength, details);
    edtCountry = lineEdit("edtCountry", kNameMaxLength, details);
    combo_gender = named(new QComboBox(details), "combo_gender");
    combo_gender->addItems({QStringLiteral("Female"), QStringLiteral("Male"), QStringLiteral("Unknown")});
    combo_hats = named(new QComboBox(details), "combo_hats");
    combo_hats->setIconSize(QSize(IconLists::kLevelIconSize, IconLists::kLevelIconSize));
    // Two hundred hats would open a list as high as the screen.
    combo_hats->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    combo_hats->setMaxVisibleItems(12);
    // Items start at hat kFirstHat, so combo index i shows the icon of hat kFirstHat + i.
    // showAwayPicture uses the same offset.
    for (int hat = kFirstHat; hat < IconLists::kLevelIconCount; ++hat)
        combo_hats->addItem(QIcon(QPixmap::fromImage(icons.levelIcon(hat))), QString::number(hat));
    image_away = named(new QLabel(details), "image_away");
    image_away->setFixedSize(IconLists::kLevelIconSize, IconLists::kLevelIconSize);
    // The pointer cursor marks the picture as clickable; image_awayClick handles the click.
    image_away->setCursor(Qt::PointingHandCursor);

    auto* detailsForm = new QFormLayout(details);
    addRow(detailsForm, QStringLiteral("Username:"), edtUserId);
    label_password1 = named(addRow(detailsForm, QStringLiteral("Password:"), edtPassword1), "label_password1");
    label_password2 = named(addRow(detailsForm, QStringLiteral("Re-Type:"), edtPassword2), "label_password2");
    addRow(detailsForm, QStringLiteral("First Name:"), edtFirstName);
    addRow(detailsForm, QStringLiteral("Last Name:"), edit_lastname);
    addRow(detailsForm, QStringLiteral("City/State:"), edtCity);
    addRow(detailsForm, QStringLiteral("Country:"), edtCountry);
    addRow(detailsForm, QStringLiteral("Gender"), combo_gender);
    auto* hatRow = new QHBoxLayout;
    hatRow->addWidget(combo_hats, 1);
    hatRow->addWidget(image_away);
    auto* label_hats = named(new QLabel(QStringLiteral("Hat:")), "label_hats");
    label_hats->setBuddy(combo_hats);
    detailsForm->addRow(label_hats, hatRow);

    auto* information = named(new QGroupBox(QStringLiteral("User Information"), this), "group_information");
    lbcreationdate = valueLabel("lbcreationdate", information);
    lbrdate = valueLabel("lbrdate", information);
    lblogin = valueLabel("lblogin", information);
    // Counted by the server: shown, never edited.
    edttimeonline = named(new QLineEdit(QStringLiteral("N/A"), information), "edttimeonline");
    edttimeonline->setReadOnly(true);
    edtsilence = named(new QLineEdit(QStringLiteral("N/A"), information), "edtsilence");
    edtsilence->setReadOnly(true);
    auto* informationForm = new QFormLayout(information);
    addRow(informationForm, QStringLiteral("First Logged In:"), lbcreationdate);
    addRow(informationForm, QStringLiteral("Member since:"), lbrdate);
    addRow(informationForm, QStringLiteral("Login Count:"), lblogin);
    addRow(informationForm, QStringLiteral("Hours Played:"), edttimeonline);
    addRow(informationForm, QStringLiteral("Silence Time Left:"), edtsilence);

    auto* contact = named(new QGroupBox(QStringLiteral("Contact Information"), this), "group_contact");
    edtEMail = lineEdit("edtEMail", kAddressMaxLength, contact);
    edtHomePage = lineEdit("edtHomePage", kAddressMaxLength, contact);
    edtIcq = lineEdit("edtIcq", kIcqMaxLength, contact);
    memoComments = named(new QPlainTextEdit(contact), "memoComments");
    memoComments->setTabChangesFocus(true);
    // Four lines of text tall, plus a fixed margin for the frame.
    memoComments->setFixedHeight(memoComments->fontMetrics().lineSpacing() * 4 + 12);
    // A custom menu replaces the standard one, so the connection below must build it.
    memoComments->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* contactForm = new QFormLayout(contact);
    addRow(contactForm, QStringLiteral("EMail:"), edtEMail);
    addRow(contactForm, QStringLiteral("Home Page:"), edtHomePage);
    addRow(contactForm, QStringLiteral("ICQ #:"), edtIcq);
    addRow(contactForm, QStringLiteral("Comments:"), memoComments);

    FlatButton1 = named(new QPushButton(QStringLiteral("OK"), this), "FlatButton1");
    FlatButton1->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");

    auto* columns = new QHBoxLayout;
    columns->addWidget(details, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(information);
    right->addStretch();
    columns->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FlatButton1);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(columns);
    layout->addWidget(contact);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized. Hiding or showing the
    // password rows therefore shrinks or grows it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edtUserId->setMinimumWidth(180);

    connect(FlatButton1, &QPushButton::clicked, this, &TfrmUserInfo::FlatButton1Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(memoComments, &QPlainTextEdit::textChanged, this, &TfrmUserInfo::keepCommentsShort);
    // The menu lives on the stack and exec blocks until it closes. Its clear action stays disabled
    // in read-only mode.
    connect(memoComments, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* clear = menu.addAction(QStringLiteral("Clear Comment Box"), memoComments, &QPlainTextEdit::clear);
        clear->setObjectName(QStringLiteral("ClearCommentBox1"));
        clear->setEnabled(!m_readOnly);
        menu.exec(memoComments->viewport()->mapToGlobal(at));
    });
    // activated fires only on the user's choice, not on the setCurrentIndex calls in fill and
    // image_awayClick.
    connect(combo_hats, &QComboBox::activated, this, [this](int index) {
        if (index == kAwayHatIndex)
            m_prompter.showMessage(QStringLiteral("This signifies that you are currently away from the keyboard"));
    });
    // Both handlers test m_readOnly themselves, so the hooks stay in place in either mode.
    new ClickHook(image_away, [this] { image_awayClick(); });
    new ClickHook(edtHomePage, [this] { edtHomePageClick(); });

    // fill must run first, because switchToEditing decides from the text fill put into edtUserId
    // whether the user ID stays locked.
    fill();
    switchToReadOnly();
    // A new account has no name yet: it is made in this window.
    if (m_record.UserName.isEmpty())
        switchToEditing();
}

void TfrmUserInfo::fill()
{
    edtUserId->setText(fromCp1252(m_record.UserName));
    edtPassword1->setText(fromCp1252(m_record.Password));
    edtPassword2->setText(fromCp1252(m_record.Password));
    edtFirstName->setText(fromCp1252(m_record.FirstName));
    edtCity->setText(fromCp1252(m_record.City));
    edtCountry->setText(fromCp1252(m_record.Country));
    edtHomePage->setText(fromCp1252(m_record.HomePage));
    edtIcq->setText(fromCp1252(m_record.Icq));
    // The e-mail and last name of another player are not shown, whatever the record holds; the own
    // ones are, when the window opens for editing (switchToEditing).
    memoComments->setPlainText(fromCp1252(TVexaUser::CommentsForDisplay(m_record.Comments)));
    // findText matches regardless of case. A gender not in the list gives -1 and leaves no
    // selection, so input then reports an empty gender.
    combo_gender->setCurrentIndex(combo_gender->findText(fromCp1252(m_record.Gender), Qt::MatchFixedString));
    lbcreationdate->setText(shortDateText(m_record.FirstLogin));
    lbrdate->setText(shortDateText(m_record.MemberSince));
    lblogin->setText(QString::number(m_record.LoginCount));
    edttimeonline->setText(hoursPlayedText(m_record.MinutesPlayed));
    edtsilence->setText(silenceLeftText(m_record.SilenceLeft));
    combo_hats->setCurrentIndex(hatIndexOf(m_record.Hat, combo_hats->count()));
    // The picture's hint depends on whether the record's hat landed on the away entry.
    showAwayPicture(combo_hats->currentIndex() == kAwayHatIndex);
}

void TfrmUserInfo::switchToReadOnly()
{
    m_readOnly = true;
    // The password boxes are absent because switchToReadOnly hides them instead.
    for (QLineEdit* edit : {edtUserId, edtFirstName, edit_lastname, edtCity, edtCountry, edtEMail, edtHomePage, edtIcq})
        edit->setReadOnly(true);
    memoComments->setReadOnly(true);
    for (QWidget* hidden : std::initializer_list<QWidget*>{label_password1, edtPassword1, label_password2, edtPassword2,
                                                           image_away, btnCancel})
        hidden->hide();
    combo_gender->setEnabled(false);
    combo_hats->setEnabled(false);
    // A home page opens with a click while the window only shows it.
    edtHomePage->setCursor(Qt::PointingHandCursor);
}

void TfrmUserInfo::switchToEditing()
{
    m_readOnly = false;
    for (QLineEdit* edit : {edtFirstName, edit_lastname, edtCity, edtCountry, edtEMail, edtHomePage, edtIcq})
        edit->setReadOnly(false);
    // An existing user name stays locked, and only an empty one can be typed. makeUserIdWritable
    // unlocks it in the other case.
    edtUserId->setReadOnly(!edtUserId->text().isEmpty());
    // A confirmed edit stores both boxes: had they stayed empty, it would erase what the record holds.
    edtEMail->setText(fromCp1252(m_record.Email));
    edit_lastname->setText(fromCp1252(m_record.LastName));
    memoComments->setReadOnly(false);
    for (QWidget* shown : std::initializer_list<QWidget*>{label_password1, edtPassword1, label_password2, edtPassword2,
                                                          image_away, btnCancel})
        shown->show();
    combo_gender->setEnabled(true);
    combo_hats->setEnabled(true);
    edtHomePage->unsetCursor();
}

void TfrmUserInfo::makeUserIdWritable()
{
    edtUserId->setReadOnly(false);
}

UserInfoInput TfrmUserInfo::input() const
{
    UserInfoInput typed;
    typed.userId = edtUserId->text();
    typed.password1 = edtPassword1->text();
    typed.password2 = edtPassword2->text();
    typed.firstName = edtFirstName->text();
    typed.lastName = edit_lastname->text();
    typed.city = edtCity->text();
    typed.country = edtCountry->text();
    typed.email = edtEMail->text();
    typed.homePage = edtHomePage->text();
    typed.icq = edtIcq->text();
    typed.comments = memoComments->toPlainText();
    // With no selection the gender is an empty string, not whatever currentText would return.
    typed.gender = combo_gender->currentIndex() < 0 ? QString() : combo_gender->currentText();
    typed.hatIndex = combo_hats->currentIndex();
    return typed;
}

void TfrmUserInfo::FlatButton1Click()
{
    // In read-only mode OK closes the dialog as rejected, so the caller sees no change.
    if (m_readOnly) {
        reject();
        return;
    }
    const UserInfoInput typed = input();
    // On a refusal the dialog stays open, with focus on the box the refusal names, if it names
    // one.
    if (const std::optional<ConfirmRefusal> refusal = confirmRefusal(typed)) {
        m_prompter.showMessage(refusal->text);
        if (refusal->focus == UserInfoFocus::UserId)
            edtUserId->setFocus();
        else if (refusal->focus == UserInfoFocus::Password1)
            edtPassword1->setFocus();
        return;
    }
    const QString hatRefusal = storeUserInfo(typed, m_record);
    // A hat refusal is only reported: the dialog is still accepted with whatever storeUserInfo
    // wrote into the record.
    if (!hatRefusal.isEmpty())
        m_prompter.showMessage(hatRefusal);
    accept();
}

void TfrmUserInfo::image_awayClick()
{
    if (m_readOnly)
        return;
    // The picture toggles the hat. With hat index 5 selected, a click stores 5 in m_formerHat and
    // selects the away entry; a second click selects 5 again and resets m_formerHat to -1. A
    // negative m_formerHat means there is no hat to go back to, so the click does nothing.
    if (combo_hats->currentIndex() != kAwayHatIndex) {
        m_formerHat = combo_hats->currentIndex();
        combo_hats->setCurrentIndex(kAwayHatIndex);
        showAwayPicture(true);
    } else if (m_formerHat >= 0) {
        combo_hats->setCurrentIndex(std::exchange(m_formerHat, -1));
        showAwayPicture(false);
    }
}

void TfrmUserInfo::showAwayPicture(bool away)
{
    // The picture is the away hat's icon in both states, and only the hint changes. Adding
    // kFirstHat turns the combo index into the icon number.
    image_away->setPixmap(QPixmap::fromImage(m_icons.levelIcon(kAwayHatIndex + kFirstHat)));
    const QString hint = QLatin1String(away ? kFormerHatHint : kAwayHint);
    image_away->setToolTip(hint);
    image_away->setAccessibleName(hint);
}

void TfrmUserInfo::edtHomePageClick()
{
    // While editing, a click only places the cursor, so the page opens only in read-only mode.
    if (!m_readOnly)
        return;
    if (const QUrl address = webAddress(edtHomePage->text()); !address.isEmpty())
        m_openUrl(address);
}

void TfrmUserInfo::keepCommentsShort()
{
    const QString text = memoComments->toPlainText();
    // setPlainText below fires textChanged again, but the text is then within the limit, so the
    // second call returns here.
    if (text.size() <= kCommentsMaxLength)
        return;
    QTextCursor cursor = memoComments->textCursor();
    // setPlainText moves the caret, so its place is saved first. A caret that stood past the
    // limit, for example after a paste, lands at the end of the kept text; otherwise it stays
    // where it was.
    const int at = qMin(cursor.position(), kCommentsMaxLength);
    memoComments->setPlainText(text.left(kCommentsMaxLength));
    cursor = memoComments->textCursor();
    cursor.setPosition(at);
    memoComments->setTextCursor(cursor);
}

} // namespace marlix
