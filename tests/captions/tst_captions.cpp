// Every dialog of the album program, opened over a new user's album as the program opens it:
// no caption (label, check box, radio button, button) and no choice of a short fixed drop-down
// list is cut by its width in the font in use, and every label of every window shows its text
// as it stands.

#include "StartSteps.h"
#include "FormTesting.h"
#include "ProgramWindows.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "installer/Installation.h"
#include "platform/forms/AccessKeys.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "shell/FormMakers.h"
#include "shell/MainFlow.h"
#include "shell/frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The captions of form whose text its width cuts, as "name: text (needs n, has m)".
QStringList cutCaptions(QWidget *form)
{
    QStringList out;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (w->window() != form || !w->isVisibleTo(form))
            continue;
        QString text;
        int need = 0;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText
                || Qt::mightBeRichText(label->text()))
                continue;
            text = label->text();
            need = label->sizeHint().width();
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            text = static_cast<QAbstractButton *>(w)->text();
            need = w->sizeHint().width();
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // A list of a few short choices (not of folders or files): its widest choice.
            if (combo->count() == 0 || combo->count() > 20)
                continue;
            int widest = 0;
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemText(i).size() > 40) {
                    widest = 0;
                    break;
                }
                if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > widest) {
                    widest = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
                    text = combo->itemText(i);
                }
            }
            if (widest == 0)
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            need = combo->style()
                       ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, combo->fontMetrics().height()), combo)
                       .width();
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            text = button->text();
            QString shown = text;
            shown.remove(QLatin1Char('&'));
            need = button->fontMetrics().horizontalAdvance(shown) + 8;
        }
        if (text.isEmpty() || need <= w->width())
            continue;
        out << QStringLiteral("%1: \"%2\" (needs %3, has %4)").arg(w->objectName(), text).arg(need).arg(w->width());
    }
    return out;
}

// The labels of form (and of the windows it holds) that would read a text that looks like markup
// as rich text, as "name (class): format".
QStringList labelsReadingMarkup(QWidget *form)
{
    QStringList out;
    for (QLabel *label : form->findChildren<QLabel *>()) {
        if (label->textFormat() == Qt::PlainText)
            continue;
        out << QStringLiteral("%1 (%2): %3")
                   .arg(label->objectName(), QString::fromLatin1(label->metaObject()->className()),
                        label->textFormat() == Qt::RichText ? QStringLiteral("rich text") : QStringLiteral("automatic"));
    }
    return out;
}

// The letter a caption underlines ("&&" is a plain "&"), in lower case; none when it has none.
QChar accessLetter(const QString &caption)
{
    return AccessKeyOf(caption).toLower();
}

// A caption and the kind of control that shows it.
struct Caption
{
    QString kind;
    QString text;
    bool operator==(const Caption &other) const = default;
};

// Captions that underline a letter another caption of the same group underlines, as
// "group: letter in \"a\", \"b\"". One caption twice on one kind of control is one command's
// twins (the picture's and the movie's Zoom, shown one at a time; the address book's two New
// Address buttons): it counts once. A button and a menu of one caption are not twins: Alt and
// the letter reach only one of them.
QStringList sharedLetters(const QString &group, const QList<Caption> &captions)
{
    QMap<QChar, QList<Caption>> byLetter;
    for (const Caption &caption : captions) {
        const QChar letter = accessLetter(caption.text);
        if (!letter.isNull() && !byLetter[letter].contains(caption))
            byLetter[letter] << caption;
    }
    QStringList out;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        QStringList texts;
        for (const Caption &caption : it.value())
            texts << caption.kind + QLatin1Char(' ') + caption.text;
        out << QStringLiteral("%1: %2 in %3").arg(group, it.key(), texts.join(QStringLiteral(", ")));
    }
    return out;
}

// Every access letter of window shared within one group: the window's own controls with its menu
// bar's titles (Alt and the letter reach either), and each menu or popup of it by itself.
QStringList sharedAccessLetters(QWidget *window)
{
    QStringList out;
    QList<Caption> own;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            own << Caption{QStringLiteral("button"), button->text()};
        else if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
            own << Caption{QStringLiteral("label"), label->text()};
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            own << Caption{QStringLiteral("frame"), group->title()};
    }
    // The popup window's bar is never shown: its menus open by themselves.
    if (window->objectName() != QLatin1String("frmDropMenu")) {
        for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
            for (QAction *action : bar->actions()) {
                if (action->isVisible())
                    own << Caption{QStringLiteral("menu"), action->text()};
            }
        }
    }
    out << sharedLetters(window->objectName(), own);
    // A menu's items: every item it may show (which show depends on where it opens). The bar's
    // overflow menu (Qt's own, of no title) holds the bar's menus, counted above.
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        if (menu->title().isEmpty() && qobject_cast<QMenuBar *>(menu->parent()))
            continue;
        QList<Caption> items;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                items << Caption{QStringLiteral("item"), action->text()};
        }
        out << sharedLetters(window->objectName() + QLatin1Char('/') + menu->title(), items);
    }
    return out;
}

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // As the programs start.
        InstallCaptionFitting();
        SetSettingsFolder(m_tmp.filePath(QStringLiteral("settings")));
        qputenv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_tmp.filePath(QStringLiteral("cache")).toLocal8Bit());
        qputenv("MNEMORA_ALBUM_DIR", m_tmp.filePath(QStringLiteral("album")).toLocal8Bit());
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 2);
        QString installer = qEnvironmentVariable("MNEMORA_INSTALLER");
        if (installer.isEmpty())
            installer = QCoreApplication::applicationDirPath() + QStringLiteral("/../") + QLatin1String(Installation::ProgramName);
        Installation::setProgram(installer);
        RunMain();
        auto *main = qobject_cast<frmMain *>(MainForm.data());
        QVERIFY(main);
        RunFirstActivation(main);
        QVERIFY(AlbumView.DbPhoto);
        FirstRunScan = false;
    }

    void cleanupTestCase()
    {
        delete MainForm.data();
        PhotoForm = nullptr;
        PageRows().RsAlbum.reset();
        PageRows().RsPhoto.reset();
        qint16 status = 0;
        QString message;
        CloseDatabases(status, message);
        ModalSeam::reset();
    }

    void captionsWhole_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *name : {"frmSSSettings", "frmAddPhoto", "frmAddress", "frmAlbum", "frmCopyImages",
                                 "frmCreateCD", "frmDiary", "frmHelp", "frmPassword", "frmPhotoDetails", "frmPrint",
                                 "frmScanGraphics", "frmSearch", "frmSelect", "frmSendMail"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void captionsWhole()
    {
        QFETCH(QString, form);
        QPointer<QWidget> window = NewForm(form, MainForm);
        QVERIFY(window);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The window's own show and activation rules, then the fitting after them.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(window);
        const QStringList cut = cutCaptions(window);
        SaveScreenshot(window, form);
        delete window.data();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // The window of that name shown as the user meets it; own says the test made it (and deletes it).
    static QWidget *shownWindow(const QString &form, bool &own)
    {
        QPointer<QWidget> window = MakeProgramWindow(form, own);
        if (!window)
            return nullptr;
        window->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return window.data();
    }

    void accessKeysOnce_data() { labelsShowTextAsItStands_data(); }

    // Within one window, one menu and one popup no letter is underlined twice: Alt and a letter
    // shared reach only one of its items.
    void accessKeysOnce()
    {
        QFETCH(QString, form);
        bool own = false;
        QPointer<QWidget> window = shownWindow(form, own);
        QVERIFY(window);
        const QStringList shared = sharedAccessLetters(window);
        if (own)
            delete window.data();
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QLatin1Char('\n'))));
    }

    void labelsShowTextAsItStands_data()
    {
        QTest::addColumn<QString>("form");
        for (const QString &name : ProgramWindowNames())
            QTest::newRow(qPrintable(name)) << name;
    }

    // Every label of every window the program makes shows its text as it stands: a label left in
    // Qt's automatic mode reads a name that looks like markup as rich text, and rich text reads
    // the files its tags name (a picture of /dev/zero or of a pipe) while the window waits.
    void labelsShowTextAsItStands()
    {
        QFETCH(QString, form);
        bool own = false;
        QPointer<QWidget> window = shownWindow(form, own);
        QVERIFY(window);
        const QStringList markup = labelsReadingMarkup(window);
        if (own)
            delete window.data();
        QVERIFY2(markup.isEmpty(), qPrintable(markup.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
