// A name put into a sentence is kept apart from it: no direction control or right-to-left letter in a file's name
// reorders the program's own words, as a name holding U+202E (right-to-left override) did in the delete question
// ("…？吗件文个 81 等<txt.live").
#include "common/MessageBox.h"
#include "common/NameList.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
const QChar kIsoFsi(0x2068), kIsoPdi(0x2069), kIsoRlo(0x202E), kIsoPdf(0x202C), kIsoRli(0x2067);

// Where each character of text is drawn in a layout of it one line wide at most `width` pixels: the x of its
// glyph, and the line it is on; -1 for a character drawn as no glyph.
struct IsoDrawn
{
    QList<qreal> x;
    QList<int> line;
};

IsoDrawn isoDrawnPlaces(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    IsoDrawn drawn;
    for (int i = 0; i < text.size(); ++i) {
        qreal x = -1;
        for (const QGlyphRun &run : layout.glyphRuns(i, 1))
            if (!run.positions().isEmpty())
                x = run.positions().first().x();
        drawn.x << x;
        drawn.line << layout.lineForTextPosition(i).lineNumber();
    }
    return drawn;
}

// The program's words after the list ("等 18 个文件吗？") are drawn left to right: each character of them that
// shares a line with the next is left of it. Answers the pairs drawn the wrong way round.
QStringList isoWordsOutOfOrder(const QString &text, const QFont &font, qreal width)
{
    const QString words = QStringLiteral("等 18 个文件吗");
    const qsizetype at = text.lastIndexOf(words);
    if (at < 0)
        return {QStringLiteral("the words are not in the text")};
    const IsoDrawn drawn = isoDrawnPlaces(text, font, width);
    QStringList wrong;
    for (qsizetype i = at; i + 1 < at + words.size(); ++i) {
        if (text.at(i).isSpace() || text.at(i + 1).isSpace())
            continue;
        if (drawn.line[i] == drawn.line[i + 1] && !(drawn.x[i] < drawn.x[i + 1]))
            wrong << QString(text.at(i)) + QString(text.at(i + 1));
    }
    return wrong;
}

// Runs `act` on the message box once it is shown.
void isoWhenBoxShown(std::function<void(QMessageBox *)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
            act(box);
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(0, *poll);
    };
    QTimer::singleShot(0, *poll);
}
} // namespace

TEST(IsolatedNames, ANameIsKeptApartWhateverDirectionControlsItHolds)
{
    const QString fsi(kIsoFsi), pdi(kIsoPdi), rlo(kIsoRlo), pdf(kIsoPdf), rli(kIsoRli);
    struct Case
    {
        const char *what;
        QString name;
        QString isolated;
    };
    const Case cases[] = {
        {"a name of left-to-right letters, digits and signs moves nothing", QStringLiteral("书 (2).txt"),
         QStringLiteral("书 (2).txt")},
        {"an empty name", QString(), QString()},
        {"a right-to-left name", QStringLiteral("שלום.txt"), fsi + QStringLiteral("שלום.txt") + pdi},
        {"Arabic digits", QStringLiteral("a\u0661\u0662"), fsi + QStringLiteral("a\u0661\u0662") + pdi},
        {"an override left open is closed inside", QStringLiteral("evil") + rlo + QStringLiteral("txt.exe"),
         fsi + QStringLiteral("evil") + rlo + QStringLiteral("txt.exe") + pdf + pdi},
        {"an override closed by the name stays as it is", rlo + QStringLiteral("ab") + pdf,
         fsi + rlo + QStringLiteral("ab") + pdf + pdi},
        {"an isolate left open is closed inside", rli + QStringLiteral("ab"),
         fsi + rli + QStringLiteral("ab") + pdi + pdi},
        {"a close of an isolate the name never opened is left out",
         QStringLiteral("a") + pdi + rlo + QStringLiteral("b"),
         fsi + QStringLiteral("a") + rlo + QStringLiteral("b") + pdf + pdi},
        {"a stray close of an override is left out", pdf + QStringLiteral("a"), fsi + QStringLiteral("a") + pdi},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameList::isolated(c.name), c.isolated);
    }
}

TEST(IsolatedNames, EveryNameASentenceQuotesIsIsolatedAndItsWordsKeptAsTheyAre)
{
    const QString fsi(kIsoFsi), pdi(kIsoPdi), rlo(kIsoRlo), pdf(kIsoPdf);
    struct Case
    {
        const char *what;
        QString sentence;
        QString shown;
    };
    const Case cases[] = {
        {"no name", QStringLiteral("共 3 个文件装入成功."), QStringLiteral("共 3 个文件装入成功.")},
        {"a plain name", QStringLiteral("不能打开<a.mdb>: 磁盘读写错误"),
         QStringLiteral("不能打开<a.mdb>: 磁盘读写错误")},
        {"one name that may reorder", QStringLiteral("不能打开<שלום.mdb>: 磁盘读写错误"),
         QStringLiteral("不能打开<") + fsi + QStringLiteral("שלום.mdb") + pdi + QStringLiteral(">: 磁盘读写错误")},
        {"two names", QStringLiteral("从<א>复制到<甲") + rlo + QStringLiteral(">"),
         QStringLiteral("从<") + fsi + QStringLiteral("א") + pdi + QStringLiteral(">复制到<") + fsi +
             QStringLiteral("甲") + rlo + pdf + pdi + QStringLiteral(">")},
        {"a name holding \">\" stays whole", QStringLiteral("删除<a>b") + rlo + QStringLiteral("c>吗？"),
         QStringLiteral("删除<") + fsi + QStringLiteral("a>b") + rlo + QStringLiteral("c") + pdf + pdi +
             QStringLiteral(">吗？")},
        {"a \"<\" that quotes nothing", QStringLiteral("1 < 2"), QStringLiteral("1 < 2")},
        {"an override outside brackets ends with its words",
         QStringLiteral("文件 ") + rlo + QStringLiteral("ab 不存在"),
         QStringLiteral("文件 ") + rlo + QStringLiteral("ab 不存在") + pdf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameList::isolateNames(c.sentence), c.shown);
    }
}

// The delete question for 18 files, the first named "live.txt" with a right-to-left override in front of its
// extension, shown in the real box: its count and its words after the list are drawn in their order, as with a
// plain name; the same sentence drawn without the isolates is turned around (what the test would catch).
TEST(IsolatedNames, TheDeleteQuestionWithAnOverridingNameSaysItsCountInOrder)
{
    QStringList names{QStringLiteral("evil") + kIsoRlo + QStringLiteral("txt.live")};
    for (int i = 2; i <= 18; ++i)
        names << QStringLiteral("一份相当长的读书笔记与摘抄，第%1卷，另附目录与索引.txt").arg(i);
    const QString question = NameList::deleteFilesQuestion(names);
    ASSERT_TRUE(question.endsWith(QStringLiteral("等 18 个文件吗？"))) << question.toStdString();

    QWidget owner;
    owner.show();
    QString shown, copied;
    QFont font;
    qreal width = 0;
    isoWhenBoxShown([&](QMessageBox *box) {
        auto *label = box->findChild<QLabel *>(QStringLiteral("MessageBoxTextLabel"));
        ASSERT_NE(label, nullptr);
        shown = label->text();
        font = label->font();
        width = label->contentsRect().width();
        testsupport::saveScreenshot(box, QStringLiteral("delete_question_overriding_name"));
        QApplication::clipboard()->clear();
        QTest::keyClick(box->button(QMessageBox::Yes), Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageBox::show(&owner, question, MessageBox::vbYesNo | MessageBox::vbQuestion, QStringLiteral("提示")),
              MessageBox::vbNo);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_GT(width, 0);
    EXPECT_EQ(shown.count(kIsoFsi), shown.count(kIsoPdi));
    EXPECT_TRUE(shown.contains(kIsoFsi + names.first() + kIsoPdf + kIsoPdi)) << "the name is not kept apart";
    EXPECT_EQ(isoWordsOutOfOrder(shown, font, width), QStringList()) << shown.toStdString();
    // Drawn whole on one line too: "18", not "81".
    EXPECT_EQ(isoWordsOutOfOrder(shown, font, 100000), QStringList());
    // The fault this guards against: the sentence without the isolates draws its words backwards.
    const QString bare = QString(question).remove(kIsoFsi).remove(kIsoPdi).remove(kIsoPdf);
    EXPECT_FALSE(isoWordsOutOfOrder(bare, font, 100000).isEmpty());
    // Copied, the isolates are left out: they are no part of what was said.
    EXPECT_EQ(copied, QString(question).remove(kIsoFsi).remove(kIsoPdi));
}
