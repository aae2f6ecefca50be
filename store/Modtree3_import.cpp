#include "store/Modtree3.h"

#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/Modcrc32.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/storedform.h"
#include "store/storehooks.h"

#include <QFileInfo>

#include <mutex>

namespace Modtree3 {
namespace {
// Each thread's own: a conversion runs on a worker, and one stopped there and left to end on its own never writes
// the line of the next.
QString &pendingMsg()
{
    thread_local QString text;
    return text;
}

bool &pendingMayStand()
{
    thread_local bool mayStand = false;
    return mayStand;
}

enum class importMode { raw, converting, table };

std::mutex g_afterOldRowMutex;
std::function<void()> g_afterOldRow;

std::function<void()> afterOldRow()
{
    const std::lock_guard lock(g_afterOldRowMutex);
    return g_afterOldRow;
}

QString failedLine(const QString &title)
{
    return QStringLiteral("转入<") + title + QStringLiteral(">失败！");
}

// The content of one old row brought into the stored form: bytes, n, crc and zed are set; False when the
// row cannot be stored whole.
bool toStoredForm(ctreebook &book, importMode mode, const QString &gs, bool oldZed, QByteArray &bytes, qint32 &n,
                  qint32 &crc, bool &zed)
{
    if (mode == importMode::raw) {
        // Taken as stored already (scrambled, uncompressed): the old CRC field is the only check on the
        // bytes, and the store's reader will ask the same of them.
        if (bytes.size() < n || Modcrc32::crc32(bytes.constData(), n) != crc)
            return false;
        zed = false;
        return true;
    }
    if (oldZed) {
        n = book.unZip2bin(bytes, n);
        if (n <= 0)
            return false;
    } else {
        if (bytes.size() < n)
            return false;
        bytes.truncate(n);
    }
    if (mode == importMode::table && (gs == QLatin1String("txt") || gs == QLatin1String("rtf"))) {
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        bytes = platform::toAnsi(text);
        if (!storedform::isSaneSize(bytes.size()) || bytes.isEmpty())
            return false;
        n = static_cast<qint32>(bytes.size());
    }
    book.encodeNr(bytes, n);
    crc = Modcrc32::crc32(bytes);
    zed = (mode == importMode::converting && !oldZed) ? false : book.zipBin2bin(bytes);
    return true;
}

bool runImport(const QString &oldFile, ctreebook &book, const QString &tableName, importMode mode,
               const std::function<bool()> &stopAsked)
{
    const std::function<void()> hook = afterOldRow();
    if (!book.openOK() || !QFileInfo(oldFile).isFile())
        return false;
    dao::Database db;
    dao::Recordset rs;
    try {
        db = dao::Database::OpenDatabase(oldFile);
        if (!db.tableExists(tableName)) {
            db.Close();
            return false;
        }
        rs = db.OpenTable(tableName);
        try {
            rs.setIndex(QStringLiteral("primaryKey"));
        } catch (const dao::Error &) {
            // Without that index the rows come in the order they were written.
        }
    } catch (const dao::Error &e) {
        pendingMsg() = QStringLiteral("不能读取<") + oldFile + QStringLiteral(">: ") + storeFailureReason(e);
        if (db.isOpen())
            db.Close();
        return false;
    }

    clsFilePath fp;
    // The messages each row lets run may close the library or open another file on this object: the
    // categories made so far are then no records of it, and the import stops there.
    const quint64 opening = book.openLib().generation();
    std::vector<std::pair<QString, int32_t>> types;
    int typeCount = 0;
    bool stored = false;
    QString stopped;
    try {
        if (rs.RecordCount() > 0) {
            rs.MoveFirst();
            while (!rs.Eof()) {
                // A stopped conversion reads no further row: its run drops the work file and the name it held.
                if (stopAsked && stopAsked()) {
                    stopped = QStringLiteral("已中止");
                    break;
                }
                const QString type = fp.convTx(rs.value(QStringLiteral("类型")));
                const QString title = fp.convTx(rs.value(QStringLiteral("标题")));
                QString gs = fp.convTx(rs.value(QStringLiteral("格式")));
                if (mode == importMode::table)
                    gs = gs.toLower();
                const QVariant crcValue = rs.value(QStringLiteral("CRC"));
                // A row without a checksum ends the walk as the old program's own reader did.
                if (crcValue.isNull())
                    break;
                qint32 crc = static_cast<qint32>(crcValue.toLongLong());

                const int k = typeCategoryIndex(type, types, typeCount);
                if (types[k - 1].second == 0) {
                    book.clearLastError();
                    types[k - 1].second = book.insertPathBT(type, 1, 16);
                    // A category whose commit may stand ends the walk: the disk failed, and its rows would be
                    // said as not imported.
                    if (types[k - 1].second <= 0 && book.openLib().lastMayBeStored()) {
                        stopped = book.lastError();
                        pendingMayStand() = true;
                        break;
                    }
                }
                const qint32 parent = types[k - 1].second;

                qint32 n = fp.convTnum(rs.value(QStringLiteral("长度")));
                const qint64 contentSize = rs.FieldSize(QStringLiteral("内容"));
                if (n < 1 || contentSize <= 0) {
                    pendingMsg() = QStringLiteral("转入<") + title + QStringLiteral(">失败！长度为 0 。 ");
                } else if (parent <= 0 || !storedform::isSaneSize(n) || !storedform::isSaneSize(contentSize)) {
                    // Without its category the item would hang outside the tree.
                    pendingMsg() = failedLine(title);
                } else {
                    QByteArray bytes = rs.GetChunk(QStringLiteral("内容"), 0, contentSize);
                    const bool oldZed = rs.value(QStringLiteral("zed")).toBool();
                    bool zed = false;
                    QDateTime dt;
                    if (mode != importMode::raw) {
                        const QVariant d = rs.value(QStringLiteral("日期"));
                        dt = d.isNull() ? QDateTime::currentDateTime() : d.toDateTime();
                    }
                    qint32 id = 0;
                    book.clearLastError();
                    if (toStoredForm(book, mode, gs, oldZed, bytes, n, crc, zed))
                        id = book.insertRec(parent, title, gs, bytes, n, crc, zed, 32, dt);
                    if (id <= 0 && book.openLib().lastMayBeStored()) {
                        stopped = book.lastError();
                        pendingMayStand() = true;
                        break;
                    }
                    if (id > 0) {
                        stored = true;
                        pendingMsg() = QStringLiteral("转入<") + title + QStringLiteral(">成功！");
                    } else {
                        pendingMsg() = failedLine(title);
                    }
                }
                rs.MoveNext();
                storehooks::pump();
                if (hook)
                    hook();
                if (const QString why = book.openLib().changedSince(opening); !why.isEmpty()) {
                    stopped = QStringLiteral("转入中断: ") + why;
                    break;
                }
            }
        }
    } catch (const dao::Error &e) {
        // The walk ends here; what was stored stays, and the import is no success.
        stopped = QStringLiteral("转入中断: ") + storeFailureReason(e);
    }
    try {
        rs.Close();
        db.Close();
    } catch (const dao::Error &) {
        // Closing after the walk: what was stored is committed already, and nothing more can be done.
    }
    pendingMsg() = stopped;
    return stored && stopped.isEmpty();
}
} // namespace

QString importMsg()
{
    return pendingMsg();
}

void setImportMsg(const QString &text)
{
    pendingMsg() = text;
    pendingMayStand() = false;
}

bool importMayStand()
{
    return pendingMayStand();
}

int typeCategoryIndex(const QString &name, std::vector<std::pair<QString, int32_t>> &types, int &count)
{
    for (int i = 0; i < count && i < static_cast<int>(types.size()); ++i) {
        if (types[static_cast<size_t>(i)].first == name)
            return i + 1;
    }
    types.resize(static_cast<size_t>(count));
    types.emplace_back(name, 0);
    count = static_cast<int>(types.size());
    return count;
}

bool importOldLibrary(const QString &oldFile, ctreebook &book, bool raw, const std::function<bool()> &stopAsked)
{
    return runImport(oldFile, book, QStringLiteral("系统使用表"), raw ? importMode::raw : importMode::converting,
                     stopAsked);
}

bool importOldLibraryTable(const QString &oldFile, ctreebook &book, const QString &tableName,
                           const std::function<bool()> &stopAsked)
{
    return runImport(oldFile, book, tableName, importMode::table, stopAsked);
}

void setAfterOldRow(std::function<void()> hook)
{
    const std::lock_guard lock(g_afterOldRowMutex);
    g_afterOldRow = std::move(hook);
}
} // namespace Modtree3
