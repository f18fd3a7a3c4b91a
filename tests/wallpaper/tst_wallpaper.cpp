// The desktop wallpaper: the backend each desktop gets, the commands each backend runs, and the
// album's routines that save a cell's or the show's picture as the wallpaper.

#include "FormTesting.h"
#include "StandInPhotoForm.h"

#include "runtime/Global.h"
#include "platform/devices/DesktopWallpaper.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "show/ShowHooks.h"
#include "show/Wallpaper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace DesktopWallpaper;

// Lets a Backend travel in a QVariant, which the data table's Backend column and QFETCH rely on.
Q_DECLARE_METATYPE(DesktopWallpaper::Backend)

namespace {

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Joining with spaces loses the borders between arguments, so a path with a space would look like
// two. Where that matters, as in gnomeCommands, the Command lists are compared directly.
QStringList commandTexts(const QList<Command> &commands)
{
    QStringList texts;
    for (const Command &c : commands)
        texts.append(c.program + QLatin1Char(' ') + c.arguments.join(QLatin1Char(' ')));
    return texts;
}

} // namespace

// Runs the wallpaper code with a recording runner in place of real tools. A test picks the desktop
// through XDG_CURRENT_DESKTOP and the result through m_exitCode, then reads what happened from
// m_ran, the saved picture and the recorded message boxes. init() and cleanup() reset the shared
// state around each test and each data row.
class TestWallpaper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backend_data();
    void backend();
    void gnomeCommands_data();
    void gnomeCommands();
    void otherBackends();
    void xfceListsFirst();
    void coverWholeWindow();
    void noSelectedCell();
    void failures_data();
    void failures();

private:
    // A window with two picture cells.
    std::unique_ptr<QWidget> pageWindow();

    // Stands in for the user's data folder; the saved wallpaper lands below it and goes when the
    // pointer is reset.
    std::unique_ptr<QTemporaryDir> m_data;
    // Commands in the order the runner received them, the Xfce property listing included.
    QList<Command> m_ran;
    // Exit code the runner reports for every command, the listing too; -1 plays a tool that could
    // not be found.
    int m_exitCode = 0;
};

void TestWallpaper::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
    m_data = std::make_unique<QTemporaryDir>();
    // Has to be set before a test asks for WallpaperFile(), whose path is expected below this
    // folder.
    qputenv("XDG_DATA_HOME", m_data->path().toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    m_ran.clear();
    m_exitCode = 0;
    // The lambda writes to this object's members, and runner is shared by the whole program, so
    // cleanup() empties it again.
    runner = [this](const Command &command) {
        m_ran.append(command);
        Outcome outcome;
        outcome.exitCode = m_exitCode;
        // Only the listing gets output: one last-image property to set and one color-style
        // property to pass over.
        if (command == xfconfListCommand())
            outcome.output = QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image\n"
                                            "/backdrop/screen0/monitor0/workspace0/color-style\n");
        return outcome;
    };
    // Failures raise message boxes with nobody there to press a button.
    ModalSeam::setAutoAnswer(true, 1);
}

void TestWallpaper::cleanup()
{
    runner = {};
    // failures() installs the wallpaper hooks. Restoring them here works even if that test stops
    // halfway, since QtTest calls cleanup() after a failed test as well.
    ShowHooks::restoreDefaults();
    ModalSeam::reset();
    m_data.reset();
}

// Gives the cells different sizes and colours, red 20x10 in cell 0 and blue 30x10 in cell 1, so a
// test can tell from the picture which cell was used. The caller owns the window.
std::unique_ptr<QWidget> TestWallpaper::pageWindow()
{
    auto window = std::make_unique<StandInPhotoForm>();
    window->loadCells(2);
    for (int cell = 0; cell < 2; ++cell) {
        ImageView *picture = window->cellPicture(cell);
        picture->setPicture(filled(cell == 0 ? 20 : 30, 10, cell == 0 ? Qt::red : Qt::blue));
    }
    return window;
}

// Covers a plain name, a colon-separated list such as ubuntu:GNOME, and the two ways to get no
// backend: an empty value and an unknown desktop.
void TestWallpaper::backend_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<Backend>("backend");
    QTest::newRow("GNOME") << QStringLiteral("GNOME") << Backend::Gnome;
    QTest::newRow("ubuntu:GNOME") << QStringLiteral("ubuntu:GNOME") << Backend::Gnome;
    QTest::newRow("XFCE") << QStringLiteral("XFCE") << Backend::Xfce;
    QTest::newRow("X-Cinnamon") << QStringLiteral("X-Cinnamon") << Backend::Cinnamon;
    QTest::newRow("MATE") << QStringLiteral("MATE") << Backend::Mate;
    QTest::newRow("KDE") << QStringLiteral("KDE") << Backend::Kde;
    QTest::newRow("none") << QString() << Backend::None;
    QTest::newRow("sway") << QStringLiteral("sway") << Backend::None;
}

void TestWallpaper::backend()
{
    QFETCH(QString, desktop);
    QFETCH(Backend, backend);
    QCOMPARE(backendFor(desktop), backend);
}

void TestWallpaper::gnomeCommands_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("option");
    QTest::newRow("tile") << 1 << QStringLiteral("wallpaper");
    QTest::newRow("centre") << 2 << QStringLiteral("centered");
    QTest::newRow("cover") << 3 << QStringLiteral("stretched");
}

void TestWallpaper::gnomeCommands()
{
    QFETCH(int, style);
    QFETCH(QString, option);
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // The space in the path must become %20 in the URI. Both the light and the dark key are set,
    // and the order counts because whole lists are compared.
    const QList<Command> expected{
        {QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), QStringLiteral("file:///home/a%20b/Wallp.bmp")}},
        {QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), QStringLiteral("file:///home/a%20b/Wallp.bmp")}},
        {QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-options"), option}},
    };
    QCOMPARE(setCommands(Backend::Gnome, QStringLiteral("/home/a b/Wallp.bmp"), style), expected);
    QCOMPARE(commandTexts(clearCommands(Backend::Gnome)),
             QStringList{QStringLiteral("gsettings set org.gnome.desktop.background picture-options none")});
}

void TestWallpaper::otherBackends()
{
    QCOMPARE(commandTexts(setCommands(Backend::Cinnamon, QStringLiteral("/w.bmp"), 2)),
             (QStringList{QStringLiteral("gsettings set org.cinnamon.desktop.background picture-uri file:///w.bmp"),
                          QStringLiteral("gsettings set org.cinnamon.desktop.background picture-options centered")}));
    // MATE gets the plain path, where GNOME and Cinnamon get a file URI.
    QCOMPARE(commandTexts(setCommands(Backend::Mate, QStringLiteral("/w.bmp"), 1)),
             (QStringList{QStringLiteral("gsettings set org.mate.background picture-filename /w.bmp"),
                          QStringLiteral("gsettings set org.mate.background picture-options wallpaper")}));
    // Two of the three properties end in last-image. Each of those yields a picture and a style
    // command, hence four when setting; clearing needs just the style command, hence two.
    const QStringList props{QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image"),
                            QStringLiteral("/backdrop/screen0/monitor1/workspace0/last-image"),
                            QStringLiteral("/backdrop/screen0/monitor0/workspace0/color-style")};
    const QStringList xfce = commandTexts(setCommands(Backend::Xfce, QStringLiteral("/w.bmp"), 3, props));
    QCOMPARE(xfce.size(), 4);
    QCOMPARE(xfce.at(0), QStringLiteral("xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitor0/workspace0/last-image "
                                        "--create -t string -s /w.bmp"));
    QCOMPARE(xfce.at(1), QStringLiteral("xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitor0/workspace0/image-style "
                                        "--create -t int -s 3"));
    QCOMPARE(commandTexts(clearCommands(Backend::Xfce, props)).size(), 2);
    QVERIFY(commandTexts(clearCommands(Backend::Xfce, props)).at(0).endsWith(QLatin1String("image-style --create -t int -s 0")));

    // Plasma: a script whose file name cannot end the text it stands in.
    const QList<Command> kde = setCommands(Backend::Kde, QStringLiteral("/pics/it's \"x\".bmp"), 1);
    QCOMPARE(kde.size(), 1);
    QCOMPARE(kde.first().program, QStringLiteral("dbus-send"));
    const QString script = kde.first().arguments.last();
    QVERIFY(script.startsWith(QLatin1String("string:")));
    // The script holds the URI in double quotes, so a double quote in the file name has to arrive
    // as %22, while the apostrophe may stay as it is.
    QVERIFY(script.contains(QLatin1String("writeConfig('Image', \"file:///pics/it's%20%22x%22.bmp\")")));
    QVERIFY(script.contains(QLatin1String("writeConfig('FillMode', 3)")));
    QVERIFY(commandTexts(clearCommands(Backend::Kde)).first().contains(QLatin1String("org.kde.color")));
}

// The runner lists one last-image property, so three commands run: the listing, the picture, then
// the style. Style 1, tile, reaches Xfce as 2, whereas style 3 stays 3 in otherBackends().
void TestWallpaper::xfceListsFirst()
{
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    QVERIFY(set(QStringLiteral("/w.bmp"), 1));
    QCOMPARE(m_ran.size(), 3);
    QCOMPARE(m_ran.first(), xfconfListCommand());
    QCOMPARE(m_ran.at(2).arguments.last(), QStringLiteral("2"));
}

void TestWallpaper::coverWholeWindow()
{
    auto window = pageWindow();
    AlbumView.SelCell = 1;
    SetWallpaper(window.get(), 3);
    QImage saved(WallpaperFile());
    QVERIFY(WallpaperFile().startsWith(m_data->path()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Cover saves a picture of the screen's size in device pixels: a 1920x1080 screen with ratio 2
    // would need 3840x2160, whatever the cell's 30x10.
    QCOMPARE(saved.size(), screen->size() * screen->devicePixelRatio());
    // The cell keeps its own picture.
    QCOMPARE(ArrayControl<ImageView>(window.get(), QStringLiteral("Image1"), 1)->pixelSize(), QSize(30, 10));
    QCOMPARE(m_ran.last().arguments.last(), QStringLiteral("stretched"));
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

// With SelCell at -1 the first cell is used, shown by the red 20x10 picture. Tiling saves it at
// its own size, unlike cover, and GNOME then takes its usual three commands.
void TestWallpaper::noSelectedCell()
{
    auto window = pageWindow();
    AlbumView.SelCell = -1;
    SetWallpaper(window.get(), 1);
    QImage saved(WallpaperFile());
    QCOMPARE(saved.size(), QSize(20, 10));
    QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(m_ran.size(), 3);
}

void TestWallpaper::failures_data()
{
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named"); // in the message
    QTest::newRow("tool fails") << QByteArray("GNOME") << 1 << QStringLiteral("GNOME");
    QTest::newRow("tool missing") << QByteArray("KDE") << -1 << QStringLiteral("dbus-send is missing");
    // Exit code 0 here and in the next row shows that the message comes from having no backend,
    // not from a failed command.
    QTest::newRow("unsupported desktop") << QByteArray("sway") << 0 << QStringLiteral("\"sway\"");
    QTest::newRow("no desktop") << QByteArray() << 0 << QStringLiteral("No desktop");
}

void TestWallpaper::failures()
{
    QFETCH(QByteArray, desktop);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    m_exitCode = exitCode;
    auto window = pageWindow();
    SetWallpaper(window.get(), 2);
    QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    // One box per call, even for GNOME, where setting a wallpaper can take three commands.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(named), qPrintable(boxes.first().text));

    ClearWallpaper();
    // The count runs on from the box above: one for setting, one for clearing. It must still be
    // two after the hook call below.
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 2);

    // At a show's end the same failure stays silent.
    InstallWallpaperHooks();
    ShowHooks::saveWallpaper(1, ArrayControl<ImageView>(window.get(), QStringLiteral("Image1"), 0));
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 2);
}

// Needs a full application, not the guiless one, because the tests build widgets and ask for the
// primary screen.
QTEST_MAIN(TestWallpaper)
#include "tst_wallpaper.moc"
