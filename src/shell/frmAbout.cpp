/*
 * Shows the program's name, version and a short description in a small box of fixed size, and
 * draws the program's icon in code. The constructor builds the whole box, raises the shared
 * DialogOpen flag and centres the box on its screen. OK, Escape, the close box and plain
 * destruction end in Form_Unload, which lowers the flag once however many of these paths run. Only
 * OK writes RetCode.
 */
#include "shell/frmAbout.h"

#include "runtime/Global.h"
#include "platform/forms/Forms.h"
#include "platform/base/Units.h"
#include "platform/forms/PlainText.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace {

// The design's "Verdana Ref" is not on this system; a plain sans face of the same build.
const QString FaceName = QStringLiteral("DejaVu Sans");

QFont designFont(qreal points, bool bold = true)
{
    // The size is set separately because the sizes used here, such as 8.25 and 9.75, are
    // fractions, which the font's constructor does not take.
    QFont font(FaceName);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

const QString AboutText = QStringLiteral(
    "Mnemora makes electronic photo and movie albums quickly, from the pictures and movies you "
    "already have. Every photo or movie can carry its own voice message, notes and background "
    "music. Albums can be published as web pages, so that friends view your photos and movies on "
    "a website. They can also be installed on a CD, for friends to view on their own computers.");

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About This Product"));
    // Fixed single border: a title and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel and the box is 468 by
    // 358 pixels.
    setFixedSize(twipsToPixels(QSize(7020, 5370)));
    setWindowIcon(QIcon(ProgramIcon(32)));
    setFont(designFont(8.25));
    QPalette pal = palette();
    // The box wears the system's tooltip colours. Both roles change together so that the text
    // stays readable on its background.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);

    m_Image1 = new PlainLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    SetTwipGeometry(m_Image1, {120, 120, 480, 480});
    m_Image1->setPixmap(ProgramIcon(m_Image1->width()));

    m_lblTitle = new PlainLabel(this);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    SetTwipGeometry(m_lblTitle, {840, 240, 5895, 255});
    m_lblTitle->setFont(designFont(12));
    m_lblTitle->setAttribute(Qt::WA_TranslucentBackground);
    QPalette titlePal = m_lblTitle->palette();
    titlePal.setColor(QPalette::WindowText, Qt::blue);
    m_lblTitle->setPalette(titlePal);

    m_Label7 = new PlainLabel(AboutText, this);
    m_Label7->setObjectName(QStringLiteral("Label7"));
    SetTwipGeometry(m_Label7, {240, 2120, 6525, 1455});
    m_Label7->setFont(designFont(9));
    m_Label7->setWordWrap(true);
    m_Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    SetTwipGeometry(m_cmdOK, {240, 4920, 1215, 375});
    m_cmdOK->setFont(designFont(9.75));
    QPalette okPal = m_cmdOK->palette();
    okPal.setColor(QPalette::Button, bgrToColor(0x00E0E0E0));
    m_cmdOK->setPalette(okPal);
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    // Load.
    DialogOpen = true;
    // Without a screen of its own the box uses the primary one; with none at all it stays where it
    // is. On a screen 1920 wide starting at x = 1920, a box 468 wide goes to 1920 + 726 = 2646.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    m_lblTitle->setText(QStringLiteral("Vantrel Mnemora V8.2"));
}

frmAbout::~frmAbout()
{
    // Covers a box destroyed without having been closed; after a close this does nothing.
    Form_Unload();
}

void frmAbout::cmdOK_Click()
{
    RetCode = 0;
    accept();
}

void frmAbout::done(int result)
{
    // Both accept and reject (Escape) pass through here, so the flag is down before the opener's
    // modal call returns.
    Form_Unload();
    QDialog::done(result);
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    // The close box unloads the box and leaves RetCode as the opener set it.
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmAbout::Form_Unload()
{
    // A close comes here more than once: closeEvent, then done through QDialog's own reject, then
    // the destructor. Without this test a late destructor could clear a DialogOpen that another
    // dialog has set since.
    if (m_unloaded)
        return;
    m_unloaded = true;
    DialogOpen = false;
}

QPixmap frmAbout::ProgramIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so the corners outside the cover must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing below is laid out on a grid of 32 units. The divisor is a double: size 16 gives
    // 0.5, where whole numbers would give 0.
    p.scale(size / 32.0, size / 32.0);
    // An album with a photo on its cover: a sun over two hills.
    p.setPen(QPen(QColor(40, 48, 64), 1.5));
    p.setBrush(QColor(150, 60, 40));
    p.drawRoundedRect(QRectF(3, 2, 26, 28), 3, 3);
    p.setBrush(QColor(250, 250, 244));
    p.drawRect(QRectF(7, 7, 18, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 180, 235));
    p.drawRect(QRectF(8, 8, 16, 13));
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(QPointF(19, 11.5), 2.2, 2.2);
    QPainterPath hills;
    hills.moveTo(8, 21);
    hills.lineTo(13, 14);
    hills.lineTo(17, 18);
    hills.lineTo(20, 15.5);
    hills.lineTo(24, 21);
    hills.closeSubpath();
    p.setBrush(QColor(40, 150, 70));
    p.drawPath(hills);
    return pixmap;
}
