#include "platform/base/ComposedText.h"

QString ComposedText(const QString &text)
{
    // Below U+0300 there is no combining mark and no letter that composes with the next one
    // differently: such a text is composed as it stands.
    bool simple = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x300) {
            simple = false;
            break;
        }
    }
    return simple ? text : text.normalized(QString::NormalizationForm_C);
}
