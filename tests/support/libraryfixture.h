#pragma once
// The test library both programs' window tests open: categories with Chinese titles two levels deep, a
// protected category, texts and pictures, made in a temporary folder; and the scripted answers to the
// password prompts.
#include "store/ctreebook.h"
#include "store/libverify.h"

#include "modaluser.h"

#include <QBuffer>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace libraryfixture {
// Record ids of the test library.
struct Library
{
    QString path;
    qint32 literature = 0; // 文学
    qint32 novels = 0;     // 文学/小说
    qint32 novel = 0;      // 文学/小说/红楼梦 (text)
    qint32 poems = 0;      // 文学/诗词
    qint32 poem = 0;       // 文学/诗词/静夜思 (text)
    qint32 secret = 0;     // 保密资料, protected
    qint32 diary = 0;      // 保密资料/日记 (text)
    qint32 pictures = 0;   // 图片
    qint32 picture = 0;    // 图片/西湖 (png)
    qint32 picture2 = 0;   // 图片/长城 (png)
    qint32 readme = 0;     // 说明 (text, under the root)
};

inline const QString kSecretPassword = QStringLiteral("芝麻开门");
inline const QString kLibraryPassword = QStringLiteral("书库口令");
inline const QString kNovelText = QStringLiteral("第一回 甄士隐梦幻识通灵 贾雨村风尘怀闺秀\r\n此开卷第一回也。");

inline QByteArray pngBytes(const QColor &colour = QColor(30, 120, 200))
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(8, 8, 20, 20, Qt::yellow);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A library of Chinese titles: categories two levels deep, a protected category, texts and a picture.
inline Library makeLibrary(const QString &path, bool libraryPassword = false)
{
    Library lib;
    lib.path = path;
    ctreebook b;
    EXPECT_TRUE(b.createBookMDB(path));
    EXPECT_TRUE(b.openDB(path));
    lib.literature = b.insertPathBT(QStringLiteral("文学"), 1, 0);
    lib.novels = b.insertPathBT(QStringLiteral("小说"), lib.literature, 0);
    lib.novel = b.insertText(lib.novels, QStringLiteral("红楼梦"), kNovelText, 0);
    lib.poems = b.insertPathBT(QStringLiteral("诗词"), lib.literature, 0);
    lib.poem = b.insertText(lib.poems, QStringLiteral("静夜思"), QStringLiteral("床前明月光，疑是地上霜。"), 0);
    lib.secret = b.insertPathBT(QStringLiteral("保密资料"), 1, 0);
    lib.diary = b.insertText(lib.secret, QStringLiteral("日记"), QStringLiteral("今天天气很好。"), 0);
    lib.pictures = b.insertPathBT(QStringLiteral("图片"), 1, 0);
    QByteArray png = pngBytes();
    lib.picture = b.insertOrUpdateBin(lib.pictures, QStringLiteral("西湖"), png, static_cast<qint32>(png.size()),
                                      QStringLiteral("png"), 32);
    QByteArray png2 = pngBytes(QColor(200, 60, 30));
    lib.picture2 = b.insertOrUpdateBin(lib.pictures, QStringLiteral("长城"), png2, static_cast<qint32>(png2.size()),
                                       QStringLiteral("png"), 32);
    lib.readme = b.insertText(1, QStringLiteral("说明"), QStringLiteral("这是一个测试书库。"), 0);
    qint32 id = lib.secret;
    EXPECT_TRUE(b.putPasswd(kSecretPassword, id));
    if (libraryPassword) {
        qint32 root = 1;
        EXPECT_TRUE(b.putPasswd(kLibraryPassword, root));
    }
    b.closeDB();
    return lib;
}

// Another program writes a row into the library, so that the next click reads the file afresh instead of what
// this process read before.
inline void writeElsewhere(const QString &path)
{
    ctreebook other;
    EXPECT_TRUE(other.openDB(path));
    EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
    other.closeDB();
}

// Breaks the stored content of an item the way a bad disk would: its check sum no longer matches.
inline void damageContent(const QString &path, qint32 id)
{
    ctreebook b;
    ASSERT_TRUE(b.openDB(path));
    b.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {id});
    b.closeDB();
}

// Bytes that do not compress, so that every item costs its pages in a library.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

// The engine's check and the project's verify of the library file, read by an object of its own.
inline void expectSound(const QString &path)
{
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    EXPECT_EQ(b.myDB().OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
              QStringLiteral("ok"));
    const libverify::report r = libverify::check(b);
    EXPECT_EQ(r.problems(), 0) << r.lines.join(QLatin1Char('\n')).toStdString();
}

using testsupport::Step;
using testsupport::User;

// Types the password into the prompt and confirms it.
inline Step typePassword(const QString &text, std::function<void(QDialog *)> before = {})
{
    return [text, before](QDialog *d) {
        if (before)
            before(d);
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    };
}

inline Step cancelPrompt()
{
    return [](QDialog *d) { d->reject(); };
}

// Answers a category's password prompt as a user would: 取消 clicked, or a wrong password typed and Return; the
// prompt's words are kept in *prompt.
inline Step refusePrompt(bool cancel, QString *prompt)
{
    return [cancel, prompt](QDialog *d) {
        if (auto *label = d->findChild<QLabel *>(QStringLiteral("Label2")))
            *prompt = label->text();
        if (cancel) {
            auto *button = d->findChild<QPushButton *>(QStringLiteral("Command2"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, QStringLiteral("wrong-password"));
        QTest::keyClick(box, Qt::Key_Return);
    };
}

} // namespace libraryfixture
