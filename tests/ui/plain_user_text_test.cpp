// Titles, names and paths reach labels, message boxes, prompts, status panels and tooltips as the user typed
// them: a name that looks like markup is never rendered as markup.
#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "common/gui/UserText.h"
#include "modaluser.h"
#include "platform/db/Recordset.h"
#include "store/ctreebook.h"
#include "testsupport.h"
#include "ui/ListWidgetSink.h"
#include "ui/ModPublic_passwords.h"
#include "ui/SettingsSections.h"

#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {
using testsupport::User;

// The names a user may well give a category or a book, and that Qt would take for markup.
const QStringList kNames = {QStringLiteral("sub"),
                            QStringLiteral("b"),
                            QStringLiteral("<sub>"),
                            QStringLiteral("<b>x</b>"),
                            QStringLiteral("<img src=/etc/passwd>"),
                            QStringLiteral("&amp;"),
                            QStringLiteral("a &lt; b"),
                            QStringLiteral("<p>第一章")};

// What a text shows on the screen when Qt guesses its format, the way labels and tooltips do.
QString shownAuto(const QString &text)
{
    // Qt::mightBeRichText is the test a label or tooltip in automatic format applies, so a name
    // that passes it is shown verbatim. For example "sub" stays "sub", while "<b>x</b>" is taken
    // for markup.
    if (!Qt::mightBeRichText(text))
        return text;
    // Rendering through a QTextDocument gives the characters the screen actually displays: "&amp;"
    // becomes "&", "<sub>" vanishes and "<b>x</b>" shows as "x".
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

QString shown(const QLabel *label)
{
    // Each label is read the way its own format makes Qt render it. Any format other than plain or
    // automatic is read as HTML.
    switch (label->textFormat()) {
    case Qt::PlainText:
        return label->text();
    case Qt::AutoText:
        return shownAuto(label->text());
    default: {
        QTextDocument doc;
        doc.setHtml(label->text());
        return doc.toPlainText();
    }
    }
}

// The texts the open dialog shows in its labels, joined.
QString labelsOf(QDialog *d)
{
    // findChildren finds labels at any depth in the dialog. Empty labels are skipped so that the
    // joined text holds only what is shown.
    QStringList texts;
    for (const QLabel *l : d->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            texts << shown(l);
    return texts.join(QLatin1Char('|'));
}
} // namespace

TEST(PlainUserText, ThePasswordPromptShowsTheCategoryNameAsTyped)
{
    QTemporaryDir dir;
    ctreebook book;
    // The book lives in the temporary directory, which is removed with dir at the end of the test.
    const QString path = dir.filePath(QStringLiteral("书库1.mdb"));
    ASSERT_TRUE(book.createBookMDB(path));
    ASSERT_TRUE(book.openDB(path, QStringLiteral("tree"), QStringLiteral("nr")));
    qint32 cid = 1;
    // Stores a password for category 1, the id checkPassword is asked about below, so that there
    // is a password to prompt for.
    ASSERT_TRUE(book.putPasswd(QStringLiteral("pw"), cid));
    for (const QString &name : kNames) {
        const QString prompt = QStringLiteral("请输入类型<") + name + QStringLiteral(">口令: ");
        QString seen;
        // The handler records the labels of the prompt dialog and rejects it. A cancelled prompt
        // is why checkPassword is expected to return false.
        User user({[&](QDialog *d) {
            seen = labelsOf(d);
            d->reject();
        }});
        EXPECT_FALSE(ModPublic::checkPassword(book, 1, prompt));
        EXPECT_TRUE(user.done());
        // For the name "<b>x</b>" the prompt is "请输入类型<<b>x</b>>口令: ". Read as markup it would
        // show "请输入类型<x>口令: ", and contains() would fail, naming the case in the message.
        EXPECT_TRUE(seen.contains(prompt)) << name.toStdString() << " shows " << seen.toStdString();
    }
}

TEST(PlainUserText, TheChangePasswordTitleShowsTheNameAsTyped)
{
    QTemporaryDir dir;
    ctreebook book;
    const QString path = dir.filePath(QStringLiteral("书库1.mdb"));
    ASSERT_TRUE(book.createBookMDB(path));
    ASSERT_TRUE(book.openDB(path, QStringLiteral("tree"), QStringLiteral("nr")));
    // A single title is enough here. If it were read as markup, "<b>" would vanish from what the
    // dialog shows.
    const QString title = QStringLiteral("请输入类型<b>口令: ");
    QString seen;
    User user({[&](QDialog *d) {
        seen = labelsOf(d);
        d->reject();
    }});
    EXPECT_FALSE(ModPublic::changePassword(book, 1, title));
    EXPECT_TRUE(seen.contains(title)) << seen.toStdString();
}

TEST(PlainUserText, MessageAndInputBoxesShowTheirTextAsTyped)
{
    for (const QString &name : kNames) {
        const QString text = QStringLiteral("确实要删除<") + name + QStringLiteral(">吗？");
        {
            QString seen;
            User user({[&](QDialog *d) {
                seen = labelsOf(d);
                d->reject();
            }});
            MessageBox::show(nullptr, text, MessageBox::vbYesNo | MessageBox::vbQuestion, QStringLiteral("提示"));
            EXPECT_TRUE(user.done());
            EXPECT_TRUE(seen.contains(text)) << seen.toStdString();
        }

        QString asked;
        User typist({[&](QDialog *d) {
            asked = labelsOf(d);
            d->reject();
        }});
        // The name is passed as the preset answer. Only the prompt's labels are checked.
        InputBox::ask(nullptr, text, QStringLiteral("更名"), name);
        EXPECT_TRUE(typist.done());
        EXPECT_TRUE(asked.contains(text)) << asked.toStdString();
    }
}

TEST(PlainUserText, StatusPanelsAndListTooltipsShowTitlesAsTyped)
{
    QStatusBar bar;
    const QList<QLabel *> panels = ModPublic::addStatusPanels(&bar, {1, 0});
    QListWidget list;
    ListWidgetSink sink(&list, nullptr, nullptr);
    int key = 2;
    for (const QString &name : kNames) {
        panels.at(0)->setText(name);
        // The panel, read through its own text format, must show the name unchanged.
        EXPECT_EQ(shown(panels.at(0)), name);
        viewsinks::ListRow row;
        // Keys start at 2 and grow by one ("2id", "3id", …), so no two rows share a key. A refused
        // row stops the test.
        row.key = QString::number(key++) + QStringLiteral("id");
        row.text = name;
        row.toolTip = name;
        ASSERT_TRUE(sink.addRow(row));
        // The tooltip is read the way Qt guesses its format. trimmed() drops whitespace that the
        // document conversion may add around the text.
        EXPECT_EQ(shownAuto(list.item(list.count() - 1)->toolTip()).trimmed(), name);
        // A two-line text passed through UserText::toolTip must keep both lines and the newline
        // between them, exactly as typed.
        EXPECT_EQ(shownAuto(UserText::toolTip(name + QStringLiteral("\n第二行"))).trimmed(),
                  name + QStringLiteral("\n第二行"));
    }
}
