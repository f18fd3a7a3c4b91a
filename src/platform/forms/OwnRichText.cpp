#include "platform/forms/OwnRichText.h"

#include <QImage>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>

namespace OwnRichText {

QVariant nothing()
{
    static const QImage frame = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(QRect(0, 0, 15, 15));
        return image;
    }();
    return QVariant(frame);
}

QString plainText(const QString &html)
{
    const OwnTextDocument resources;
    return QTextDocumentFragment::fromHtml(html, &resources).toPlainText();
}

QString tooLongLine()
{
    return QStringLiteral("note too long to show whole");
}

bool showNote(QTextEdit *box, const QString &note)
{
    const bool rich = Qt::mightBeRichText(note);
    if (note.size() <= ShownNoteLimit) {
        if (rich)
            box->setHtml(note);
        else
            box->setPlainText(note);
        return true;
    }
    qsizetype cut = ShownNoteLimit;
    if (note.at(cut - 1).isHighSurrogate())
        --cut;
    if (rich) {
        // Never inside a tag or a character reference: what the parser would make of half of
        // one is not the note's.
        const QStringView kept = QStringView(note).first(cut);
        const qsizetype tag = kept.lastIndexOf(QLatin1Char('<'));
        if (tag >= 0 && kept.indexOf(QLatin1Char('>'), tag) < 0)
            cut = tag;
        const qsizetype reference = kept.first(cut).lastIndexOf(QLatin1Char('&'));
        if (reference >= 0 && cut - reference <= 12 && kept.first(cut).indexOf(QLatin1Char(';'), reference) < 0)
            cut = reference;
        box->setHtml(note.left(cut));
    } else {
        box->setPlainText(note.left(cut));
    }
    // The start ends in an ellipsis; the line goes after everything it holds (a table, a list),
    // in a block of its own.
    QTextCursor end = box->document()->rootFrame()->lastCursorPosition();
    end.insertText(QString(QChar(0x2026)));
    QTextCharFormat italic;
    italic.setFontItalic(true);
    end.insertBlock(QTextBlockFormat(), italic);
    end.insertText(tooLongLine(), italic);
    return false;
}

} // namespace OwnRichText

QVariant OwnTextEdit::loadResource(int, const QUrl &)
{
    return OwnRichText::nothing();
}

void OwnTextEdit::toggleBold()
{
    QTextCharFormat format;
    format.setFontWeight(fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    mergeCurrentCharFormat(format);
}

void OwnTextEdit::toggleItalic()
{
    QTextCharFormat format;
    format.setFontItalic(!fontItalic());
    mergeCurrentCharFormat(format);
}

void OwnTextEdit::toggleUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(!fontUnderline());
    mergeCurrentCharFormat(format);
}

int OwnTextEdit::styleKey(const QKeyEvent *event) const
{
    if (isReadOnly() || !acceptRichText() || event->modifiers() != Qt::ControlModifier)
        return 0;
    const int key = event->key();
    return key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_U ? key : 0;
}

bool OwnTextEdit::event(QEvent *event)
{
    // Taken before a window's shortcut (or the text box's own Ctrl+U, which deletes the line).
    if (event->type() == QEvent::ShortcutOverride && styleKey(static_cast<QKeyEvent *>(event)) != 0) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void OwnTextEdit::keyPressEvent(QKeyEvent *event)
{
    switch (styleKey(event)) {
    case Qt::Key_B:
        toggleBold();
        break;
    case Qt::Key_I:
        toggleItalic();
        break;
    case Qt::Key_U:
        toggleUnderline();
        break;
    default:
        QTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

QVariant OwnTextDocument::loadResource(int, const QUrl &)
{
    return OwnRichText::nothing();
}
