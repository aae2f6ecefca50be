#pragma once
// The batch windows' tests: a small library and a small folder tree in a temporary folder, and helpers that
// select rows and watch the status bar as a person would.
#include "manager/batch/ChmConvert.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

namespace batchfixture {
inline const QString kSecretPassword = QStringLiteral("口令123");

// Record ids of the test library:
//   文学 (cat): 序言 (txt), 封面 (htm)
//     小说 (cat): 红楼梦 (txt)
//     保密 (cat, protected): 日记 (txt)
//   图片 (cat): 说明 (txt), 西湖 (png)
//     小说 (cat, a namesake of 文学/小说): 水浒 (txt)
struct Library
{
    QString path;
    qint32 literature = 0, preface = 0, cover = 0, novels = 0, novel = 0, secret = 0, diary = 0;
    qint32 pictures = 0, note = 0, lake = 0, otherNovels = 0, otherNovel = 0;
};

inline QByteArray pngBytes()
{
    return QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154"
                               "08d763f8ffff3f0005fe02fea7d6a4560000000049454e44ae426082");
}

inline Library makeLibrary(const QString &path)
{
    Library l;
    l.path = path;
    ctreebook b;
    EXPECT_TRUE(b.createBookMDB(path));
    EXPECT_TRUE(b.openDB(path));
    l.literature = b.insertPathBT(QStringLiteral("文学"), 1, 0);
    l.preface = b.insertText(l.literature, QStringLiteral("序言"), QStringLiteral("第一行\r\n\r\n   \r\n第二行"), 0);
    QByteArray html = "<html><body><p>Cover page</p></body></html>";
    l.cover = b.insertOrUpdateBin(l.literature, QStringLiteral("封面"), html, static_cast<qint32>(html.size()),
                                  QStringLiteral("htm"), 32);
    l.novels = b.insertPathBT(QStringLiteral("小说"), l.literature, 0);
    l.novel = b.insertText(l.novels, QStringLiteral("红楼梦"), QStringLiteral("甄士隐梦幻识通灵"), 0);
    l.secret = b.insertPathBT(QStringLiteral("保密"), l.literature, 0);
    l.diary = b.insertText(l.secret, QStringLiteral("日记"), QStringLiteral("今天天气很好。"), 0);
    l.pictures = b.insertPathBT(QStringLiteral("图片"), 1, 0);
    l.note = b.insertText(l.pictures, QStringLiteral("说明"), QStringLiteral("图片说明"), 0);
    QByteArray png = pngBytes();
    l.lake = b.insertOrUpdateBin(l.pictures, QStringLiteral("西湖"), png, static_cast<qint32>(png.size()),
                                 QStringLiteral("png"), 32);
    l.otherNovels = b.insertPathBT(QStringLiteral("小说"), l.pictures, 0);
    l.otherNovel = b.insertText(l.otherNovels, QStringLiteral("水浒"), QStringLiteral("洪太尉误走妖魔"), 0);
    qint32 id = l.secret;
    EXPECT_TRUE(b.putPasswd(kSecretPassword, id));
    b.closeDB();
    return l;
}

inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A zip archive of these files, encrypted with the password when one is given.
inline void writeZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &files,
                     const char *password = nullptr)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    if (password) {
        archive_write_set_options(a, "zip:encryption=zipcrypt");
        archive_write_set_passphrase(a, password);
    }
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto &[name, data] : files) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        // A name ending in "/" is a folder entry.
        const bool folder = name.endsWith('/');
        archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, folder ? 0755 : 0644);
        archive_entry_set_size(e, data.size());
        archive_write_header(a, e);
        archive_write_data(a, data.constData(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Picks the entry of the combo box with the keyboard, as a user would: the pick is what acts.
inline void pick(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    if (i > 0) {
        combo->setCurrentIndex(i - 1);
        QTest::keyClick(combo, Qt::Key_Down);
    } else {
        combo->setCurrentIndex(1);
        QTest::keyClick(combo, Qt::Key_Up);
    }
    ASSERT_EQ(combo->currentText(), text);
}

// Selects the items of the list at these positions (0-based, top first) and no others.
inline void selectRows(QTreeWidget *list, std::initializer_list<int> positions)
{
    list->clearSelection();
    for (int p : positions)
        list->topLevelItem(p)->setSelected(true);
}

inline void selectAll(QTreeWidget *list)
{
    list->selectAll();
}

inline QStringList column(QTreeWidget *list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

// Every status text the window shows while it is watched.
struct StatusLog
{
    explicit StatusLog(BatchFrame &w)
    {
        QObject::connect(&w, &BatchFrame::statusShown, &w, [this](const QString &t) { texts << t; });
    }
    QStringList working() const
    {
        QStringList out;
        for (const QString &t : texts)
            if (t.startsWith(QStringLiteral("正在处理<")))
                out << t;
        return out;
    }
    QStringList texts;
};
// What a picture of the window must show: the chosen tab's page in front, drawn (not one flat colour), and each
// text as a row of a list on that page whose place in a grab of the list holds ink.
inline void expectPageShows(QTabWidget *tabs, int index, const QStringList &texts)
{
    ASSERT_EQ(tabs->currentIndex(), index);
    QWidget *page = tabs->currentWidget();
    ASSERT_TRUE(page && page->isVisible());
    const QImage picture = page->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    bool flat = true;
    for (int y = 0; y < picture.height() && flat; y += 3) {
        for (int x = 0; x < picture.width() && flat; x += 3)
            flat = picture.pixel(x, y) == picture.pixel(0, 0);
    }
    EXPECT_FALSE(flat) << "tab " << index << " is drawn as one colour";
    for (const QString &text : texts) {
        bool drawn = false;
        for (QTreeWidget *list : page->findChildren<QTreeWidget *>()) {
            if (!list->isVisible())
                continue;
            for (int column = 0; column < list->columnCount() && !drawn; ++column) {
                for (QTreeWidgetItem *item : list->findItems(text, Qt::MatchContains | Qt::MatchRecursive, column)) {
                    list->scrollToItem(item);
                    const QImage row = list->viewport()->grab(list->visualItemRect(item)).toImage();
                    for (int y = 0; y < row.height() && !drawn; ++y) {
                        for (int x = 0; x < row.width() && !drawn; ++x)
                            drawn = qGray(row.pixel(x, y)) < 128;
                    }
                }
            }
        }
        EXPECT_TRUE(drawn) << "no row of a list on tab " << index << " shows " << text.toStdString();
    }
}

// A help-file conversion's set-up, put back when it goes: the helper program, a program folder of its own (where
// the conversion unpacks first, a scratch place), and the fixtures' compiled help file copied into `folder`.
struct ChmConversionScope
{
    explicit ChmConversionScope(const QString &folder)
    {
        platform::setAppPath(app.path());
        batch::setChmHelperPath(QStringLiteral(ZELVANE_CHM_HELPER));
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(
            QFile::copy(QStringLiteral(ZELVANE_FIXTURES "/chm/guide.chm"), folder + QStringLiteral("/guide.chm")));
    }
    ~ChmConversionScope()
    {
        batch::setChmHelperPath({});
        platform::setAppPath({});
    }
    ChmConversionScope(const ChmConversionScope &) = delete;
    ChmConversionScope &operator=(const ChmConversionScope &) = delete;
    QTemporaryDir app;
};
} // namespace batchfixture
