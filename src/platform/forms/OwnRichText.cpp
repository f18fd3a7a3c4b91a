#include "platform/forms/OwnRichText.h"

#include <QImage>
#include <QPainter>
#include <QTextDocumentFragment>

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

} // namespace OwnRichText

QVariant OwnTextEdit::loadResource(int, const QUrl &)
{
    return OwnRichText::nothing();
}

QVariant OwnTextDocument::loadResource(int, const QUrl &)
{
    return OwnRichText::nothing();
}
