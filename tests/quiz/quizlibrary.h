#pragma once
// A question-bank library for the window tests, in a program folder of its own: chapters of question
// documents made with our own engine (or texts, which read one paragraph per line).
#include "questionfixture.h"

#include "common/Settings.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "store/libformat.h"
#include "ui/ModPublicMain.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <ostream>

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace quizlibrary {
class QuizTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        Settings::program().load(dir.path() + QStringLiteral("/ZelvaneBrowser.ini"));
        path = dir.path() + QStringLiteral("/题库.mdb");
        ASSERT_TRUE(book.createBookMDB(path));
        ASSERT_TRUE(book.openDB(path));
        ASSERT_TRUE(
            book.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary));
    }
    void TearDown() override
    {
        book.closeDB();
        platform::setAppPath(QString());
    }

    qint32 chapter(const QString &title, qint32 parent = 1) { return book.insertPathBT(title, parent, 0); }
    // Gives each category a password and opens the library again, so that none of them counts as given.
    void lock(std::initializer_list<qint32> categories, const QString &password = QStringLiteral("芝麻开门"))
    {
        for (qint32 category : categories) {
            qint32 id = category;
            ASSERT_TRUE(book.putPasswd(password, id));
        }
        book.closeDB();
        ASSERT_TRUE(book.openDB(path));
    }
    // A question item of a .docx made from paragraphs (see questionfixture::make).
    qint32 docxQuestion(qint32 chapterId, const QString &title, const QStringList &paragraphs)
    {
        QString err;
        QByteArray bytes = questionfixture::make(paragraphs).toBytes(&err);
        EXPECT_FALSE(bytes.isEmpty()) << err.toStdString();
        return book.insertOrUpdateBin(chapterId, title, bytes, qint32(bytes.size()), QStringLiteral("docx"), 32);
    }
    qint32 rawQuestion(qint32 chapterId, const QString &title, QByteArray bytes, const QString &gs)
    {
        return book.insertOrUpdateBin(chapterId, title, bytes, qint32(bytes.size()), gs, 32);
    }
    // A text question: its title line, then "答案：" and the answer.
    qint32 textQuestion(qint32 chapterId, const QString &title, const QString &answer)
    {
        return book.insertText(chapterId, title, title + QStringLiteral("\r\n答案：") + answer, 0);
    }

    QTemporaryDir dir;
    QString path;
    ctreebook book;
};
} // namespace quizlibrary
