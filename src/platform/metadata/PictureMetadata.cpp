#include "platform/metadata/PictureMetadata.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

// exiv2 lives in a module of its own (exiv2/Exiv2Module.cpp), loaded at the first metadata read
// or write: exiv2 is large, and loading it with the program made every start slower.

namespace PictureMetadata {

namespace {

using TakenAt = bool (*)(const QString *, QDateTime *);
using Carry = bool (*)(const QString *, QByteArray *, const QSize *, QString *);

struct Module
{
    TakenAt takenAt = nullptr;
    Carry carry = nullptr;
    QString error;

    Module()
    {
        // Beside the program, else in the folder it was built in (the tests run from below it).
        static QLibrary library;
        QStringList folders;
        if (QCoreApplication::instance())
            folders << QCoreApplication::applicationDirPath();
        folders << QStringLiteral(MNEMORA_MODULE_DIR);
        for (const QString &folder : folders) {
            library.setFileName(folder + QStringLiteral("/mnemora_exiv2"));
            if (library.load())
                break;
        }
        if (!library.isLoaded()) {
            error = QStringLiteral("The picture metadata module (libmnemora_exiv2.so) is missing: %1")
                        .arg(library.errorString());
            return;
        }
        takenAt = reinterpret_cast<TakenAt>(library.resolve("mnemora_metadata_taken_at"));
        carry = reinterpret_cast<Carry>(library.resolve("mnemora_metadata_carry"));
        if (!takenAt || !carry) {
            takenAt = nullptr;
            carry = nullptr;
            error = QStringLiteral("The picture metadata module (libmnemora_exiv2.so) is not this program's.");
        }
    }
};

const Module &module()
{
    static const Module loaded;
    return loaded;
}

} // namespace

QDateTime takenAt(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile() || !module().takenAt)
        return QDateTime();
    QDateTime at;
    module().takenAt(&path, &at);
    return at;
}

bool carry(const QString &from, QByteArray &picture, const QSize &size, QString *error)
{
    if (!module().carry) {
        if (error)
            *error = module().error;
        return false;
    }
    return module().carry(&from, &picture, &size, error);
}

} // namespace PictureMetadata
