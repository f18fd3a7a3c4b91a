// Removable volumes for the camera watch: which count as ready, their order, and the camera
// folder found in any letter case.

#include "platform/devices/Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks readiness, order and camera folder lookup against folder trees that the tests build in
// their own QTemporaryDir, so attached media cannot change those results. The default roots come
// from the real environment, so that test checks their shape and not a fixed list.
class TestVolumes : public QObject
{
    Q_OBJECT

private slots:
    void readyVolumesInPathOrder();
    void plainFoldersAreNoMountPoints();
    void defaultRootsBelongToTheUser();
    void cameraFolder_data();
    void cameraFolder();
};

namespace {

void makeDir(const QString &path)
{
    // A failed QVERIFY returns from makeDir alone; the calling test is marked failed but carries
    // on.
    QVERIFY(QDir().mkpath(path));
}

} // namespace

void TestVolumes::readyVolumesInPathOrder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString media = tmp.filePath(QStringLiteral("media"));
    const QString mnt = tmp.filePath(QStringLiteral("mnt"));
    makeDir(media + QStringLiteral("/CARD_B"));
    makeDir(media + QStringLiteral("/CARD_A"));
    makeDir(mnt + QStringLiteral("/usb"));
    // Not volumes, or not ready: a plain file, a link whose medium has gone.
    QFile file(media + QStringLiteral("/notes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("gone")), media + QStringLiteral("/EJECTED")));

    // The roots go in with mnt before media, against the alphabet, so the result shows that root
    // order is kept and names are sorted within a root. False lets plain folders stand for mounted
    // volumes.
    const QStringList volumes = Volumes::readyVolumes(
        {mnt, tmp.filePath(QStringLiteral("missing-root")), media}, false);
    QCOMPARE(volumes, QStringList({mnt + QStringLiteral("/usb"), media + QStringLiteral("/CARD_A"),
                                   media + QStringLiteral("/CARD_B")}));
}

void TestVolumes::plainFoldersAreNoMountPoints()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // mkpath creates root as well, so the empty result comes from the mount check and not from a
    // missing root.
    makeDir(tmp.filePath(QStringLiteral("root/empty-mount-folder")));
    QVERIFY(Volumes::readyVolumes({tmp.filePath(QStringLiteral("root"))}, true).isEmpty());
}

void TestVolumes::defaultRootsBelongToTheUser()
{
    const QStringList roots = Volumes::defaultRoots();
    QVERIFY(!roots.isEmpty());
    QCOMPARE(roots.last(), QStringLiteral("/mnt"));
    if (roots.size() == 3) {
        QVERIFY(roots.at(0).startsWith(QStringLiteral("/media/")));
        QVERIFY(roots.at(1).startsWith(QStringLiteral("/run/media/")));
    }
}

void TestVolumes::cameraFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("found");

    QTest::newRow("upper case") << "DCIM" << true;
    QTest::newRow("lower case") << "dcim" << true;
    QTest::newRow("mixed case") << "Dcim" << true;
    QTest::newRow("other folder") << "PICTURES" << false;
    QTest::newRow("longer name") << "DCIM2" << false;
}

void TestVolumes::cameraFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, found);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString volume = tmp.filePath(QStringLiteral("CARD"));
    makeDir(volume + QLatin1Char('/') + folder + QStringLiteral("/100CAM"));
    // The expected path keeps the letter case found on disk: a folder dcim must come back as
    // CARD/dcim, not CARD/DCIM.
    QCOMPARE(Volumes::cameraFolder(volume), found ? volume + QLatin1Char('/') + folder : QString());
}

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
