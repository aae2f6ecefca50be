// A name typed into a file dialog that leads onto a mount that never answers: the keys wait, the dialog says what
// it waits for with its seconds, the program runs on and Esc closes the dialog; once the mount answers, what was
// typed goes into the field in order. Typing on a disk that answers is not held at all. Real keys on the dialog
// every caller gets (CommonDialog::askFile).
#include "common/gui/CommonDialog.h"
#include "hangingmount.h"
#include "modaluser.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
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
} // namespace
