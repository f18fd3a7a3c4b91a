// The Tools, Window and Help menus: the diary, the address book and the audio players, the two
// ticks the exit acts on, the tool windows brought back, the help topics and the about box.

#include "shell/frmMain.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/base/PathRules.h"
#include "shell/FormMakers.h"
#include "shell/frmAbout.h"
#include "show/FileOpenDialog.h"
#include "show/frmWave.h"

#include <QDir>
#include <QDirIterator>
#include <QPointer>

QString frmMain::AudioPlayerFolder()
{
    const QString wanted = QStringLiteral("Music");
    const QString exact = PathRules::join(AlbumDir, wanted);
    if (QFileInfo(exact).isDir())
        return exact;
    // Album folders made elsewhere spell it "MUSIC"; any spelling is the same folder.
    QDirIterator it(AlbumDir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
            return it.filePath();
    }
    return exact;
}

void frmMain::OpenAudioPlayer(const QString &title, const QString &filter)
{
    if (AlbumView.MusicOn)
        ToggleBackgroundMusic();
    // Loaded now, with MusicOn clear: the player use.
    if (auto *wave = qobject_cast<frmWave *>(WindowHooks::loadMusicWindow())) {
        wave->setWindowTitle(title);
        wave->fileDialog()->setInitDir(AudioPlayerFolder());
        wave->fileDialog()->setFilter(filter);
    }
    WindowHooks::showMusicWindow();
}

void frmMain::ShowPlayerWindow()
{
    WindowHooks::restoreMusicWindow();
}

void frmMain::ShowHelpTopic(qint16 topic, bool modal)
{
    HelpTopicNo = topic;
    if (modal)
        ShowFormModal(QStringLiteral("frmHelp"), this);
    else
        ShowFormModeless(QStringLiteral("frmHelp"), this);
}

void frmMain::hlp_About_Click()
{
    RetCode = 0;
    QPointer<frmAbout> about = new frmAbout(this);
    // It centres itself on the screen.
    ShowModal(about, nullptr);
    delete about.data();
}
