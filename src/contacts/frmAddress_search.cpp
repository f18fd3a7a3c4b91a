// The address book's search: one field of the contacts of the shown folder, the value chosen
// from that field's values or typed. While the search is being set up or is on, the folder
// cannot be changed; turning it off lists the whole folder again.

#include "contacts/frmAddress.h"
#include "contacts/AddressSearch.h"
#include "data/NodeLists.h"

#include "data/AlbumRows.h"
#include "runtime/FormRuntime.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/DataControl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/ComposedText.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>

namespace {

// The button's caption doubles as the state of the search: searchOn() compares it with this text,
// so a caption spelled in any other way counts as a search that is on.
const QString SearchCaption = QStringLiteral("Search");
const QString SearchOffCaption = QStringLiteral("Click Here / Search Off");

// Red goes into the lowest byte and blue into the third. So rgb(192, 192, 255) is 192 + 49152 +
// 16711680 = 16761024, a light blue; read with red on top, the same number would be a pink.
constexpr qint32 rgb(int r, int g, int b)
{
    return r | g << 8 | b << 16;
}
constexpr qint32 SearchOnColour = rgb(255, 128, 255);
constexpr qint32 SearchOffColour = rgb(192, 192, 255);

// Enter in the value box runs the search (and nothing else).
class EnterRunsSearch : public QObject
{
public:
    EnterRunsSearch(frmAddress *form, QObject *parent)
        : QObject(parent)
        , m_form(form)
    {
    }

protected:
    // Returning true uses the key up, so the box does not act on Enter as well. Other keys take
    // their normal way.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                RunGuarded(m_form, [this] { m_form->cobSrchValue_Click(); });
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmAddress *m_form;
};

} // namespace

void frmAddress::connectSearch()
{
    auto *search = qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOn")));
    auto *searchOff = qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOff")));
    OnMenuClick(search, [this] { RunGuarded(this, [this] { msSrchOn_Click(); }); });
    OnMenuClick(searchOff, [this] { RunGuarded(this, [this] { msSrchOff_Click(); }); });
    connect(m_cmdSrch, &QPushButton::clicked, this, Guarded(this, [this] { ToggleAdrSearch(); }));
    connect(m_cobSrchFld, &QComboBox::activated, this, Guarded(this, [this] { cobSrchFld_Click(); }));
    // Emptying the field box ends a search that is on. ToggleAdrSearch empties this box too, but
    // sets the caption back first, so searchOn() is false by then and the call does not come round
    // again.
    connect(m_cobSrchFld, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (text.isEmpty() && searchOn())
            RunGuarded(this, [this] { ToggleAdrSearch(); });
    });
    connect(m_cobSrchValue, &QComboBox::activated, this, Guarded(this, [this] { cobSrchValue_Click(); }));
    auto *enter = new EnterRunsSearch(this, m_cobSrchValue);
    m_cobSrchValue->installEventFilter(enter);
    m_cobSrchValue->lineEdit()->installEventFilter(enter);
}

bool frmAddress::searchOn() const
{
    return m_cmdSrch->text() != SearchCaption;
}

void frmAddress::colourSearch(qint32 bgr)
{
    SetBackColor(m_cmdSrch, bgr);
    for (const char *name : {"Shape3", "lblSrchFld", "lblSrchValue"}) {
        if (auto *control = qobject_cast<QWidget *>(FindControl(this, QLatin1String(name))))
            SetBackColor(control, bgr);
    }
}

// The field box's item, as the list spells it; empty when the text names none.
QString frmAddress::searchItem() const
{
    return AddressSearchField(m_cobSrchFld->currentText());
}

// Turns the search on or off by what searchOn() reads from the caption. Turning on only prepares:
// it ticks the menu, locks the folder controls and explains the steps, while the query waits for
// cobSrchValue_Click. Turning off unlocks them, drops the filter and loads the list anew.
void frmAddress::ToggleAdrSearch()
{
    auto *itemOn = qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOn")));
    auto *itemOff = qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOff")));
    if (!searchOn()) {
        SetTicked(itemOn, true);
        SetTicked(itemOff, false);
        m_cobFolder->setEnabled(false);
        m_cmdNewFolder->setEnabled(false);
        m_mFile->menuAction()->setEnabled(false);
        ShowMsg(QStringLiteral("Select Search field and value, press ENTER to start the search"), MsgOkOnly, this);
        // With no value yet the caption stays as it is, so searchOn() goes on answering false
        // although the menu item is ticked. cobSrchFld_Click knows this state by the tick.
        if (!m_cobSrchValue->currentText().isEmpty())
            m_cmdSrch->setText(SearchOffCaption);
        colourSearch(SearchOnColour);
        // The user goes on where the box said: in the search field.
        m_cobSrchFld->setFocus(Qt::OtherFocusReason);
        return;
    }
    SetTicked(itemOn, false);
    SetTicked(itemOff, true);
    m_mFile->menuAction()->setEnabled(true);
    m_cmdNewFolder->setEnabled(true);
    m_cobFolder->setEnabled(true);
    setWindowTitle(QStringLiteral("Address Book"));
    // The contact is noted before LoadAdrList rebuilds the list, so that the same one can be
    // looked up again afterwards; 0 stands for none.
    const qint32 shown = m_data1->hasRow() ? qint32(m_data1->key()) : 0;
    m_cmdSrch->setText(SearchCaption);
    colourSearch(SearchOffColour);
    m_adrFilter.clear();
    m_adrFilterParams.clear();
    LoadAdrList();
    m_leafSelMode = -1;
    if (shown != 0) {
        m_targetAdrID = shown;
        m_data1->FindFirst(shown);
    }
    if (m_data1->hasRow())
        m_targetAdrID = qint32(m_data1->key());
    m_cobSrchFld->setCurrentIndex(-1);
    m_cobSrchFld->setEditText(QString());
    m_cobSrchValue->clear();
    m_cobSrchValue->setEditText(QString());
}

// A ticked item is left alone, because ToggleAdrSearch goes by the caption and not by the tick,
// and a second click would run it again.
void frmAddress::msSrchOn_Click()
{
    auto *item = qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOn")));
    if (IsTicked(item))
        return;
    ToggleAdrSearch();
    SetTicked(item, true);
    SetTicked(qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOff"))), false);
}

void frmAddress::msSrchOff_Click()
{
    auto *item = qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOff")));
    if (IsTicked(item))
        return;
    ToggleAdrSearch();
    SetTicked(item, true);
    SetTicked(qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOn"))), false);
}

// Fills the value box with what the chosen field holds in the shown folder, and turns the search
// on if it is neither on nor being set up. The contacts themselves are not filtered here.
void frmAddress::cobSrchFld_Click()
{
    const QString item = searchItem();
    // A search being set up (turned on, no value chosen yet) is not turned on again: each field
    // the arrows pass over would repeat the box that says how to search.
    const bool settingUp = IsTicked(qobject_cast<QAction *>(FindControl(this, QStringLiteral("msSrchOn"))));
    if (!searchOn() && !settingUp && !item.isEmpty())
        ToggleAdrSearch();
    if (item.isEmpty()) {
        ShowMsg(QStringLiteral("Please choose the search field from the list."), MsgOkOnly, this);
        return;
    }
    QString where;
    QVariantList params;
    // The folder travels as a parameter, so a quote in its name cannot break the SQL. For All both
    // the condition and the parameters stay empty.
    const QString folder = shownFolder();
    if (folder != QLatin1String("All")) {
        where = QStringLiteral("Where FolderName = ?");
        params << folder;
    }
    // The first field of the list is the name, put together from two columns. Ann Lee is listed as
    // "Lee Ann" when m_vwSort[1] is ticked and as "Ann Lee" otherwise; cobSrchValue_Click hands
    // the same tick to the search.
    QString field = item;
    if (item == AddressSearchFields().first())
        field = IsTicked(m_vwSort[1]) ? QStringLiteral("LastName + ' ' + FirstName")
                                      : QStringLiteral("FirstName + ' ' + LastName");
    qint16 ErrNo = 0;
    QString ErrMsg;
    RecordsetPtr values;
    QueryAdrField(ErrNo, field, where, values, ErrMsg, params);
    if (ErrNo != 0) {
        ShowMsg(QStringLiteral("Search Failed: ") + ErrMsg, MsgOkOnly, this);
        return;
    }
    // clear() would take the user's text with it, so it is kept here and put back after the
    // refill.
    const QString typed = m_cobSrchValue->currentText();
    const QSignalBlocker block(m_cobSrchValue);
    m_cobSrchValue->clear();
    // Each value once, as one letter reads whatever form it was stored in.
    QSet<QString> listed;
    // Null and blank values are left out. The trim serves this test alone: "Ann" and "Ann " remain
    // two items.
    for (; values && !values->eof(); values->moveNext()) {
        const QVariant value = values->field(0);
        const QString text = value.isNull() ? QString() : ComposedText(value.toString());
        if (!text.trimmed().isEmpty() && !listed.contains(text)) {
            listed.insert(text);
            m_cobSrchValue->addItem(text);
        }
    }
    // Filling an empty combo box selects its first item, so the selection is taken back before the
    // typed text returns.
    m_cobSrchValue->setCurrentIndex(-1);
    m_cobSrchValue->setEditText(typed);
}

void frmAddress::cobSrchValue_Click()
{
    const QString item = searchItem();
    if (item.isEmpty()) {
        ShowMsg(QStringLiteral("Please choose the search field from the list."), MsgOkOnly, this);
        return;
    }
    if (Database *db = m_data1->database())
        EnsureListFunctions(*db);
    // The name item follows the last-name order when that item is ticked.
    m_adrSearch = AddressSearch{item, m_cobSrchValue->currentText(), IsTicked(m_vwSort[1])};
    // Condition and parameters are replaced together before the load, since the placeholders of
    // the one are filled from the other.
    m_adrFilterParams.clear();
    m_adrFilter = AddressSearchCondition(m_adrSearch, m_adrFilterParams);
    LoadAdrList();
    if (!m_cobSrchValue->currentText().isEmpty())
        m_cmdSrch->setText(SearchOffCaption);
    const int found = m_data1->RecordCount();
    setWindowTitle(QString::number(found) + QStringLiteral(" address") + (found == 1 ? QString() : QStringLiteral("es"))
                   + QStringLiteral(" found"));
}
