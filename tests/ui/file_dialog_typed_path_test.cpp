// A name typed into a file dialog that leads onto a mount that never answers: the keys wait, the dialog says what
// it waits for with its seconds, the program runs on and Esc closes the dialog; once the mount answers, what was
// typed goes into the field in order. Typing on a disk that answers is not held at all. Real keys on the dialog
// every caller gets (CommonDialog::askFile). The same for a name pasted or committed by an input method, for a
// hung folder chosen in the dialog's list, look-in box or sidebar, and for a dialog asked to start in one.
#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "filedialogmenu.h"
#include "hangingmount.h"
#include "modaluser.h"
#include "support/testsupport.h"
#include "ui/cBrowseForFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {
// The longest time between two turns of the program's messages while it lives.
class TypedPathStall
{
public:
    TypedPathStall()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

bool fileDialogsLeft()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<QFileDialog *>(w); });
}

// The dialogs put aside end once their folders answer; false when one is still there after long.
bool untilNoFileDialogs()
{
    const QDeadlineTimer deadline(20000);
    while (fileDialogsLeft() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !fileDialogsLeft();
}

// Types text key by key as a user would, letters beyond ASCII as the keys an input method sends.
void typeInto(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

QLineEdit *typedPathEdit(QDialog *d)
{
    return d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QString typedPathWait(QDialog *d)
{
    auto *wait = d->findChild<QLabel *>(QStringLiteral("FileDialogWait"));
    return wait && wait->isVisible() ? wait->text() : QString();
}

class FileDialogTypedPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        testsupport::writeFile(root + "/本地.mdb", "x");
        ASSERT_TRUE(QDir().mkpath(root + "/网络盘"));
    }
    CommonDialog::FileRequest request() const
    {
        CommonDialog::FileRequest r;
        r.title = QStringLiteral("打开书库文件");
        r.folder = root;
        r.nameFilters = QStringList{QStringLiteral("书库文件 (*.mdb)")};
        return r;
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(FileDialogTypedPath, ANameOnAMountThatNeverAnswersWaitsAndEscStillCloses)
{
    testsupport::HangingMount mount;
    if (!mount.mount(root + "/网络盘"))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    QString said, fieldWhileHeld;
    testsupport::User user({[&](QDialog *d) {
        QLineEdit *edit = typedPathEdit(d);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        typeInto(edit, root + "/网络盘/书库.mdb");
        QTest::keyClick(edit, Qt::Key_Return);
        // Seen once its seconds have counted up: the program turns meanwhile.
        testsupport::lookWhen(
            d, [d] { return typedPathWait(d).contains(QStringLiteral("2 秒")); },
            [&, d, edit] {
                said = typedPathWait(d);
                fieldWhileHeld = edit->text();
                QTest::keyClick(edit, Qt::Key_Escape);
            });
    }});
    TypedPathStall stall;
    const QString chosen = CommonDialog::askFile(nullptr, request());
    std::printf("[ stall ] typed path on a hung mount: longest %lld ms, said \"%s\"\n",
                static_cast<long long>(stall.longest()), qPrintable(said));
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(said.contains(root + "/网络盘")) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Esc"))) << said.toStdString();
    // The field holds what was typed up to the hung mount's name, nothing past it.
    EXPECT_FALSE(fieldWhileHeld.contains(QStringLiteral("网络盘"))) << fieldWhileHeld.toStdString();
    EXPECT_TRUE((root + "/网络盘").startsWith(fieldWhileHeld)) << fieldWhileHeld.toStdString();
    // The dialog, whose own worker still waits on the mount, was put aside rather than waited for; it goes once
    // the mount answers.
    EXPECT_TRUE(fileDialogsLeft());
    mount.release();
    EXPECT_TRUE(untilNoFileDialogs());
}

TEST_F(FileDialogTypedPath, WhatWasTypedGoesInInOrderOnceTheMountAnswers)
{
    testsupport::HangingMount mount;
    if (!mount.mount(root + "/网络盘"))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    QString fieldAfter;
    testsupport::User user({[&](QDialog *d) {
        QLineEdit *edit = typedPathEdit(d);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        typeInto(edit, "网络盘/a");
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeInto(edit, "b.mdb");
        testsupport::lookWhen(
            d, [d] { return !typedPathWait(d).isEmpty(); },
            [&, d, edit] {
                // The mount's server goes away: its calls fail, which answers them.
                mount.release();
                testsupport::lookWhen(
                    d, [d] { return typedPathWait(d).isEmpty(); },
                    [&, d, edit] {
                        fieldAfter = edit->text();
                        QTest::keyClick(edit, Qt::Key_Escape);
                    });
            });
    }});
    CommonDialog::askFile(nullptr, request());
    EXPECT_EQ(fieldAfter, QStringLiteral("网络盘/b.mdb"));
    EXPECT_TRUE(untilNoFileDialogs());
}

TEST_F(FileDialogTypedPath, ANameOnADiskThatAnswersIsTakenAsTyped)
{
    testsupport::User user({[&](QDialog *d) {
        QLineEdit *edit = typedPathEdit(d);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        typeInto(edit, QStringLiteral("本地x"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeInto(edit, QStringLiteral(".mdb"));
        QTest::keyClick(edit, Qt::Key_Return);
    }});
    const QString chosen = CommonDialog::askFile(nullptr, request());
    EXPECT_EQ(QDir::cleanPath(chosen), QDir::cleanPath(root + "/本地.mdb"));
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(untilNoFileDialogs());
}

// The row of a name in the folder the dialog lists, in the view it shows; invalid while it is not listed. Found by
// the names shown: asking the dialog's model for a path would look it up on the test's own thread.
QModelIndex typedPathRow(QFileDialog *dialog, const QString &name)
{
    QAbstractItemView *view = testsupport::fileDialogShownView(dialog);
    if (!view || !view->model())
        return QModelIndex();
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex at = view->model()->index(row, 0, view->rootIndex());
        if (at.data(Qt::DisplayRole).toString() == name)
            return view->visualRect(at).isEmpty() ? QModelIndex() : at;
    }
    return QModelIndex();
}

// What a user does to the dialog, with the hung folder <root>/网络盘 listed in it and its mount hung just before.
// (The middle button's paste needs a screen with a selection: real_screen_file_dialog_wait_test.)
enum class TypedPathWay { InputMethod, CtrlV, DoubleClick, EnterOnRow, LookInList, Sidebar };

struct TypedPathWayCase
{
    const char *name;
    TypedPathWay way;
};

void PrintTo(const TypedPathWayCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileDialogHungWay : public FileDialogTypedPath, public ::testing::WithParamInterface<TypedPathWayCase>
{
};

// Each way a path reaches the dialog, onto a folder whose disk stops answering after the dialog has listed it:
// the dialog says it waits, stays in its folder with the field as it was, the program turns and Esc closes it.
TEST_P(FileDialogHungWay, APathOnAHungMountWaitsAndEscStillCloses)
{
    const TypedPathWay way = GetParam().way;
    const QString hung = root + "/网络盘";
    testsupport::HangingMount mount;
    bool mounted = false;
    QString said, field, folderWhileHeld;
    testsupport::User user({[&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        QLineEdit *edit = typedPathEdit(d);
        ASSERT_NE(edit, nullptr);
        // The dialog keeps its sidebar in the toolkit's settings: put back before it closes.
        const QList<QUrl> sidebarBefore = dialog->sidebarUrls();
        if (way == TypedPathWay::Sidebar)
            dialog->setSidebarUrls({QUrl::fromLocalFile(root), QUrl::fromLocalFile(hung)});
        if (way == TypedPathWay::LookInList) {
            // The folder is in the dialog's history: it was shown, and left.
            dialog->setHistory({hung});
        }
        testsupport::lookWhen(
            d, [dialog] { return typedPathRow(dialog, QStringLiteral("网络盘")).isValid(); },
            [&, d, dialog, edit, sidebarBefore] {
                QAbstractItemView *view = testsupport::fileDialogShownView(dialog);
                const QModelIndex row = typedPathRow(dialog, QStringLiteral("网络盘"));
                ASSERT_TRUE(row.isValid());
                if (way == TypedPathWay::EnterOnRow) {
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_Home);
                    for (int i = 0; i < 10 && view->currentIndex().row() < row.row(); ++i)
                        QTest::keyClick(view, Qt::Key_Down);
                    ASSERT_EQ(view->currentIndex(), row);
                }
                // The server goes away once the dialog has shown its folder.
                mounted = mount.mount(hung);
                if (!mounted) {
                    QTest::keyClick(edit, Qt::Key_Escape);
                    return;
                }
                edit->setFocus();
                switch (way) {
                case TypedPathWay::InputMethod: {
                    QInputMethodEvent commit;
                    commit.setCommitString(QStringLiteral("网络盘/书库.mdb"));
                    QCoreApplication::sendEvent(edit, &commit);
                    break;
                }
                case TypedPathWay::CtrlV:
                    QGuiApplication::clipboard()->setText(hung + QStringLiteral("/书库.mdb"));
                    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                    break;
                case TypedPathWay::DoubleClick:
                    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
                    break;
                case TypedPathWay::EnterOnRow:
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_Return);
                    break;
                case TypedPathWay::LookInList: {
                    auto *lookIn = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"));
                    ASSERT_NE(lookIn, nullptr);
                    QTest::mouseClick(lookIn, Qt::LeftButton, {}, lookIn->rect().center());
                    break;
                }
                case TypedPathWay::Sidebar: {
                    auto *sidebar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
                    ASSERT_NE(sidebar, nullptr);
                    const QModelIndex last = sidebar->model()->index(sidebar->model()->rowCount() - 1, 0);
                    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(last).center());
                    break;
                }
                }
                // Seen once its seconds have counted up: the program turns meanwhile.
                testsupport::lookWhen(
                    d, [d] { return typedPathWait(d).contains(QStringLiteral("2 秒")); },
                    [&, d, dialog, edit, sidebarBefore] {
                        said = typedPathWait(d);
                        field = edit->text();
                        folderWhileHeld = dialog->directory().absolutePath();
                        dialog->setSidebarUrls(sidebarBefore);
                        QTest::keyClick(edit, Qt::Key_Escape);
                    });
            });
    }});
    TypedPathStall stall;
    const QString chosen = CommonDialog::askFile(nullptr, request());
    if (!mounted)
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    std::printf("[ stall ] %s on a hung mount: longest %lld ms\n", GetParam().name,
                static_cast<long long>(stall.longest()));
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(said.contains(hung)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("磁盘还没有响应"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Esc"))) << said.toStdString();
    EXPECT_FALSE(field.contains(QStringLiteral("网络盘"))) << field.toStdString();
    EXPECT_EQ(folderWhileHeld, root);
    mount.release();
    EXPECT_TRUE(untilNoFileDialogs());
}

INSTANTIATE_TEST_SUITE_P(Ways, FileDialogHungWay,
                         ::testing::Values(TypedPathWayCase{"input method", TypedPathWay::InputMethod},
                                           TypedPathWayCase{"Ctrl+V", TypedPathWay::CtrlV},
                                           TypedPathWayCase{"double click", TypedPathWay::DoubleClick},
                                           TypedPathWayCase{"Enter on the row", TypedPathWay::EnterOnRow},
                                           TypedPathWayCase{"look-in list", TypedPathWay::LookInList},
                                           TypedPathWayCase{"sidebar", TypedPathWay::Sidebar}),
                         [](const ::testing::TestParamInfo<TypedPathWayCase> &info) {
                             return std::to_string(info.index);
                         });

// Which dialog is asked to start in the hung folder.
enum class TypedPathStart { OpenLibrary, SaveAllFiles, FolderChooser };

class FileDialogHungStart : public FileDialogTypedPath, public ::testing::WithParamInterface<TypedPathStart>
{
};

// A dialog asked to start in a folder whose disk does not answer opens elsewhere at once, says what it waits for
// and can be closed; once the disk answers, it goes there.
TEST_P(FileDialogHungStart, OpensAtOnceAndGoesThereOnceTheDiskAnswers)
{
    const QString hung = root + "/网络盘";
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    QString said, folderWhileHeld, folderAfter;
    testsupport::User user({[&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        testsupport::lookWhen(
            d, [d] { return typedPathWait(d).contains(QStringLiteral("2 秒")); },
            [&, d, dialog] {
                said = typedPathWait(d);
                folderWhileHeld = dialog->directory().absolutePath();
                mount.release();
                testsupport::lookWhen(
                    d, [d] { return typedPathWait(d).isEmpty(); },
                    [&, dialog] {
                        folderAfter = dialog->directory().absolutePath();
                        QTest::keyClick(dialog, Qt::Key_Escape);
                    });
            });
    }});
    TypedPathStall stall;
    QString chosen;
    switch (GetParam()) {
    case TypedPathStart::OpenLibrary:
        chosen = clsFilePath().getAfile(nullptr, QStringLiteral("打开书库文件"), true, hung + QLatin1Char('/'),
                                        QStringLiteral("书库文件(mdb)|*.mdb"));
        break;
    case TypedPathStart::SaveAllFiles:
        chosen = clsFilePath().getAfile(nullptr, QStringLiteral("另存为"), false, hung + QStringLiteral("/书库.mdb"),
                                        QStringLiteral("书库文件(mdb)|*.mdb|所有文件|*.*"), true);
        break;
    case TypedPathStart::FolderChooser: {
        cBrowseForFolder browse;
        browse.setInitialDir(hung);
        browse.setTitle(QStringLiteral("选择目录"));
        chosen = browse.BrowseForFolder();
        break;
    }
    }
    std::printf("[ stall ] a dialog starting on a hung mount: longest %lld ms\n",
                static_cast<long long>(stall.longest()));
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(said.contains(hung)) << said.toStdString();
    EXPECT_NE(folderWhileHeld, hung);
    EXPECT_EQ(folderAfter, hung);
    EXPECT_TRUE(untilNoFileDialogs());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FileDialogHungStart,
                         ::testing::Values(TypedPathStart::OpenLibrary, TypedPathStart::SaveAllFiles,
                                           TypedPathStart::FolderChooser));
} // namespace
