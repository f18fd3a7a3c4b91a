#include "viewer/PageWindowHooks.h"

#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/media/VoicePlayer.h"
#include "viewer/PageSettings.h"

#include <QFileInfo>

namespace {

VoicePlayer *pageVoicePlayer()
{
    PhotoPage *page = AlbumPage();
    return page ? page->voicePlayer() : nullptr;
}

} // namespace

void InstallPageWindowHooks()
{
    WindowHooks::applyDisplaySize = [] { ApplyDisplaySize(); };
    WindowHooks::setFitMenu = [](qint16 mode) { SetFitMenu(mode); };
    WindowHooks::setAutoPlay = [](qint16 mode) { SetAutoPlay(mode); };
    // The recorder writes the note the page may be playing: the page lets go of it first.
    WindowHooks::closeVoicePlayer = [] {
        if (VoicePlayer *voice = pageVoicePlayer())
            voice->setCommand(QStringLiteral("Close"));
    };
    // A rename moves the note: the page lets go of it when it holds that very file.
    WindowHooks::releaseVoicePlayer = [](const QString &path) {
        VoicePlayer *voice = pageVoicePlayer();
        if (!voice || voice->fileName().isEmpty() || path.isEmpty())
            return;
        if (QFileInfo(voice->fileName()).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            voice->setCommand(QStringLiteral("Close"));
    };
}
