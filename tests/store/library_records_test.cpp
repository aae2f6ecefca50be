// The readers used through their area object, without the library object's forwards: each tells what it
// found, that nothing is there, and that the library could not be read, with the reason the user is told.
#include "libfixture.h"
#include "readfault.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/libraryRecords.h"

#include <gtest/gtest.h>

#include <functional>

using platform::IoFault;

namespace {
// Takes b, dir, shelf, empty, book and changedElsewhere from readfault::ReadFault without change.
class RecordsReadFault : public readfault::ReadFault
{
};

// Reduces any readResult to its outcome number and reason. This lets readers of different value
// types share one case list and be compared with one EXPECT_EQ.
template <typename T> std::pair<int, QString> recordsShape(const readResult<T> &r)
{
    return {int(r.outcome()), r.reason()};
}

// The fixture's ids are passed to each case's lambdas, which capture nothing from the fixture.
struct fixtureIds
{
    qint32 shelf, empty, book;
};

struct recordsCase
{
    const char *name;
    // The reader's whole result for something the library holds, and for something it does not.
    std::function<std::pair<int, QString>(libraryRecords &, const fixtureIds &)> present;
    // "Not there" can mean an unknown id (999) or a record of the wrong kind. For example, the
    // format of the shelf category, the content of the shelf, or the full content of the empty
    // category.
    std::function<std::pair<int, QString>(libraryRecords &, const fixtureIds &)> absent;
};

QList<recordsCase> recordsCases()
{
    // `title` is captured by copy ([=]) because the returned cases outlive this function. A
    // capture by reference would dangle.
    const QString title = QStringLiteral("一本书");
    return {
        {"title", [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.BTByIDResult(f.book)); },
         [](libraryRecords &r, const fixtureIds &) { return recordsShape(r.BTByIDResult(999)); }},
        {"parent", [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.pidByIDResult(f.book)); },
         [](libraryRecords &r, const fixtureIds &) { return recordsShape(r.pidByIDResult(999)); }},
        {"attributes", [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.attrByIDResult(f.book)); },
         [](libraryRecords &r, const fixtureIds &) { return recordsShape(r.attrByIDResult(999)); }},
        {"format", [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.gsByIDResult(f.book)); },
         [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.gsByIDResult(f.shelf)); }},
        {"content",
         [](libraryRecords &r, const fixtureIds &f) {
             QByteArray bytes;
             // The bytes and other out-parameters are locals: only the outcome and reason reach
             // the test.
             return recordsShape(r.getNRResult(f.book, bytes));
         },
         [](libraryRecords &r, const fixtureIds &f) {
             QByteArray bytes;
             return recordsShape(r.getNRResult(f.shelf, bytes));
         }},
        {"content with its facts",
         [](libraryRecords &r, const fixtureIds &f) {
             QByteArray bytes;
             QString gs;
             bool readed = false;
             QDateTime dt;
             qint32 pid = 0, crc = 0;
             return recordsShape(r.getNRfullResult(f.book, bytes, gs, readed, dt, pid, crc));
         },
         [](libraryRecords &r, const fixtureIds &f) {
             QByteArray bytes;
             QString gs;
             bool readed = false;
             QDateTime dt;
             qint32 pid = 0, crc = 0;
             return recordsShape(r.getNRfullResult(f.empty, bytes, gs, readed, dt, pid, crc));
         }},
        {"path name",
         [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.getPPathNameResult(f.book, true)); },
         [](libraryRecords &r, const fixtureIds &) { return recordsShape(r.getPPathNameResult(999, true)); }},
        {"record by path",
         [](libraryRecords &r, const fixtureIds &) {
             // getIDByPath and the finders after it already return a readResult, so they are
             // passed to recordsShape directly.
             return recordsShape(r.getIDByPath(QStringLiteral("书架/一本书")));
         },
         [](libraryRecords &r, const fixtureIds &) {
             return recordsShape(r.getIDByPath(QStringLiteral("书架/没有这本")));
         }},
        {"child by title and format",
         [=](libraryRecords &r, const fixtureIds &f) {
             return recordsShape(r.findPidBT(f.shelf, title, QStringLiteral("txt")));
         },
         [=](libraryRecords &r, const fixtureIds &f) {
             return recordsShape(r.findPidBT(f.shelf, title, QStringLiteral("jpg")));
         }},
        {"title across parents",
         [=](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.findbtlx2(f.shelf, title)); },
         [](libraryRecords &r, const fixtureIds &f) {
             return recordsShape(r.findbtlx2(f.shelf, QStringLiteral("没有这本")));
         }},
        {"children",
         [](libraryRecords &r, const fixtureIds &f) {
             std::vector<qint32> ids;
             return recordsShape(r.getSubID(f.shelf, ids));
         },
         [](libraryRecords &r, const fixtureIds &f) {
             std::vector<qint32> ids;
             return recordsShape(r.getSubID(f.empty, ids));
         }},
        {"items below",
         [](libraryRecords &r, const fixtureIds &f) {
             std::vector<qint32> ids;
             return recordsShape(r.getAllNRSubID(f.shelf, ids, QString()));
         },
         [](libraryRecords &r, const fixtureIds &f) {
             std::vector<qint32> ids;
             return recordsShape(r.getAllNRSubID(f.empty, ids, QString()));
         }},
        {"size below a category",
         [](libraryRecords &r, const fixtureIds &f) { return recordsShape(r.sizePidResult(f.shelf, true)); },
         [](libraryRecords &r, const fixtureIds &) { return recordsShape(r.sizePidResult(999, true)); }},
    };
}
} // namespace

TEST_F(RecordsReadFault, EachReaderTellsFoundFromNotThereFromUnreadable)
{
    const fixtureIds ids{shelf, empty, book};
    for (const recordsCase &c : recordsCases()) {
        SCOPED_TRACE(c.name);
        libraryRecords records(b);
        // Only the outcome is compared for the present case, because the values found differ from
        // reader to reader.
        EXPECT_EQ(c.present(records, ids).first, int(readResult<qint32>::found));
        // Not-there must come with an empty reason. Only a failure carries one.
        EXPECT_EQ(c.absent(records, ids), std::make_pair(int(readResult<qint32>::notThere), QString()));
        // The test requires the fault to fire, so the faulted call below does read the file after
        // this change rather than answer without it.
        changedElsewhere();
        {
            // Reads under the test folder fail with EIO only inside this block.
            platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
            EXPECT_EQ(c.present(records, ids),
                      std::make_pair(int(readResult<qint32>::unreadable), QStringLiteral("磁盘读写错误")));
            EXPECT_TRUE(IoFault::fired());
        }
        // The disk reads again: so does the reader, through a fresh area object as a window makes one.
        libraryRecords again(b);
        EXPECT_EQ(c.present(again, ids).first, int(readResult<qint32>::found));
    }
}

TEST_F(RecordsReadFault, PlainFormsAnswerTheValueOrTheirDefault)
{
    libraryRecords records(b);
    QByteArray bytes;
    // A text is stored in the ANSI code page.
    const QByteArray text = platform::toAnsi(QStringLiteral("书的内容"));
    // getNR returns the number of bytes it put into `bytes`. Here that is the ANSI form's size,
    // not the QString length.
    EXPECT_EQ(records.getNR(book, bytes), text.size());
    EXPECT_EQ(bytes, text);
    EXPECT_EQ(records.getPPathName(book, true), QStringLiteral("书架/一本书"));
    EXPECT_EQ(records.getIDByPath(QStringLiteral("书架/一本书")).value(), book);
    EXPECT_EQ(records.gsByid(book), QStringLiteral("txt"));
    EXPECT_TRUE(records.isPath(shelf));
    EXPECT_EQ(records.lxnameByid(book), QStringLiteral("书架/") + records.BTByID(1));
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        // The plain forms give 0 and an empty value on failure, the same as for a record with
        // nothing stored.
        EXPECT_EQ(records.getNR(book, bytes), 0);
        EXPECT_TRUE(bytes.isEmpty()) << "no part of a content that could not be read is handed out";
        const readResult<qint32> byPath = records.getIDByPath(QStringLiteral("书架/一本书"));
        EXPECT_TRUE(byPath.isFailed());
        // A failed getIDByPath holds 0 as its partial value, so the plain form's 0 can be taken
        // from it.
        EXPECT_EQ(byPath.partialValue(), 0);
        EXPECT_EQ(records.BTByID(book), QString());
    }
    // The failed reads above left an error on the library. Clearing it shows that the read which
    // works again records none.
    b.clearLastError();
    EXPECT_EQ(records.BTByID(book), QStringLiteral("一本书"));
    EXPECT_TRUE(b.lastError().isEmpty());
}
