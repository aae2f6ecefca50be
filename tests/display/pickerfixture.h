#pragma once
// A library with a chain of categories, an item, and a password-protected category with a sub-category, made
// by the store in a temporary folder; and the user's hand on the item picker and the password prompt.
#include "display/Form书库列表.h"
#include "modaluser.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "ui/Formps.h"
#include "ui/LibraryTreeSink.h"
#include "ui/mListviewDefs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

class PickerLibrary : public ::testing::Test
{
protected:
    static constexpr const char *kPassword = "pw";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        lib = dir.filePath(QStringLiteral("lib.mdb"));
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(lib));
        }
        ASSERT_TRUE(book.openDB(lib));
        literature = book.insertPathBT(QStringLiteral("文学"), 1, 0);
        novels = book.insertPathBT(QStringLiteral("小说"), literature, 0);
        novel = book.insertText(novels, QStringLiteral("长篇"), QStringLiteral("一个很长的故事。"), 0);
        poem = book.insertText(literature, QStringLiteral("诗"), QStringLiteral("床前明月光"), 0);
        secret = book.insertPathBT(QStringLiteral("私密"), 1, 0);
        diary = book.insertPathBT(QStringLiteral("日记"), secret, 0);
        entry = book.insertText(diary, QStringLiteral("一天"), QString(2000, QLatin1Char('x')), 0);
        ASSERT_TRUE(literature > 0 && novels > 0 && novel > 0 && poem > 0 && secret > 0 && diary > 0 && entry > 0);
        qint32 sid = secret;
        ASSERT_TRUE(book.putPasswd(QString::fromLatin1(kPassword), sid));
        // A fresh opening: no category password given yet.
        book.closeDB();
        ASSERT_TRUE(book.openDB(lib));
    }

    void TearDown() override
    {
        book.closeDB();
        platform::setAppPath(QString());
    }

    static Form书库列表 &picker() { return Form书库列表::instance(); }

    // Clicks a tree node or a list row of the picker as the mouse does.
    static void clickNode(int32_t id)
    {
        QTreeWidget *tree = picker().tvw1();
        QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id));
        ASSERT_TRUE(node) << id;
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    }
    static void clickRow(int32_t id)
    {
        QTreeWidget *list = picker().ListView1();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = list->topLevelItem(i);
            if (row->data(0, mListviewDefs::KeyRole).toString() == ctreebook::recordKey(id)) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
                return;
            }
        }
        FAIL() << "no row " << id;
    }
    // The password prompt: typed and confirmed, or cancelled for an empty text.
    static testsupport::Step password(const QString &typed)
    {
        return [typed](QDialog *d) {
            auto *prompt = qobject_cast<Formps *>(d);
            ASSERT_TRUE(prompt);
            if (typed.isEmpty()) {
                prompt->Command2->click();
                return;
            }
            prompt->Text1->setText(typed);
            prompt->Command1->click();
        };
    }

    QTemporaryDir dir;
    QString lib;
    ctreebook book;
    qint32 literature = 0, novels = 0, novel = 0, poem = 0, secret = 0, diary = 0, entry = 0;
};
