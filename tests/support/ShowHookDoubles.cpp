/*
 * Replaces four of the ShowHooks with lambdas that append a line to one shared log, g_calls.
 * RecordShowHooks() comes first and empties the log; ShowHookCalls() hands out a copy, and
 * ClearShowHookCalls() empties it between steps. RestoreShowHooks() puts the default hooks back
 * but leaves the log as it is.
 */
#include "ShowHookDoubles.h"

#include "data/TextsAndPaths.h"
#include "platform/picture/ImageView.h"
#include "platform/media/VoicePlayer.h"
#include "show/ShowHooks.h"
#include "show/frmSSPhoto.h"

namespace {

QStringList g_calls;

} // namespace

void RecordShowHooks()
{
    g_calls.clear();
    ShowHooks::prepareSlidePicture = [](frmSSPhoto *, PhotoSlot &slot, const QString &, qint16, bool) {
        g_calls << QStringLiteral("prepareSlidePicture(%1)").arg(slot.PicName);
    };
    ShowHooks::playVoiceNote = [](frmSSPhoto *show, const QString &picName, VoicePlayer *player) {
        g_calls << QStringLiteral("playVoiceNote(%1)").arg(picName);
        player->setCommand(QStringLiteral("Close"));
        // The name is cut at its first dot, so "a.b.jpg" gives "a.WAV"; a name without a dot
        // leaves the base empty and gives just ".WAV".
        const qsizetype dot = picName.indexOf(QLatin1Char('.'));
        const QString base = dot >= 0 ? picName.left(dot) : QString();
        player->setFileName(AbsFromAlbumDir(show->ShowFolder) + base + QStringLiteral(".WAV"));
        player->setCommand(QStringLiteral("Open"));
        player->setCommand(QStringLiteral("Play"));
    };
    ShowHooks::startBgMusic = [](frmSSPhoto *) { g_calls << QStringLiteral("startBgMusic"); };
    ShowHooks::saveWallpaper = [](qint16 style, ImageView *picture) {
        g_calls << QStringLiteral("saveWallpaper(%1,%2)").arg(style).arg(picture ? picture->fileName() : QString());
    };
}

QStringList ShowHookCalls()
{
    return g_calls;
}

void ClearShowHookCalls()
{
    g_calls.clear();
}

void RestoreShowHooks()
{
    ShowHooks::restoreDefaults();
}
