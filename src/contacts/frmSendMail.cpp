/*
 * Composes a mail with the current picture, movie or sound attached and sends it through the
 * desktop's mail program or straight to a mail server. The caller sets CurPicPath and MailPhotoID
 * first; the window fills its fields from the settings, and its first activation writes the
 * message text and makes the scaled copy. SendPhotoMail checks the fields and takes one of the two
 * routes, then stores the fields and closes, or stays open as typed when nothing could be sent.
 * FormMode carries a failed hand-over from one window to the next, where ShowMailDialog opens the
 * dialog a second time and that window sends by itself.
 */
#include "contacts/frmSendMail.h"
#include "data/AlbumPageModel.h"

#include "data/AlbumGate.h"
#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "runtime/WindowHooks.h"
#include "viewer/CellDisplay.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/devices/MailCredentials.h"
#include "platform/devices/MailDelivery.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "platform/forms/PlainText.h"
#include "platform/forms/ScreenPlace.h"
#include "platform/devices/MailPicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

const QString Section = QStringLiteral("Email");
const QString VoiceSentence = QStringLiteral("Please click the voice file to listen to the message. ");
// Both limits are shared by all mail windows and read when a server transfer begins, so a change
// does not reach a transfer already running.
int smtpConnectSeconds = 20;
int smtpReplySeconds = 60;

void say(const QString &text, QWidget *owner)
{
    SystemMsgBox(text, QCoreApplication::applicationName(), 1, owner);
}

// Nothing of an album or subject closed in this run is attached or quoted: neither the file in
// CurPicPath nor the notes of the photo MailPhotoID.
bool mailMayGo()
{
    // CurPicPath joins folder and file in one string, so it is split before the question is asked.
    QString folder;
    QString name;
    SplitFolderFilePath(CurPicPath, folder, name);
    if (!IsFileOpenInRun(folder, name))
        return false;
    // The photo is looked up as well because its notes and names go into the message text. A
    // failed lookup does not block the mail: ComposeMailBody then adds no notes, so only the
    // answer for the file counts.
    if (MailPhotoID > 0) {
        const FoundPhoto found = GetPhotoByID(MailPhotoID);
        if (found.ErrNo == 0 && found.Key.AlbumID > 0 && !IsOpenInRun(found.Key.AlbumID, found.Key.SubjectID))
            return false;
    }
    return true;
}

QString closedMailText()
{
    QString folder;
    QString name;
    SplitFolderFilePath(CurPicPath, folder, name);
    return QStringLiteral("%1 lies in a protected album or subject whose password was not given: it is not sent.")
        .arg(PathRules::fileNamePart(name));
}

// The notes are Qt rich text; the mail carries their plain text.
QString plainNotes(const QString &notes)
{
    // Only text that looks like markup is converted. Notes typed as plain text go through as they
    // are, since a conversion from rich text would run their line breaks together.
    if (Qt::mightBeRichText(notes))
        return OwnRichText::plainText(notes);
    return notes;
}

// Scaled copies handed to the mail program stay until the program ends: it reads them later.
std::vector<std::unique_ptr<QTemporaryDir>> &handedOverFolders()
{
    // Each window adds at most one folder, when it unloads. The list is destroyed at program end,
    // and each QTemporaryDir then deletes its folder with the copy inside.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    return folders;
}

// A text box for a secret, through the modal seam (kind "password").
ModalValue askSecret(const QString &prompt, const QString &title, QWidget *owner)
{
    return ModalSeam::runForValue({QStringLiteral("password"), title, prompt, 0, nullptr, QString()}, [&]() {
        bool ok = false;
        const QString typed = PlainInputText(owner, title, prompt, QLineEdit::Password, QString(), &ok);
        // The answer tells OK from Cancel, not filled from empty: OK on an empty box gives 1 with
        // an empty text, Cancel gives 0. SendSmtpMail relies on this, as an empty password may be
        // meant while Cancel stops the sending.
        return ok ? ModalValue{1, typed} : ModalValue{0, QVariant()};
    });
}

// Like askSecret, but the typed text is visible and the box opens with start already in it. The
// answer is again 1 for OK, even when the text is empty, and 0 for Cancel.
ModalValue askText(const QString &prompt, const QString &title, const QString &start, QWidget *owner)
{
    return ModalSeam::runForValue({QStringLiteral("input"), title, prompt, 0, nullptr, start}, [&]() {
        bool ok = false;
        const QString typed = PlainInputText(owner, title, prompt, QLineEdit::Normal, start, &ok);
        return ok ? ModalValue{1, typed} : ModalValue{0, QVariant()};
    });
}

} // namespace

void frmSendMail::setSmtpTimeouts(int connectSeconds, int replySeconds)
{
    smtpConnectSeconds = connectSeconds;
    smtpReplySeconds = replySeconds;
}

// ---- Load ---------------------------------------------------------------------------------

frmSendMail::frmSendMail(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowTitle(QStringLiteral("Email Photo / Movie"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(QSize(9495, 5985)));
    buildControls();
    // The controls must exist and be connected before this, as it writes into them and relies on
    // the radio buttons' signals to arrange the fields. The message and the copy wait for the
    // activation, when the window can show boxes of its own.
    LoadMailSettings();
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

frmSendMail::~frmSendMail()
{
    Form_Unload();
}

void frmSendMail::buildControls()
{
    m_optOutlook = Named(new QRadioButton(QStringLiteral("Deliver Mail via Outlook Express"), this), QStringLiteral("OptOutlook"));
    Place(m_optOutlook, 240, 120, 4200, 300);
    m_optOfficeOutlook = Named(new QRadioButton(QStringLiteral("Deliver Mail via Office Outlook"), this), QStringLiteral("optOfficeOutlook"));
    Place(m_optOfficeOutlook, 4680, 120, 4200, 300);
    m_optSMTP = Named(new QRadioButton(QStringLiteral("Deliver Mail via mail SMTP"), this), QStringLiteral("optSMTP"));
    Place(m_optSMTP, 240, 420, 4200, 300);
    m_optSMTP->hide();

    m_lblFrom = Named(new PlainLabel(QStringLiteral("From:"), this), QStringLiteral("lblFrom"));
    Place(m_lblFrom, 240, 540, 900, 285);
    m_txtFrom = Named(new QLineEdit(this), QStringLiteral("txtFrom"));
    Place(m_txtFrom, 1200, 510, 3600, 315);
    m_lblSmtp = Named(new PlainLabel(QStringLiteral("="), this), QStringLiteral("lblSmtp"));
    m_lblSmtp->setAlignment(Qt::AlignCenter);
    Place(m_lblSmtp, 4860, 540, 240, 285);
    m_txtSmtp = Named(new QLineEdit(this), QStringLiteral("txtSmtp"));
    m_txtSmtp->setPlaceholderText(QStringLiteral("mail server (host:port)"));
    Place(m_txtSmtp, 5160, 510, 4080, 315);

    auto *lblTo = Named(new PlainLabel(QStringLiteral("TO"), this), QStringLiteral("Label1"));
    Place(lblTo, 240, 960, 900, 285);
    m_cobTo = Named(new QComboBox(this), QStringLiteral("cobTo"));
    m_cobTo->setEditable(true);
    m_cobTo->setInsertPolicy(QComboBox::NoInsert);
    Place(m_cobTo, 1200, 930, 4440, 315);
    m_cmdAdr = Named(new QPushButton(QStringLiteral("Click Here to Display Address Book"), this), QStringLiteral("cmdAdr"));
    Place(m_cmdAdr, 5760, 900, 3480, 375);
    auto *label2 = Named(new PlainLabel(QStringLiteral("Use semi colon(;) to separate multiple Email addresses"), this), QStringLiteral("Label2"));
    Place(label2, 1200, 1290, 5400, 285);

    m_lblCC = Named(new PlainLabel(QStringLiteral("CC"), this), QStringLiteral("lblCC"));
    Place(m_lblCC, 240, 1710, 900, 285);
    m_txtCC = Named(new QLineEdit(this), QStringLiteral("txtCC"));
    Place(m_txtCC, 1200, 1680, 8040, 315);

    auto *lblSubject = Named(new PlainLabel(QStringLiteral("Subject"), this), QStringLiteral("Label3"));
    Place(lblSubject, 240, 2130, 900, 285);
    m_txtSubject = Named(new QLineEdit(this), QStringLiteral("txtSubject"));
    Place(m_txtSubject, 1200, 2100, 8040, 315);

    auto *lblMessage = Named(new PlainLabel(QStringLiteral("Message:"), this), QStringLiteral("Label4"));
    Place(lblMessage, 240, 2520, 1200, 285);
    m_txtMessage = Named(new QTextEdit(this), QStringLiteral("TxtMessage"));
    m_txtMessage->setTabChangesFocus(true); // Tab goes on to the options and Send
    m_txtMessage->setAcceptRichText(false);
    m_txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Place(m_txtMessage, 240, 2820, 9000, 2040);

    m_label7 = Named(new PlainLabel(QStringLiteral("Size of Photo to be sent (in %)"), this), QStringLiteral("Label7"));
    Place(m_label7, 240, 5100, 3120, 285);
    m_cobSize = Named(new QComboBox(this), QStringLiteral("cobSize"));
    m_cobSize->setEditable(true);
    m_cobSize->setInsertPolicy(QComboBox::NoInsert);
    m_cobSize->addItems({QStringLiteral("100"), QStringLiteral("75"), QStringLiteral("60"), QStringLiteral("50"),
                         QStringLiteral("25"), QStringLiteral("10"), QStringLiteral("125"), QStringLiteral("150"),
                         QStringLiteral("200")});
    Place(m_cobSize, 3360, 5070, 900, 315);
    // The filter catches the focus leaving this box, which is how a typed size that is not in the
    // list gets applied; see eventFilter.
    m_cobSize->installEventFilter(this);
    m_cmdPreview = Named(new QPushButton(QStringLiteral("Preview"), this), QStringLiteral("cmdPreview"));
    m_cmdPreview->setEnabled(false);
    Place(m_cmdPreview, 4560, 5040, 1320, 405);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("cmdHelp"));
    Place(m_cmdHelp, 6240, 5040, 1320, 405);
    m_cmdSend = Named(new QPushButton(QStringLiteral("&Send"), this), QStringLiteral("cmdSend"));
    m_cmdSend->setDefault(true);
    Place(m_cmdSend, 7920, 5040, 1320, 405);
    m_chkNoPic = Named(new QCheckBox(QStringLiteral("Do not include Photo, Movie or other media in the mail"), this), QStringLiteral("chkNoPic"));
    m_chkNoPic->hide();

    connect(m_optOutlook, &QRadioButton::toggled, this,
            [this](bool on) { RunGuarded(this, [this, on] { OptOutlook_Click(on); }); });
    // Exclusive radio buttons report twice for one choice, once for the button going off and once
    // for the one going on. The handlers get the state and ignore the one going off, so the order
    // of the two signals does not matter.
    connect(m_optOfficeOutlook, &QRadioButton::toggled, this,
            [this](bool on) { RunGuarded(this, [this, on] { optOfficeOutlook_Click(on); }); });
    // An index of -1 means that no list entry is selected, which is not a choice of size, so no
    // copy is made for it.
    connect(m_cobSize, &QComboBox::currentIndexChanged, this,
            [this](int index) { if (index >= 0) RunGuarded(this, [this] { cobSize_Click(); }); });
    connect(m_cmdAdr, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { PickMailAddress(); }); });
    connect(m_cmdPreview, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { PreviewMailPicture(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(m_cmdSend, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SendPhotoMail(); }); });
}

// Fills the fields from the settings and resets the state of the first showing. DialogOpen is set
// here and taken back in Form_Unload, so both must run once for each window.
void frmSendMail::LoadMailSettings()
{
    DialogOpen = true;
    // No ready-made server or address: a default recipient would mail a stranger.
    m_txtSmtp->setText(GetSetting(Section, QStringLiteral("Smtp")));
    m_txtFrom->setText(GetSetting(Section, QStringLiteral("From")));
    m_cobTo->setEditText(GetSetting(Section, QStringLiteral("To")));
    m_txtCC->setText(GetSetting(Section, QStringLiteral("CC")));
    // The names as they are (ShownName): what the user reads here is what the mail says.
    m_txtSubject->setText(ShownName(AlbumView.CurAlbumName) + QStringLiteral(" - ") + ShownName(AlbumView.CurSubjectName));
    {
        // The first activation makes the copy; selecting the stored size only shows it.
        const QSignalBlocker quiet(m_cobSize);
        const QString size = GetSetting(Section, QStringLiteral("Size"), QStringLiteral("100"));
        // A stored size outside the list, such as 80, gives index -1 and an empty box; the next
        // line then shows 80 as typed text. For a listed size both lines agree.
        m_cobSize->setCurrentIndex(m_cobSize->findText(size.trimmed()));
        m_cobSize->setEditText(size);
    }
    // Adding the first entry to an empty box selects it and overwrites the edit text. The stored
    // address is therefore kept aside, and after the ten recent ones (To0 to To9) are in the list
    // the selection is cleared and the address put back.
    const QString to = m_cobTo->currentText();
    for (int i = 0; i < 10; ++i)
        m_cobTo->addItem(GetSetting(Section, QStringLiteral("To%1").arg(i)));
    m_cobTo->setCurrentIndex(-1);
    m_cobTo->setEditText(to);
    m_mailPicPath.clear();
    m_mailFirstShow = true;
    // The mail program route is arranged first, then the server route is chosen if it was stored.
    // The direct call arranges the fields even if the button was already on and gave no signal.
    m_optOutlook->setChecked(true);
    OptOutlook_Click(true);
    // Only the word False, in any letter case, chooses the server route. A missing or odd value
    // leaves the mail program route.
    const bool viaOutlook = GetSetting(Section, QStringLiteral("viaOutlook"), QStringLiteral("True"))
                                .compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
    if (!viaOutlook)
        m_optOfficeOutlook->setChecked(true);
}

// The route through the desktop's mail program, despite the button's wording: SendPhotoMail takes
// it whenever the other button is off. It needs neither server nor sender, so those fields are
// hidden; their text stays and is still stored.
void frmSendMail::OptOutlook_Click(bool selected)
{
    if (!selected)
        return;
    m_lblCC->show();
    m_txtCC->show();
    m_txtSmtp->hide();
    m_lblSmtp->hide();
    m_lblFrom->hide();
    m_txtFrom->hide();
}

// The route through a mail server: SendPhotoMail asks this button, and only this one, whether to
// use SendSmtpMail.
void frmSendMail::optOfficeOutlook_Click(bool selected)
{
    if (!selected)
        return;
    // The server route needs its server and sender: both show here.
    m_lblCC->show();
    m_txtCC->show();
    m_txtSmtp->show();
    m_lblSmtp->show();
    m_lblFrom->show();
    m_txtFrom->show();
}

// Activation comes again whenever the user returns from another window or a box. Only the first
// one does the work here; a repeat would overwrite the message the user has typed.
void frmSendMail::Form_Activate()
{
    if (!m_mailFirstShow)
        return;
    if (!mailMayGo()) {
        // Cleared before the box opens, because closing the box activates this window again and
        // would otherwise show the same refusal once more.
        m_mailFirstShow = false;
        say(closedMailText(), this);
        FormMode = DmNormal;
        reject();
        return;
    }
    m_cobTo->setFocus();
    ComposeMailBody();
    MakeMailPicture();
    m_cmdPreview->setEnabled(true);
    m_mailFirstShow = false;
    // This is the second window after a failed hand-over, and it sends without a click. FormMode
    // goes back to normal only after the sending, since SendPhotoMail reads it to tell a second
    // failure from a first one.
    if (FormMode == DmMailRetry) {
        SendPhotoMail();
        FormMode = DmNormal;
    }
}

// ---- the message ----------------------------------------------------------------------------

QString frmSendMail::voiceNotePath() const
{
    // Beside the file, by its name up to the last ".", whatever the letter case.
    return PathRules::findVoiceNote(AbsFromAlbumDir(CurPicPath));
}

void frmSendMail::ComposeMailBody()
{
    // The path cut in its middle where the dialog's title bar has no room for it: a long path
    // does not stretch the dialog across the screen.
    setWindowTitle(PlainTitle(TitleWithPath(QStringLiteral("Send "), CurPicPath, this)));
    QString message;
    if (!voiceNotePath().isEmpty())
        message = QStringLiteral("\r\n\r\n") + VoiceSentence;
    // Shown before the photo is looked up, so that a failed lookup or a photo without notes still
    // leaves the sentence about the voice file. With notes, the whole text is set again further
    // down, the sentence included.
    m_txtMessage->setPlainText(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    const FoundPhoto found = GetPhotoByID(MailPhotoID);
    if (found.ErrNo != 0) {
        ShowMsg(found.ErrMsg, MsgOkOnly, this);
        return;
    }
    const QString notes = plainNotes(found.PicDesc);
    if (notes.trimmed().isEmpty())
        return;
    // The names as they are stored (ShownName): no character in them turns the rest of the line.
    message += QStringLiteral("\r\n\r\n(ALBUM): ") + ShownName(found.AlbumName) + DisplayText(" - ")
               + ShownName(found.SubjectName)
               + QStringLiteral("\r\n(IMAGE DESCRIPTION):\r\n") + notes;
    m_txtMessage->setPlainText(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString frmSendMail::mailBody() const
{
    QString text = m_txtMessage->toPlainText();
    // Every line end is first brought to a bare line feed, then each line feed becomes CR LF.
    // Without the first step a text that already held CR LF would end up with CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// ---- the picture ----------------------------------------------------------------------------

void frmSendMail::MakeMailPicture()
{
    // The file itself is the attachment until a copy is made, so each early return below leaves a
    // usable path: for a movie or sound, a size that is not a number, a size of 100, and a picture
    // that cannot be scaled.
    m_mailPicPath = CurPicPath;
    const QString ext = FileExtOf(CurPicPath);
    if (IsMovieFile(ext) || IsSoundFile(ext)) {
        m_cobSize->hide();
        m_cmdPreview->hide();
        m_label7->hide();
        return;
    }
    const QString size = m_cobSize->currentText().trimmed();
    if (!IsNumericText(size)) {
        ShowMsg(QStringLiteral("% must be numeric ..."), MsgOkOnly, this);
        m_cobSize->setFocus();
        return;
    }
    if (size == QLatin1String("100"))
        return;

    const QString source = AbsFromAlbumDir(CurPicPath);
    QImage image;
    // The album page's selected cell holds the picture as the user sees it, edits included.
    PhotoPage *page = AlbumPage();
    // The cell is used only if it shows this very file; otherwise the user would mail another
    // picture than the one named in the title. With no cell selected the first one is tried, and
    // in all other cases the file is read from disk.
    if (!ExplorerOpen && page) {
        ImageView *cell = page->cellPicture(AlbumView.SelCell >= 0 ? AlbumView.SelCell : 0);
        if (cell && cell->hasPicture() && cell->fileName() == source)
            image = cell->picture();
    }
    if (image.isNull()) {
        image = PictureDecoder::readUprightWithinLimit(source).value_or(QImage());
    }
    // At 75 a picture of 1600 by 1200 becomes 1200 by 900. A size of 0 or below gives an empty
    // target and ends in the message below, as does a picture that could not be read.
    const double factor = Val(size) / 100.0;
    const QSize scaled(qRound(image.width() * factor), qRound(image.height() * factor));
    // Four bytes for each pixel, counted in 64 bits so that a large target does not overflow. A
    // picture of 4000 by 3000 at 200 becomes 8000 by 6000 and needs 192,000,000 bytes, which fits
    // a limit of 256 MB; at 300 it needs 432,000,000 and is refused before any memory is taken.
    const qint64 bytes = qint64(scaled.width()) * scaled.height() * 4;
    QImage copy;
    if (!image.isNull() && !scaled.isEmpty() && bytes <= qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        copy = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (copy.isNull()) {
        // Nothing to scale: the file itself goes, as at "100".
        ShowMsg(QStringLiteral("The picture %1 cannot be scaled; it is sent at its own size.").arg(CurPicPath),
                MsgOkOnly, this);
        // Without the blocker, selecting 100 would call cobSize_Click and start this method again
        // from within itself.
        const QSignalBlocker quiet(m_cobSize);
        m_cobSize->setCurrentIndex(m_cobSize->findText(QStringLiteral("100")));
        m_cobSize->setEditText(QStringLiteral("100"));
        m_appliedSize = QStringLiteral("100");
        return;
    }
    // One folder serves the window for its whole life, so a further size overwrites the copy of
    // the one before. TempDir is created first because QTemporaryDir does not create missing
    // parent folders.
    if (!m_copyFolder || !m_copyFolder->isValid()) {
        QDir().mkpath(TempDir);
        m_copyFolder = std::make_unique<QTemporaryDir>(PathRules::join(TempDir, QStringLiteral("mail-XXXXXX")));
    }
    // Named after its picture, so that the mail shows the picture's own name; always a JPEG.
    m_mailPicPath = PathRules::join(m_copyFolder->path(), QFileInfo(CurPicPath).completeBaseName() + QStringLiteral(".jpg"));
    WriteMailPicture(copy, m_mailPicPath);
    m_appliedSize = m_cobSize->currentText();
}

void frmSendMail::cobSize_Click()
{
    MakeMailPicture();
}

bool frmSendMail::eventFilter(QObject *watched, QEvent *event)
{
    // Nothing is made before the first activation has finished, since the message and the first
    // copy are not ready then. The event is passed on in every case, so the box still handles its
    // own loss of focus.
    if (watched == m_cobSize && event->type() == QEvent::FocusOut && !m_mailFirstShow
        && m_cobSize->currentText() != m_appliedSize)
        RunGuarded(this, [this] { MakeMailPicture(); });
    return QDialog::eventFilter(watched, event);
}

void frmSendMail::PreviewMailPicture()
{
    // The enlarged view takes its picture from the same shared path as this window. The path is
    // kept and handed back afterwards; otherwise the voice note and the next scaled copy would be
    // looked for beside the temporary copy.
    const QString kept = CurPicPath;
    FormMode = DmMailPreview;
    PageModel().handOver(PathRules::folderPart(m_mailPicPath) + QStringLiteral("@@@@") + PathRules::fileNamePart(m_mailPicPath));
    WindowHooks::showForm(QStringLiteral("frmEnlarge"), this);
    PageModel().handOver(kept);
}

void frmSendMail::PickMailAddress()
{
    const QString kept = CurPicPath;
    AdrPickMode = true;
    // Cleared first, so that an address from an earlier visit is not taken for a new choice. If it
    // is still empty afterwards, nothing was picked and the field stays; a picked address replaces
    // the whole field, not just its last part.
    PickedEmail.clear();
    WindowHooks::showForm(QStringLiteral("frmAddress"), this);
    if (!PickedEmail.isEmpty())
        m_cobTo->setEditText(PickedEmail);
    AdrPickMode = false;
    PageModel().handOver(kept);
}

void frmSendMail::cmdHelp_Click()
{
    HelpTopicNo = 90;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

// ---- sending --------------------------------------------------------------------------------

QStringList frmSendMail::attachments() const
{
    // The picture, movie or sound comes first, then its voice note if there is one. The list is
    // built anew at each call, so it follows the size chosen last.
    QStringList files{AbsFromAlbumDir(m_mailPicPath)};
    const QString voice = voiceNotePath();
    if (!voice.isEmpty())
        files.append(voice);
    return files;
}

// Expects a code that is neither 0 nor MailProgramFailed, as SendPhotoMail treats those two
// itself. Codes above MailProgramOtherBase carry the opener's own exit code: base plus 3 means no
// mail program is set up, while base plus 7 has no text of its own and is shown as code 7.
QString frmSendMail::mailProgramMissingText(int code) const
{
    QString why;
    if (code == MailDelivery::MailProgramNotStarted)
        why = QStringLiteral("The mail was not sent: the desktop's mail opener (xdg-email, of the package xdg-utils) "
                             "could not be started. Install xdg-utils and a mail program,");
    else if (code == MailDelivery::MailProgramOtherBase + 3)
        why = QStringLiteral("The mail was not sent: this desktop has no mail program set up. Set up a mail program "
                             "as the desktop's program for e-mail,");
    else if (code == MailDelivery::MailProgramOtherBase + 5)
        why = QStringLiteral("The mail was not sent: the desktop's mail program was not allowed to open it. Check "
                             "that your mail program may be started by you,");
    else
        why = QStringLiteral("The mail was not sent: the desktop's mail program refused it (code %1). Check the "
                             "desktop's program for e-mail,").arg(code - MailDelivery::MailProgramOtherBase);
    return why + QStringLiteral(" or send through a mail server: choose \"%1\" and type the mail server and your "
                                "address. What you typed is kept; press \"Send\" again when ready.")
                     .arg(m_optOfficeOutlook->text());
}

void frmSendMail::SendPhotoMail()
{
    SetScreenBusy(true);
    m_cmdSend->setEnabled(false);
    // Every return that leaves the window open must call this first, or Send stays grey and the
    // pointer stays busy.
    const auto giveBack = [this] {
        m_cmdSend->setEnabled(true);
        SetScreenBusy(false);
    };
    // Asked again although Form_Activate has asked already, as this is the last point before the
    // file and the notes leave the program.
    if (!mailMayGo()) {
        say(closedMailText(), this);
        giveBack();
        return;
    }
    const QStringList files = attachments();

    if (m_cobTo->currentText().trimmed().isEmpty()) {
        say(QStringLiteral("Mail 'TO' email address is a mandatory field"), this);
        m_cobTo->setFocus();
        giveBack();
        return;
    }
    const bool viaServer = m_optOfficeOutlook->isChecked();
    if (viaServer && m_txtFrom->text().trimmed().isEmpty()) {
        say(QStringLiteral("Mail 'From' email address is a mandatory field"), this);
        if (m_txtFrom->isVisible())
            m_txtFrom->setFocus();
        giveBack();
        return;
    }
    if (viaServer && m_txtSmtp->text().trimmed().isEmpty()) {
        say(QStringLiteral("Mail server is a mandatory field"), this);
        m_txtSmtp->setFocus();
        giveBack();
        return;
    }
    // The mail program gets To and CC as one list, whereas the server route splits them again to
    // keep them apart.
    QStringList recipients = MailDelivery::splitAddresses(m_cobTo->currentText());
    recipients += MailDelivery::splitAddresses(m_txtCC->text());
    QStringList checked = recipients;
    if (viaServer)
        checked.prepend(m_txtFrom->text().trimmed());
    const QString unplain = MailDelivery::firstUnplainAddress(checked);
    // The second test catches a To field that is not blank but holds no address, such as a lone
    // semi colon. On the server route the sender is checked together with the recipients.
    if (!unplain.isEmpty() || recipients.isEmpty()) {
        say(QStringLiteral("\"%1\" is not an e-mail address. Please enter addresses such as name@example.org, "
                           "separated by a semi colon(;).").arg(unplain),
            this);
        m_cobTo->setFocus();
        giveBack();
        return;
    }

    if (viaServer) {
        if (!SendSmtpMail(MailDelivery::splitAddresses(m_cobTo->currentText()),
                          MailDelivery::splitAddresses(m_txtCC->text()))) {
            // Kept open as typed, so that the user may put it right and send again.
            {
                SettingsBatch once;
                storeSettings();
                storeRecentList();
            }
            giveBack();
            return;
        }
    } else {
        MailDelivery::Message message;
        message.recipients = recipients;
        message.subject = m_txtSubject->text();
        message.body = mailBody();
        message.attachments = files;
        const int code = MailDelivery::sendWithMailProgram(message);
        // Once the opener has started, it may have passed the path of the copy on, even if it then
        // reported an error. The copy must therefore outlive this window; only when nothing was
        // started may Form_Unload delete it.
        if (code != MailDelivery::MailProgramNotStarted)
            m_handedOver = true;
        // The first failure only sets the mode and goes on to store and close, so that
        // ShowMailDialog opens a new window which reads the stored fields and tries again. A
        // failure in that second window is told to the user, and the window closes as well.
        if (code == MailDelivery::MailProgramFailed && FormMode != DmMailRetry) {
            FormMode = DmMailRetry;
        } else if (code == MailDelivery::MailProgramFailed) {
            say(QStringLiteral("Express mail failed. Please run the send mail again."), this);
        } else if (code != 0) {
            // Nothing was handed over: the window stays as typed, and the box names what to set
            // up before Send is pressed again.
            say(mailProgramMissingText(code), this);
            {
                SettingsBatch once;
                storeSettings();
                storeRecentList();
            }
            giveBack();
            return;
        }
    }
    SetScreenBusy(false);
    {
        // The window's keys and its recent addresses: one rewrite, on a worker.
        SettingsBatch once;
        storeSettings();
        storeRecentList();
    }
    QCoreApplication::processEvents();
    if (Val(m_cobSize->currentText()) == 100)
        m_mailPicPath.clear();
    m_cmdSend->setEnabled(true);
    close();
}

// Returns true only when the server took the mail. On false the user has been told why, unless
// they cancelled and nothing can have arrived; the caller then keeps the window open.
bool frmSendMail::SendSmtpMail(const QStringList &recipients, const QStringList &copies)
{
    const MailDelivery::SmtpServer server = MailDelivery::parseServer(m_txtSmtp->text());
    if (!server.valid) {
        say(QStringLiteral("The mail server \"%1\" is not valid. Please enter it as host, host:port or "
                           "smtps://host:port.").arg(m_txtSmtp->text().trimmed()),
            this);
        return false;
    }
    const QString serverName = server.host + QLatin1Char(':') + QString::number(server.port);
    // Logins are kept by host and port together, so two services on one host have separate ones.
    MailCredentials::Login login = MailCredentials::find(serverName);
    if (!login.found) {
        const QString title = QStringLiteral("Mail server %1").arg(server.host);
        // A keyring that did not answer is said: the login typed now is kept for this run only.
        const QString silent = login.keyringSilent ? QStringLiteral("The desktop's keyring did not answer, so the login "
                                                                    "is kept for this run only.\n")
                                                   : QString();
        const ModalValue user = askText(silent + QStringLiteral("Login name for %1:").arg(server.host), title,
                                        m_txtFrom->text().trimmed(), this);
        if (user.answer == 0)
            return false;
        login.user = user.value.toString();
        // An empty login name means a server without login: no password is asked for and the empty
        // login is kept. Cancel in either box leaves before keep is called, so the next Send asks
        // again.
        if (!login.user.isEmpty()) {
            const ModalValue secret = askSecret(QStringLiteral("Password of %1:").arg(login.user), title, this);
            if (secret.answer == 0)
                return false;
            login.password = secret.value.toString();
        }
        MailCredentials::keep(serverName, login.user, login.password);
    }

    MailDelivery::Message message;
    message.from = m_txtFrom->text().trimmed();
    message.recipients = recipients;
    message.copies = copies;
    message.subject = m_txtSubject->text();
    message.body = mailBody();
    message.attachments = attachments();
    MailDelivery::SmtpLimits limits;
    limits.connectSeconds = smtpConnectSeconds;
    limits.replySeconds = smtpReplySeconds;

    // The transfer runs on a thread of its own behind a busy box the user may cancel.
    std::atomic_bool cancel{false};
    MailDelivery::SmtpResult result;
    // The worker uses the message, the login, the result and the cancel flag by reference, all of
    // them local to this method. They stay valid because the method does not go on before wait has
    // returned, and for the same reason the result can be read afterwards without a lock.
    QThread *worker = QThread::create([&] {
        result = MailDelivery::sendSmtp(message, server, login.user, login.password, limits, cancel);
    });
    QProgressDialog busy(this);
    SetPlainLabelText(busy, QStringLiteral("Sending the mail to %1 ...").arg(server.host));
    busy.setCancelButtonText(QStringLiteral("Cancel"));
    busy.setRange(0, 0);
    busy.setObjectName(QStringLiteral("MailBusy"));
    busy.setWindowTitle(windowTitle());
    busy.setWindowModality(Qt::WindowModal);
    busy.setMinimumDuration(0);
    // Cancel only sets the flag. The loop keeps running until the worker has noticed it and ended,
    // so the box may stay for a moment after the click.
    connect(&busy, &QProgressDialog::canceled, &busy, [&cancel] { cancel = true; });
    QEventLoop loop;
    // Connected before the start, so that even a transfer that ends at once is not missed: its
    // signal waits in this thread's queue until the loop runs.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    busy.show();
    loop.exec();
    worker->wait();
    delete worker;
    busy.hide();
    login.password.fill(QLatin1Char(' '));

    if (result.sent)
        return true;
    // A refused login is dropped, so the next Send asks for name and password instead of repeating
    // the same refusal.
    if (result.loginRefused)
        MailCredentials::forget(serverName);
    // Cancelling is silent if nothing was sent. If it came so late that the mail may have arrived,
    // the user is told, as sending again could deliver it twice.
    if (!result.cancelled)
        say(QStringLiteral("The mail could not be sent.\n") + result.error, this);
    else if (result.mayHaveArrived)
        say(result.error, this);
    return false;
}

void frmSendMail::storeSettings()
{
    // The subject line names the album and the subject: a protected one's names stay out of the
    // settings, which others may read (the line is made anew from the names at each opening).
    QString subject = m_txtSubject->text();
    // A photo that cannot be looked up counts as protected, so its subject line is left out too.
    // With no photo ID there is nothing to ask, and the line is stored as typed.
    if (MailPhotoID > 0) {
        const FoundPhoto found = GetPhotoByID(MailPhotoID);
        if (found.ErrNo != 0 || IsProtected(found.Key.AlbumID, found.Key.SubjectID))
            subject.clear();
    }
    SaveSettings(Section, {{QStringLiteral("Smtp"), m_txtSmtp->text()},
                           {QStringLiteral("From"), m_txtFrom->text()},
                           {QStringLiteral("To"), m_cobTo->currentText()},
                           {QStringLiteral("CC"), m_txtCC->text()},
                           {QStringLiteral("Subject"), subject},
                           {QStringLiteral("Size"), m_cobSize->currentText()},
                           {QStringLiteral("viaOutlook"), m_optOutlook->isChecked() ? QStringLiteral("True") : QStringLiteral("False")}});
}

void frmSendMail::storeRecentList()
{
    const QString to = m_cobTo->currentText();
    // An empty address, or the one already at the top, leaves the stored list as it is.
    if (to.trimmed().isEmpty() || to == m_cobTo->itemText(0))
        return;
    QList<std::pair<QString, QString>> recent;
    // Entries 0 to 8 move down one place to To1 to To9, the tenth drops out and the new address
    // becomes To0. The box's own entries are not changed, so a second Send from the same window
    // shifts the same list again and replaces the address of the first try rather than adding to
    // it.
    for (int i = 0; i < 9; ++i)
        recent.append({QStringLiteral("To%1").arg(i + 1), m_cobTo->itemText(i)});
    recent.append({QStringLiteral("To0"), to});
    SaveSettings(Section, recent);
}

// ---- Unload ---------------------------------------------------------------------------------

void frmSendMail::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    QDialog::closeEvent(event);
}

// Reached from the close event and from the destructor, whichever comes first; the flag makes the
// second call do nothing. The destructor covers a window that was never closed by an event.
void frmSendMail::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_copyFolder) {
        // The mail program reads the copy after xdg-email has returned: it stays to the end.
        if (m_handedOver)
            handedOverFolders().push_back(std::move(m_copyFolder));
        // Deletes the folder with its copy if nothing was handed over. After the move above the
        // pointer is already empty and this does nothing.
        m_copyFolder.reset();
    }
    DialogOpen = false;
}

// ---- opening --------------------------------------------------------------------------------

void ShowMailDialog(QWidget *owner)
{
    // A second round is made only after a failed hand-over. The count ends the loop even if the
    // second window sets the retry mode again, and the mode is put back to normal after the loop.
    for (int showing = 0; showing < 2; ++showing) {
        // The form may be gone when the showing ends, for instance together with its owner. The
        // pointer is then null and the delete does nothing.
        QPointer<frmSendMail> form = new frmSendMail(owner);
        ShowModal(form, owner);
        delete form.data();
        if (FormMode != DmMailRetry)
            break;
    }
    FormMode = DmNormal;
}

void InstallMailDialog(
    const std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)> &registerMaker)
{
    // By name the caller gets a bare new window to show itself; the hook below goes through
    // ShowMailDialog and so includes the second try.
    registerMaker(QStringLiteral("frmSendMail"), [](QWidget *owner) -> QWidget * { return new frmSendMail(owner); });
    WindowHooks::showMailDialog = [](QWidget *owner) { ShowMailDialog(owner); };
}
