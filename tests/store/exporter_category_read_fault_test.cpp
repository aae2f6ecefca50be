// The item export handed a category: a category's content row holds its password, so nothing is written, also
// when a read of the command fails (each in turn, once and from then on): a kind that cannot be read is no item.
#include "readfault.h"

#include "platform/iofault.h"
#include "store/libraryExporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using platform::IoFault;

namespace {
// The files and folders an export left in folder.
QStringList exportedEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class ExporterReadFault : public readfault::ReadFault
{
};
} // namespace

TEST_F(ExporterReadFault, TheItemExportWritesNoFileForACategoryWhateverReadFails)
{
    const qint32 secret = b.insertPathBT(QStringLiteral("保密"), 1, 0);
    ASSERT_GT(b.insertText(secret, QStringLiteral("日记"), QStringLiteral("今天"), 0), 0);
    qint32 id = secret;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("口令"), id));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // The same export of an item writes its file: the command reads the library.
    {
        QString folder = out.filePath(QStringLiteral("item"));
        EXPECT_TRUE(libraryExporter(b).saveToFile(book, folder));
        EXPECT_EQ(exportedEntries(folder), QStringList{QStringLiteral("一本书.txt")});
    }
    const auto exportCategory = [&](int nth, bool sticky, const QString &name) {
        QString folder = out.filePath(name);
        changedElsewhere();
        platform::IoFaultScope scope({IoFault::Read, nth, EIO, sticky, path});
        EXPECT_FALSE(libraryExporter(b).saveToFile(secret, folder));
        EXPECT_TRUE(exportedEntries(folder).isEmpty()) << exportedEntries(folder).join(QLatin1Char(' ')).toStdString();
        return IoFault::seen();
    };
    const int reads = exportCategory(0, false, QStringLiteral("clean"));
    ASSERT_GT(reads, 0);
    for (int nth = 1; nth <= reads; ++nth) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(testing::Message() << "read " << nth << (sticky ? " and after" : " once"));
            exportCategory(nth, sticky, QStringLiteral("row%1%2").arg(nth).arg(sticky ? "s" : "o"));
        }
    }
}
