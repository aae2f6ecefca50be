// 替换 over a category against a power cut: a text is told "处理 <title> 成功!" only once what it stored has
// committed, so every state the disk could be left in after that line holds the text as replaced.
#include "libfixture.h"
#include "powercut.h"

#include "platform/iofault.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace libfixture;

TEST(ReplacePowerCut, ATextToldDoneKeepsItsReplacementThroughEveryCut)
{
    QTemporaryDir work;
    ctreebook b;
    openNewLibrary(b, work, QStringLiteral("r.mdb"));
    // 2 书 { 3 一, 4 二 (no match), 5 三, 6 四 }
    addCategory(b, 2, 1, QStringLiteral("书"));
    const QMap<qint32, QString> titles{
        {3, QStringLiteral("一")}, {4, QStringLiteral("二")}, {5, QStringLiteral("三")}, {6, QStringLiteral("四")}};
    for (auto it = titles.begin(); it != titles.end(); ++it)
        addItem(b, it.key(), 2, it.value(), QStringLiteral("txt"),
                it.key() == 4 ? QByteArray("no match here") : textOf(800 * it.key(), "an apple a day "));
    QMap<QString, QByteArray> replaced;
    for (auto it = titles.begin(); it != titles.end(); ++it)
        replaced[it.value()] = contentOf(b, it.key()).replace("apple", "pear");

    testsupport::PowerCutRecorder recorder(work.path());
    QStringList told;
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &line, bool &) {
        if (line.startsWith(QStringLiteral("处理 ")) && line.endsWith(QStringLiteral(" 成功!"))) {
            const QString title = line.mid(3).chopped(4);
            told << title;
            recorder.mark(title);
        }
    });
    ASSERT_TRUE(b.replaceStrLX(2, QStringLiteral("apple\\#/pear")));
    recorder.stop();
    told.sort();
    EXPECT_EQ(told,
              (QStringList{QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("二"), QStringLiteral("四")}));
    b.closeDB();

    int checked = 0;
    for (const testsupport::CutState &s : recorder.cutStates()) {
        if (s.marks.isEmpty())
            continue;
        SCOPED_TRACE(s.describe().toStdString());
        QTemporaryDir cut;
        s.writeTo(cut.path());
        ctreebook after;
        ASSERT_TRUE(after.openDBReadOnly(cut.filePath(QStringLiteral("r.mdb"))));
        for (const QString &title : s.marks) {
            const qint32 id = titles.key(title);
            EXPECT_EQ(contentOf(after, id), replaced[title]) << title.toStdString();
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A batch whose commit fails: the texts that stored something in it are told failed with the reason, never
// done; a text that needed no change is done all the same.
TEST(ReplacePowerCut, TextsOfABatchThatFailedToCommitAreToldFailed)
{
    QTemporaryDir work;
    ctreebook b;
    openNewLibrary(b, work, QStringLiteral("f.mdb"));
    addCategory(b, 2, 1, QStringLiteral("书"));
    addItem(b, 3, 2, QStringLiteral("甲"), QStringLiteral("txt"), textOf(3000, "an apple a day "));
    addItem(b, 4, 2, QStringLiteral("乙"), QStringLiteral("txt"), QByteArray("no match here"));
    addItem(b, 5, 2, QStringLiteral("丙"), QStringLiteral("txt"), textOf(3000, "apple pie "));
    const QByteArray before = contentOf(b, 3);
    QStringList lines;
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &line, bool &) {
        if (line.startsWith(QStringLiteral("处理 ")))
            lines << line;
    });
    {
        platform::IoFaultScope scope({platform::IoFault::Write, 1, ENOSPC, true, work.path()});
        EXPECT_FALSE(b.replaceStrLX(2, QStringLiteral("apple\\#/pear")));
        ASSERT_TRUE(platform::IoFault::fired());
    }
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("处理 乙 成功!"))) << lines.join(u'|').toStdString();
    for (const QString &title : {QStringLiteral("甲"), QStringLiteral("丙")}) {
        EXPECT_FALSE(lines.contains(QStringLiteral("处理 ") + title + QStringLiteral(" 成功!")));
        const QString failed = QStringLiteral("处理 ") + title + QStringLiteral(" 失败: ");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
            return l.startsWith(failed) && l.size() > failed.size();
        })) << lines.join(u'|').toStdString();
    }
    EXPECT_EQ(contentOf(b, 3), before);
}
