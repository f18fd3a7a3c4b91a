#include "data/AccessCommon.h"

void UpgradeSchema(qint16 &ErrNo, bool force, QString &ErrMsg)
{
    Q_UNUSED(force);
    Q_UNUSED(ErrMsg);
    ErrNo = 0;
}
