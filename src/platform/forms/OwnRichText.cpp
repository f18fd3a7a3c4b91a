#include "platform/forms/OwnRichText.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFragment>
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

bool OwnTextEdit::styleOn(bool (*has)(const QTextCharFormat &)) const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return has(cursor.charFormat());
    // A selection has the style when every character of it has: the format at the cursor alone
    // is that of the character before it, outside the selection when it was made leftwards, and
    // only one of its characters else.
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    bool anyCharacter = false;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            if (!has(fragment.charFormat()))
                return false;
            anyCharacter = true;
        }
    }
    // Only paragraph ends selected: as what is typed next.
    return anyCharacter || has(cursor.charFormat());
}

bool OwnTextEdit::boldOn() const
{
    return styleOn([](const QTextCharFormat &format) { return format.fontWeight() > QFont::Normal; });
}

bool OwnTextEdit::italicOn() const
{
    return styleOn([](const QTextCharFormat &format) { return format.fontItalic(); });
}

bool OwnTextEdit::underlineOn() const
{
    return styleOn([](const QTextCharFormat &format) { return format.fontUnderline(); });
}

void OwnTextEdit::toggleBold()
{
    QTextCharFormat format;
    format.setFontWeight(boldOn() ? QFont::Normal : QFont::Bold);
    mergeCurrentCharFormat(format);
}

void OwnTextEdit::toggleItalic()
{
    QTextCharFormat format;
    format.setFontItalic(!italicOn());
    mergeCurrentCharFormat(format);
}

void OwnTextEdit::toggleUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(!underlineOn());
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
