// A file dialog waiting on a folder whose disk stopped answering, on a real X server with a window manager (run by
// support/realscreen.sh under Xvfb and openbox; skipped elsewhere): a double click on the folder and a paste with
// the middle button of a name in it leave the dialog where it was, saying whole what it waits for, and Esc closes
// it. The screen is kept for a look.
#include "common/gui/CommonDialog.h"
#include "filedialogmenu.h"
#include "hangingmount.h"
#include "modaluser.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
QString realScreenWaitSaid(QDialog *d)
{
    auto *wait = d->findChild<QLabel *>(QStringLiteral("FileDialogWait"));
    return wait && wait->isVisible() ? wait->text() : QString();
}

class RealScreenFileDialogWait : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        testsupport::writeFile(root + "/本地.mdb", "x");
        ASSERT_TRUE(QDir().mkpath(root + "/网络盘"));
    }
    QTemporaryDir dir;
    QString root;
};

// The parameter: the middle button pastes a name on the hung disk (else: a double click on the hung folder).
TEST_P(RealScreenFileDialogWait, TheDialogSaysWholeWhatItWaitsForAndEscCloses)
{
    const bool paste = GetParam();
    const QString hung = root + "/网络盘";
    testsupport::HangingMount mount;
    bool mounted = false;
    QString said, field, folder;
    bool whole = false;
    testsupport::User user({[&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Found by the name shown: asking the dialog's model for a path would look it up on this thread.
        const auto row = [dialog] {
            QAbstractItemView *view = testsupport::fileDialogShownView(dialog);
            if (!view || !view->model())
                return QModelIndex();
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
                const QModelIndex at = view->model()->index(r, 0, view->rootIndex());
                if (at.data(Qt::DisplayRole).toString() == QStringLiteral("网络盘"))
                    return at;
            }
            return QModelIndex();
        };
        testsupport::lookWhen(
            d,
            [dialog, row] {
                QAbstractItemView *view = testsupport::fileDialogShownView(dialog);
                return view && row().isValid() && !view->visualRect(row()).isEmpty() &&
                       QTest::qWaitForWindowExposed(dialog, 0);
            },
            [&, d, dialog, edit, row] {
                mounted = mount.mount(hung);
                if (!mounted) {
                    QTest::keyClick(edit, Qt::Key_Escape);
                    return;
                }
                QAbstractItemView *view = testsupport::fileDialogShownView(dialog);
                if (paste) {
                    QGuiApplication::clipboard()->setText(hung + QStringLiteral("/书库.mdb"), QClipboard::Selection);
                    QTest::mouseClick(edit, Qt::MiddleButton, {}, edit->rect().center());
                } else {
                    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row()).center());
                }
                testsupport::lookWhen(
                    d, [d] { return realScreenWaitSaid(d).contains(QStringLiteral("2 秒")); },
                    [&, d, dialog, edit] {
                        said = realScreenWaitSaid(d);
                        field = edit->text();
                        folder = dialog->directory().absolutePath();
                        auto *wait = d->findChild<QLabel *>(QStringLiteral("FileDialogWait"));
                        // Every line of the words fits the label: nothing is cut off.
                        whole = wait && wait->height() >= wait->heightForWidth(wait->width()) &&
                                wait->geometry().bottom() < d->height();
                        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                        const QString shots = QStringLiteral(ZELVANE_SHOTS);
                        QDir().mkpath(shots);
                        screen.save(shots + (paste ? QStringLiteral("/file_dialog_wait_middle_button.png")
                                                   : QStringLiteral("/file_dialog_wait_double_click.png")));
                        QTest::keyClick(edit, Qt::Key_Escape);
                    });
            });
    }});
    CommonDialog::FileRequest request;
    request.title = QStringLiteral("打开书库文件");
    request.folder = root;
    request.nameFilters = QStringList{QStringLiteral("书库文件 (*.mdb)")};
    const QString chosen = CommonDialog::askFile(nullptr, request);
    if (!mounted)
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(said.contains(hung)) << said.toStdString();
    EXPECT_TRUE(whole) << said.toStdString();
    EXPECT_FALSE(field.contains(QStringLiteral("网络盘"))) << field.toStdString();
    EXPECT_EQ(folder, root);
    mount.release();
    const QDeadlineTimer deadline(20000);
    const auto left = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<QFileDialog *>(w); });
    };
    while (left() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(left());
}

INSTANTIATE_TEST_SUITE_P(Ways, RealScreenFileDialogWait, ::testing::Bool());
} // namespace
