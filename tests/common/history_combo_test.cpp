// Combo and list-box histories: the settings section, the text file, adding with a limit.
#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Each test gets its own temporary folder, a settings object loaded from a file inside it, and an
// editable combo box, so every saved history lands in that folder.
class History : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    clsFilePath fp;
    Settings ini;
    QComboBox combo;

    void SetUp() override
    {
        ini.load(dir.filePath("ZelvaneManager.INI"));
        combo.setEditable(true);
    }
    // Item texts in order, so a whole list can be compared in one assertion.
    QStringList entries(const QComboBox &c) const
    {
        QStringList out;
        for (int i = 0; i < c.count(); ++i)
            out << c.itemText(i);
        return out;
    }
};
} // namespace

TEST_F(History, SectionRoundTrip)
{
    combo.addItems({"/书库/甲.mdb", "/书库/乙.mdb"});
    combo.setEditText("/书库/乙.mdb");
    // The section holds a count key, the edit text under the current key, and entries numbered
    // from 1. The expected bytes are CRLF lines in the ANSI code page.
    fp.comboSaveToIni(&combo, ini, "书库对拷书库表1");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(ini.path()), platform::toAnsi("[书库对拷书库表1]\r\n条数=2\r\n当前=/书库/乙.mdb\r\n"
                                                     "条目1=/书库/甲.mdb\r\n条目2=/书库/乙.mdb\r\n"));

    QComboBox back;
    back.setEditable(true);
    // The stale item shows that loading replaces the combo's list instead of adding to it.
    back.addItem("stale");
    Settings again;
    again.load(ini.path());
    fp.comboLoadFromIni(&back, again, "书库对拷书库表1");
    EXPECT_EQ(entries(back), QStringList({"/书库/甲.mdb", "/书库/乙.mdb"}));
    EXPECT_EQ(back.currentText(), "/书库/乙.mdb");
}

TEST_F(History, ShorterListLeavesOldKeysThatAreNeverRead)
{
    combo.addItems({"a", "b", "c"});
    fp.comboSaveToIni(&combo, ini, "h");
    combo.removeItem(2);
    fp.comboSaveToIni(&combo, ini, "h");
    ASSERT_TRUE(ini.save());
    ini.load(ini.path());
    // Saving a shorter list rewrites the count but leaves entry 3 in the file; loading reads only
    // as many entries as the count says.
    EXPECT_EQ(ini.value("h", "条目3"), "c");
    QComboBox back;
    fp.comboLoadFromIni(&back, ini, "h");
    EXPECT_EQ(entries(back), QStringList({"a", "b"}));
}

TEST_F(History, LoadingSkipsEmptyEntriesAndStopsAtTheCount)
{
    struct Case
    {
        QByteArray section;
        QStringList expected;
        QString text;
    };
    // The third row has no current key, and its expected text is empty: after a load with a
    // positive count, the edit text becomes the current key, or empty if that key is missing.
    const Case cases[] = {
        {"[h]\r\n当前=x\r\n条目1=a\r\n", {}, "keep"},                             // no count
        {"[h]\r\n条数=0\r\n当前=x\r\n条目1=a\r\n", {}, "keep"},                   // zero
        {"[h]\r\n条数=3\r\n条目1=a\r\n条目2=\r\n条目3=c\r\n", {"a", "c"}, ""},    // an empty entry
        {"[h]\r\n条数=abc\r\n条目1=a\r\n", {}, "keep"},                           // not a number
        {"[h]\r\n条数=1.6\r\n条目1=a\r\n条目2=b\r\n当前=b\r\n", {"a", "b"}, "b"}, // rounded to 2
    };
    for (const Case &c : cases) {
        writeFile(ini.path(), platform::toAnsi(QString::fromUtf8(c.section)));
        ini.load(ini.path());
        QComboBox box;
        box.setEditable(true);
        box.setEditText("keep");
        fp.comboLoadFromIni(&box, ini, "h");
        EXPECT_EQ(entries(box), c.expected) << c.section.constData();
        // Rows whose text is "keep" skip the edit-text check.
        if (c.text != "keep") {
            EXPECT_EQ(box.currentText(), c.text) << c.section.constData();
        }
    }
}

TEST_F(History, DamagedCountReadsAtMostAThousandEntries)
{
    // A huge count with 1005 entries present: loading stops after 1000, so "e1000" is the last
    // item.
    QByteArray text = "[h]\r\n条数=2000000000\r\n";
    for (int i = 1; i <= 1005; ++i)
        text += "条目" + QByteArray::number(i) + "=e" + QByteArray::number(i) + "\r\n";
    writeFile(ini.path(), platform::toAnsi(QString::fromUtf8(text)));
    ini.load(ini.path());
    fp.comboLoadFromIni(&combo, ini, "h");
    ASSERT_EQ(combo.count(), 1000);
    EXPECT_EQ(combo.itemText(999), "e1000");
}

TEST_F(History, AddItemSelectsAppendsAndReplacesInTurn)
{
    // With a limit of 20 and item data 100+i, each new text is appended and its index returned.
    // Adding also selects it and stores the index as text in the "Tag" property.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(fp.comboAddItem(&combo, QString("e%1").arg(i), 20, 100 + i), i);
    EXPECT_EQ(fp.comboAddItem(&combo, "e19", 20, 119), 19);
    EXPECT_EQ(combo.property("Tag").toString(), "19");
    EXPECT_EQ(combo.currentText(), "e19");

    // Present already: selected, list and item data unchanged.
    EXPECT_EQ(fp.comboAddItem(&combo, "e5", 20, 999), 5);
    EXPECT_EQ(combo.property("Tag").toString(), "5");
    EXPECT_EQ(combo.currentText(), "e5");
    EXPECT_EQ(fp.getItemDatafromCombo(&combo, "e5"), 105);
    EXPECT_EQ(combo.count(), 20);

    struct Case
    {
        int selected;
        int replaced;
    };
    // Once the list is full, the new text replaces the slot after the selected one, wrapping from
    // slot 19 to 0. With nothing selected (-1), slot 0 is replaced. The count stays 20 throughout.
    for (const Case &c : {Case{19, 0}, Case{18, 19}, Case{-1, 0}}) {
        combo.setCurrentIndex(c.selected);
        const QString text = QString("new after %1").arg(c.selected);
        EXPECT_EQ(fp.comboAddItem(&combo, text, 20, 7), c.replaced);
        EXPECT_EQ(combo.itemText(c.replaced), text);
        EXPECT_EQ(fp.getItemDatafromCombo(&combo, text), 7);
        EXPECT_EQ(combo.count(), 20);
    }
    // With each new entry selected, further entries replace the following slots in turn.
    combo.setCurrentIndex(3);
    EXPECT_EQ(fp.comboAddItem(&combo, "x1", 20, 0), 4);
    EXPECT_EQ(fp.comboAddItem(&combo, "x2", 20, 0), 5);
}

TEST_F(History, AddWithoutLimitAndCaseSensitiveMatching)
{
    // A limit of 0 means no limit, so all 30 texts are appended.
    for (int i = 0; i < 30; ++i)
        fp.comboAddItem(&combo, QString::number(i), 0, i);
    EXPECT_EQ(combo.count(), 30);
    // Matching is case-sensitive, so "abc" is added beside "ABC". getItemDatafromCombo gives the
    // stored data, or 0 for a missing text.
    EXPECT_EQ(fp.comboAddItem(&combo, "ABC", 0, 1), 30);
    EXPECT_EQ(fp.comboAddItem(&combo, "abc", 0, 2), 31);
    EXPECT_EQ(fp.getItemDatafromCombo(&combo, "abc"), 2);
    EXPECT_EQ(fp.getItemDatafromCombo(&combo, "missing"), 0);
}

TEST_F(History, RemoveTakesTheLastEqualEntryOnly)
{
    combo.addItems({"a", "b", "a", "c"});
    // Only the later "a", at index 2, is removed and its index returned; no match returns 0.
    EXPECT_EQ(fp.comboRemoveItem(&combo, "a"), 2);
    EXPECT_EQ(entries(combo), QStringList({"a", "b", "c"}));
    EXPECT_EQ(fp.comboRemoveItem(&combo, "zz"), 0);
    EXPECT_EQ(combo.count(), 3);
}

TEST_F(History, ListBoxAddsOnlyNewTexts)
{
    QListWidget list;
    // A new text is appended and its index returned; a duplicate returns the existing index
    // without adding.
    EXPECT_EQ(fp.listboxAddItem(&list, "/a.mdb"), 0);
    EXPECT_EQ(fp.listboxAddItem(&list, "/b.mdb"), 1);
    EXPECT_EQ(fp.listboxAddItem(&list, "/a.mdb"), 0);
    EXPECT_EQ(list.count(), 2);
}

TEST_F(History, TextFileRoundTrip)
{
    const QString file = dir.filePath("历史.txt");
    combo.addItems({"甲", "", "乙"});
    // One CRLF line per entry in ANSI bytes, with empty entries kept as empty lines.
    fp.comboSaveToFile(&combo, file);
    EXPECT_EQ(readFile(file), platform::toAnsi("甲\r\n\r\n乙\r\n"));

    QComboBox back;
    back.addItem("kept");
    // Loading from a file appends to what the box already holds.
    fp.comboLoadFromFile(&back, file);
    EXPECT_EQ(entries(back), QStringList({"kept", "甲", "", "乙"}));

    // Bare LF endings and a final line without an ending are read as well.
    writeFile(file, "lf only\nlast without end");
    QComboBox lf;
    fp.comboLoadFromFile(&lf, file);
    EXPECT_EQ(entries(lf), QStringList({"lf only", "last without end"}));

    QComboBox emptyBox;
    fp.comboSaveToFile(&emptyBox, file);
    EXPECT_FALSE(QFile::exists(file)) << "an empty list leaves no file";

    const QString missing = dir.filePath("new.txt");
    QComboBox none;
    // Loading a missing file adds nothing and creates the file.
    fp.comboLoadFromFile(&none, missing);
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(QFile::exists(missing));
}

TEST_F(History, ATextFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    using platform::IoFault;
    const QString file = dir.filePath("历史.txt");
    const struct
    {
        const char *name;
        IoFault::Op op;
        int error;
    } cases[] = {{"full disk", IoFault::Write, ENOSPC}, {"sync", IoFault::Sync, EIO}, {"rename", IoFault::Rename, EIO}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, "old\r\n");
        combo.clear();
        combo.addItems({"甲", "乙"});
        QString error;
        {
            // Within this scope the platform layer makes the chosen operation on this file fail
            // with the given error code. The save must return false and report both the error's
            // reason and the path.
            platform::IoFaultScope fault({c.op, 1, c.error, true, file});
            EXPECT_FALSE(fp.comboSaveToFile(&combo, file, &error));
        }
        EXPECT_TRUE(error.contains(IoFault::reason(c.error))) << error.toStdString();
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        // Whichever step fails, including the rename, the file keeps its old content.
        EXPECT_EQ(readFile(file), QByteArray("old\r\n"));
        // Once the disk answers again the same call saves, and says nothing.
        error.clear();
        EXPECT_TRUE(fp.comboSaveToFile(&combo, file, &error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(readFile(file), platform::toAnsi("甲\r\n乙\r\n"));
    }
}
