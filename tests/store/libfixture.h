#pragma once
// Small libraries for the store's tests: a real library file in a temporary folder, with records written
// straight into its tables so that a test controls every id and field.
#include "../platform/rawsqlite.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"
#include "store/orderedWork.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace libfixture {
// A temporary folder for the library files a test makes.
class LibraryFolderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Creates a library file in the folder; its path.
    QString newLibrary(const QString &name = QStringLiteral("lib.mdb"))
    {
        ctreebook maker;
        const QString path = dir.filePath(name);
        EXPECT_TRUE(maker.createBookMDB(path));
        return path;
    }
};

// Creates a library file and opens it on b.
inline void openNewLibrary(ctreebook &b, const QTemporaryDir &dir, const QString &name = QStringLiteral("lib.mdb"))
{
    const QString path = dir.filePath(name);
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(path));
    }
    ASSERT_TRUE(b.openDB(path));
}

// A new library open on b in a temporary folder; the status lines it raises are kept in lines.
class NewLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
    }
    QTemporaryDir dir;
    ctreebook b;
    QStringList lines;
};

inline void addTreeRow(ctreebook &b, qint32 id, qint32 pid, const QString &title, bool category, qint32 size = 0)
{
    dao::Recordset rs = b.myRS();
    rs.AddNew();
    rs.setValue(QStringLiteral("id"), id);
    rs.setValue(QStringLiteral("pid"), pid);
    rs.setValue(QStringLiteral("bt"), title);
    rs.setValue(QStringLiteral("path"), category);
    rs.setValue(QStringLiteral("size"), size);
    rs.setValue(QStringLiteral("attr"), category ? 16 : 32);
    rs.Update();
}

inline void addCategory(ctreebook &b, qint32 id, qint32 pid, const QString &title)
{
    addTreeRow(b, id, pid, title, true);
}

// A content row in stored form, as the writers make it.
inline void addContentRow(ctreebook &b, qint32 id, const QString &gs, const QByteArray &content, bool compress = true)
{
    CompressZIt zip;
    const auto stored = contentCodec::encode(content, compress, zip);
    ASSERT_TRUE(stored);
    dao::Recordset nr = b.nrRS();
    nr.AddNew();
    nr.setValue(QStringLiteral("id"), id);
    nr.setValue(QStringLiteral("gs"), gs);
    nr.setValue(QStringLiteral("size"), stored->size);
    nr.setValue(QStringLiteral("crc"), stored->crc);
    nr.setValue(QStringLiteral("zed"), stored->zed);
    nr.AppendChunk(QStringLiteral("nr"), stored->bytes);
    nr.Update();
}

inline void addItem(ctreebook &b, qint32 id, qint32 pid, const QString &title, const QString &gs,
                    const QByteArray &content)
{
    addTreeRow(b, id, pid, title, false, static_cast<qint32>(content.size()));
    addContentRow(b, id, gs, content);
}

// The plain content of item id as the readers hand it out; empty when there is none.
inline QByteArray contentOf(ctreebook &b, qint32 id)
{
    QByteArray bytes;
    b.getNR(id, bytes);
    return bytes;
}

// The content row's nr as it is stored; empty when there is no row.
inline QByteArray storedBytesOf(ctreebook &b, qint32 id)
{
    dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT nr FROM nr WHERE id = ?"), {id});
    return s.Eof() ? QByteArray() : s.value(0).toByteArray();
}

// Every file below folder (hidden ones too), by its path relative to it, sorted.
inline QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline qint64 count(ctreebook &b, const QString &sql, const QVariantList &params = {})
{
    dao::Snapshot s = b.myDB().OpenRecordset(sql, params);
    return s.Eof() ? -1 : s.value(0).toLongLong();
}

inline void exec(ctreebook &b, const QString &sql, const QVariantList &params = {})
{
    b.myDB().Execute(sql, params);
}

// The workers' count set for as long as it lives, then one per core again.
struct workerCount
{
    explicit workerCount(int n) { orderedWork::setThreadCount(n); }
    ~workerCount() { orderedWork::setThreadCount(0); }
    workerCount(const workerCount &) = delete;
    workerCount &operator=(const workerCount &) = delete;
};

inline QByteArray textOf(int size, const char *line = "A library keeps its books whole. ")
{
    const QByteArray one(line);
    return one.repeated(size / one.size() + 1).left(size);
}
} // namespace libfixture
