// The places a file dialog goes to on its own: the sidebar's folders the toolkit kept in its settings file (and the
// folder it showed last), and the folder its back, forward or 上一级 goes to. One on a mount that never answers
// leaves the window turning: the dialog opens at once with that folder in its sidebar, unlooked at, and keeps it when
// it ends; a click on it, or a step back or forward onto it, waits in the dialog, which says so and stays where it
// was, and Esc closes it.
#include "common/NameList.h"
#include "common/gui/CommonDialog.h"
#include "diskwait.h"
#include "fakehome.h"
#include "hangingmount.h"
#include "modaluser.h"
#include "mountwatchdog.h"
#include "support/testsupport.h"
#include "ui/cBrowseForFolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {
// The longest time between two turns of the program's messages while it lives.
class PlacesStall
{
public:
    PlacesStall()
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

bool placesDialogsLeft()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<QFileDialog *>(w); });
}

// The dialogs put aside end once their folders answer.
bool placesUntilNoDialogs()
{
    const QDeadlineTimer deadline(20000);
    while (placesDialogsLeft() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !placesDialogsLeft();
}

QString placesWait(QDialog *d)
{
    auto *wait = d->findChild<QLabel *>(QStringLiteral("FileDialogWait"));
    return wait && wait->isVisible() ? wait->text() : QString();
}

QString placesFolder(QFileDialog *d)
{
    return QDir::cleanPath(d->directory().absolutePath());
}

// The sidebar's folders, as its rows hold them, and their names.
QList<QUrl> placesSidebarUrls(QFileDialog *d)
{
    return d->sidebarUrls();
}

QStringList placesSidebarNames(QFileDialog *d)
{
    QStringList names;
    auto *sidebar = d->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    for (int row = 0; sidebar && row < sidebar->model()->rowCount(); ++row)
        names << sidebar->model()->index(row, 0).data().toString();
    return names;
}

// Whether a sidebar row shows as a folder the user can choose: the folder icon, not greyed (the sidebar greys a row
// without an icon).
bool placesRowShown(QFileDialog *d, int row)
{
    auto *sidebar = d->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    const QModelIndex at = sidebar ? sidebar->model()->index(row, 0) : QModelIndex();
    return at.isValid() && !at.data(Qt::DecorationRole).value<QIcon>().isNull() && (at.flags() & Qt::ItemIsEnabled);
}

// Whether the dialog came to the folder (its input may wait for a look on a busy machine), turning meanwhile.
bool placesCameTo(QFileDialog *d, const QString &folder)
{
    return diskwait::turnUntil([d, folder] { return placesFolder(d) == folder; }, 10000);
}

// Types a path into the dialog's name field and presses Enter, as a user goes to a folder. The keys reach the field
// whether or not it has the focus (typed input handed on after a wait reaches it so too): the dialog goes to the
// folder typed, never to the first of the folders it selected for the name's beginnings ("/").
void placesTypeAndEnter(QFileDialog *d, const QString &path)
{
    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->clear();
    // Letters beyond ASCII as the keys an input method sends.
    for (const QChar ch : path) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(edit, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

// The toolkit's settings file in the test's own folder for the life of the fixture; the real one is put back.
class FileDialogPlaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QDir::cleanPath(dir.path());
        // Typed in whole by the tests (the keys beyond ASCII are file_dialog_typed_path_test's).
        hung = root + QStringLiteral("/net");
        local = root + QStringLiteral("/here");
        ASSERT_TRUE(QDir().mkpath(hung + QStringLiteral("/子")));
        ASSERT_TRUE(QDir().mkpath(local));
        testsupport::writeFile(local + QStringLiteral("/书库.mdb"), "x");
        configBefore = QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName()).path();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config")));
        QSettings::setPath(QSettings::defaultFormat(), QSettings::UserScope, root + QStringLiteral("/config"));
    }
    void TearDown() override { QSettings::setPath(QSettings::defaultFormat(), QSettings::UserScope, configBefore); }

    CommonDialog::FileRequest request(const QString &folder) const
    {
        CommonDialog::FileRequest r;
        r.title = QStringLiteral("打开书库文件");
        r.folder = folder;
        r.nameFilters = QStringList{QStringLiteral("书库文件 (*.mdb)")};
        return r;
    }
    QSettings kept() const { return QSettings(root + QStringLiteral("/config/QtProject.conf"), QSettings::IniFormat); }

    QTemporaryDir dir;
    QString root, hung, local, configBefore;
};

TEST_F(FileDialogPlaces, ASidebarFolderOnAHungMountIsKeptUnlookedAtAndItsClickWaits)
{
    const QString deep = hung + QStringLiteral("/子");
    {
        // As the toolkit's dialog wrote it the last time: the hung folder last shown, in the sidebar and history.
        QSettings settings(root + QStringLiteral("/config/QtProject.conf"), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("FileDialog"));
        settings.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(deep).toString());
        settings.setValue(QStringLiteral("shortcuts"),
                          QStringList{QStringLiteral("file:"), QUrl::fromLocalFile(local).toString(),
                                      QUrl::fromLocalFile(deep).toString(), QUrl::fromLocalFile(root).toString()});
        settings.setValue(QStringLiteral("sidebarWidth"), 170);
        settings.setValue(QStringLiteral("history"),
                          QStringList{QUrl::fromLocalFile(local).toString(), QUrl::fromLocalFile(deep).toString()});
        settings.setValue(QStringLiteral("viewMode"), QStringLiteral("Detail"));
    }
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    testsupport::MountWatchdog watchdog(mount);
    QList<QUrl> sidebar;
    QStringList names, history;
    QString said, folderWhileHeld;
    QFileDialog::ViewMode mode = QFileDialog::List;
    bool hungRowShown = false;
    testsupport::User user({[&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        sidebar = placesSidebarUrls(dialog);
        names = placesSidebarNames(dialog);
        hungRowShown = placesRowShown(dialog, 2);
        history = dialog->history();
        mode = dialog->viewMode();
        auto *bar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
        ASSERT_NE(bar, nullptr);
        const QModelIndex row = bar->model()->index(2, 0);
        ASSERT_TRUE(row.isValid());
        QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualRect(row).center());
        testsupport::lookWhen(
            d, [d] { return placesWait(d).contains(QStringLiteral("2 秒")); },
            [&, d, dialog] {
                said = placesWait(d);
                folderWhileHeld = placesFolder(dialog);
                testsupport::saveScreenshot(d, QStringLiteral("file_dialog_sidebar_hung"));
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
    }});
    PlacesStall stall;
    const QString chosen = CommonDialog::askFile(nullptr, request(local));
    std::printf("[ stall ] a dialog whose kept sidebar and last folder are on a hung mount: longest %lld ms\n",
                static_cast<long long>(stall.longest()));
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(user.unexpected(), 0);
    // In their places, the hung one named by its path alone.
    EXPECT_EQ(sidebar, (QList<QUrl>{QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(local),
                                    QUrl::fromLocalFile(deep), QUrl::fromLocalFile(root)}));
    EXPECT_EQ(names.value(2), QStringLiteral("子"));
    EXPECT_TRUE(hungRowShown) << "the ordinary folder icon, and not greyed";
    EXPECT_TRUE(history.contains(local) && history.contains(deep)) << history.join(u',').toStdString();
    EXPECT_EQ(mode, QFileDialog::Detail);
    EXPECT_TRUE(said.contains(deep)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Esc"))) << said.toStdString();
    EXPECT_EQ(folderWhileHeld, local);
    EXPECT_FALSE(watchdog.stop()) << "the window waited on the hung mount";
    mount.release();
    EXPECT_TRUE(placesUntilNoDialogs());
    // The dialog kept them all as it ended.
    EXPECT_TRUE(kept()
                    .value(QStringLiteral("FileDialog/shortcuts"))
                    .toStringList()
                    .contains(QUrl::fromLocalFile(deep).toString()));
}

// A sidebar that answers is given as the toolkit's dialog gives it: a folder that is gone is left out.
TEST_F(FileDialogPlaces, AKeptSidebarThatAnswersIsGivenAsTheToolkitGivesIt)
{
    {
        QSettings settings(root + QStringLiteral("/config/QtProject.conf"), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("FileDialog"));
        settings.setValue(QStringLiteral("shortcuts"),
                          QStringList{QUrl::fromLocalFile(root).toString(), QUrl::fromLocalFile(local).toString(),
                                      QUrl::fromLocalFile(local + QStringLiteral("/书库.mdb")).toString()});
        settings.setValue(QStringLiteral("sidebarWidth"), 170);
        settings.setValue(QStringLiteral("history"), QStringList{QUrl::fromLocalFile(root).toString()});
    }
    QList<QUrl> sidebar;
    testsupport::User user({[&](QDialog *d) {
        sidebar = placesSidebarUrls(qobject_cast<QFileDialog *>(d));
        QTest::keyClick(d, Qt::Key_Escape);
    }});
    CommonDialog::askFile(nullptr, request(local));
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_EQ(sidebar, (QList<QUrl>{QUrl::fromLocalFile(root), QUrl::fromLocalFile(local)}));
    EXPECT_TRUE(placesUntilNoDialogs());
}

// Folders dropped on the sidebar (one on a mount that never answers, one that answers, and a file) are looked at on
// workers after the drop has answered its source: the window turns, the hung folder goes in unlooked at with the
// folder icon, the folder that answers goes in, the file is left out, and the source is told of a copy, never of a
// move (which would have it delete what it dragged).
TEST_F(FileDialogPlaces, FoldersDroppedOnTheSidebarAreLookedAtOnWorkers)
{
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    testsupport::MountWatchdog watchdog(mount);
    QList<QUrl> before, after;
    QStringList names;
    bool entered = false, taken = false, hungRowShown = false;
    Qt::DropAction action = Qt::IgnoreAction;
    qint64 dropMs = -1;
    testsupport::User user({[&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        auto *bar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
        ASSERT_NE(bar, nullptr);
        before = placesSidebarUrls(dialog);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(hung), QUrl::fromLocalFile(local),
                      QUrl::fromLocalFile(local + QStringLiteral("/书库.mdb"))});
        // Below the last row: the folders go after the others.
        const QPoint at(bar->viewport()->width() / 2, bar->viewport()->height() - 2);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QElapsedTimer clock;
        clock.start();
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar->viewport(), &enter);
        entered = enter.isAccepted();
        QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar->viewport(), &drop);
        dropMs = clock.elapsed();
        taken = drop.isAccepted();
        action = drop.dropAction();
        testsupport::lookWhen(
            d,
            [dialog, target = hung, file = local + QStringLiteral("/书库.mdb")] {
                // On a busy machine a look may answer after the drop's quick wait: the file put in unlooked at
                // goes out again once it answers.
                const QList<QUrl> urls = placesSidebarUrls(dialog);
                return urls.contains(QUrl::fromLocalFile(target)) && !urls.contains(QUrl::fromLocalFile(file));
            },
            [&, d, dialog] {
                after = placesSidebarUrls(dialog);
                names = placesSidebarNames(dialog);
                hungRowShown = placesRowShown(dialog, int(after.indexOf(QUrl::fromLocalFile(hung))));
                testsupport::saveScreenshot(d, QStringLiteral("file_dialog_sidebar_drop_hung"));
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
    }});
    PlacesStall stall;
    CommonDialog::askFile(nullptr, request(root));
    std::printf("[ stall ] folders dropped on the sidebar, one on a hung mount: longest %lld ms (the drop %lld ms)\n",
                static_cast<long long>(stall.longest()), static_cast<long long>(dropMs));
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(taken);
    EXPECT_EQ(action, Qt::CopyAction);
    QList<QUrl> expected = before;
    expected.removeAll(QUrl::fromLocalFile(local));
    expected << QUrl::fromLocalFile(hung) << QUrl::fromLocalFile(local);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(names.contains(QStringLiteral("net"))) << names.join(u',').toStdString();
    EXPECT_TRUE(hungRowShown) << "the ordinary folder icon, and not greyed";
    EXPECT_FALSE(watchdog.stop()) << "the window waited on the hung mount";
    mount.release();
    EXPECT_TRUE(placesUntilNoDialogs());
}

// The desktop's list of the user's folders may put one on a mount that never answers: it is looked at on a worker,
// the owner (which has no status line) showing beside the wait's 中止 what it waits for with its seconds; Esc
// presses 中止 (no folder is answered then, and the line goes), the window turning meanwhile.
TEST_F(FileDialogPlaces, ASpecialFolderOnAHungMountIsWaitedForInItsOwnerAndEscEndsIt)
{
    const testsupport::FakeHome home(root);
    testsupport::writeFile(root + QStringLiteral("/.config/user-dirs.dirs"),
                           QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(hung).toUtf8());
    cBrowseForFolder browse;
    QWidget owner;
    owner.resize(480, 320);
    owner.show();
    browse.setHwndOwner(&owner);
    EXPECT_EQ(browse.SpecialFolderLocation(5), hung);
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    testsupport::MountWatchdog watchdog(mount);
    const auto line = [&owner] {
        auto *shown = owner.findChild<QLabel *>(QStringLiteral("WaitLineBesideStop"));
        return shown && shown->isVisible() ? shown->text() : QString();
    };
    PlacesStall stall;
    // Pressed once the seconds have been said past the first.
    const diskwait::WhenWaitShows stop(
        &owner, line,
        [&owner](QPushButton *button) {
            testsupport::saveScreenshot(&owner, QStringLiteral("special_folder_wait_hung"));
            diskwait::press(button, diskwait::StopBy::esc, &owner);
        },
        0, 5, [&line] { return line().contains(QStringLiteral("（2 秒）")); });
    const QString found = browse.SpecialFolderLocation(5);
    std::printf("[ stall ] a special folder on a hung mount: longest %lld ms, said \"%s\"\n",
                static_cast<long long>(stall.longest()), qPrintable(stop.said()));
    EXPECT_TRUE(stop.seen());
    EXPECT_EQ(found, QString());
    EXPECT_TRUE(
        stop.said().startsWith(QStringLiteral("正在查看文件夹<") + NameList::isolated(hung) + QStringLiteral(">…")))
        << stop.said().toStdString();
    EXPECT_EQ(line(), QString()) << "the line goes with its wait";
    EXPECT_FALSE(watchdog.stop()) << "the window waited on the hung mount";
}

// How the user steps onto the hung folder, and how the dialog's history was made before its mount hung.
enum class PlacesStep { BackButton, AltLeft, ForwardButton, Backspace };

struct PlacesStepCase
{
    const char *name;
    PlacesStep step;
};

class FileDialogPlacesStep : public FileDialogPlaces, public ::testing::WithParamInterface<PlacesStepCase>
{
};

TEST_P(FileDialogPlacesStep, AStepOntoAHungFolderWaitsInTheDialogAndEscStillCloses)
{
    const PlacesStep step = GetParam().step;
    testsupport::HangingMount mount;
    // Set going as the mount hangs: the dialog's listing of the folder typed may still be on its way then.
    std::optional<testsupport::MountWatchdog> watchdog;
    bool mounted = false;
    QString said, folderWhileHeld, folderBefore;
    // Where the dialog starts, and where the user goes before the mount hangs.
    QString start = root, then = hung;
    if (step == PlacesStep::BackButton || step == PlacesStep::AltLeft)
        std::swap(start, then);
    if (step == PlacesStep::Backspace)
        start = then = hung + QStringLiteral("/子");
    testsupport::User user({[&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        auto *back = dialog->findChild<QAbstractButton *>(QStringLiteral("backButton"));
        auto *forward = dialog->findChild<QAbstractButton *>(QStringLiteral("forwardButton"));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(forward, nullptr);
        if (then != start)
            placesTypeAndEnter(dialog, then);
        testsupport::lookWhen(
            d, [dialog, then] { return placesFolder(dialog) == then; },
            [&, d, dialog, back, forward] {
                if (step == PlacesStep::ForwardButton) {
                    // Back to the start, which answers: the hung folder lies ahead.
                    QTest::mouseClick(back, Qt::LeftButton);
                    ASSERT_TRUE(placesCameTo(dialog, root));
                    ASSERT_TRUE(forward->isEnabled());
                }
                folderBefore = placesFolder(dialog);
                mounted = mount.mount(hung);
                if (!mounted) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                    return;
                }
                watchdog.emplace(mount);
                QAbstractItemView *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
                switch (step) {
                case PlacesStep::BackButton:
                    QTest::mouseClick(back, Qt::LeftButton);
                    break;
                case PlacesStep::AltLeft:
                    list->setFocus();
                    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
                    break;
                case PlacesStep::ForwardButton:
                    QTest::mouseClick(forward, Qt::LeftButton);
                    break;
                case PlacesStep::Backspace:
                    list->setFocus();
                    QTest::keyClick(list, Qt::Key_Backspace);
                    break;
                }
                testsupport::lookWhen(
                    d, [d] { return placesWait(d).contains(QStringLiteral("2 秒")); },
                    [&, d, dialog] {
                        said = placesWait(d);
                        folderWhileHeld = placesFolder(dialog);
                        if (step == PlacesStep::BackButton)
                            testsupport::saveScreenshot(d, QStringLiteral("file_dialog_back_hung"));
                        QTest::keyClick(dialog, Qt::Key_Escape);
                    });
            });
    }});
    PlacesStall stall;
    const QString chosen = CommonDialog::askFile(nullptr, request(start));
    if (!mounted)
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    EXPECT_FALSE(watchdog && watchdog->stop()) << "the window waited on the hung mount";
    std::printf("[ stall ] %s onto a hung folder: longest %lld ms\n", GetParam().name,
                static_cast<long long>(stall.longest()));
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(said.contains(hung)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("磁盘还没有响应"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Esc"))) << said.toStdString();
    EXPECT_EQ(folderWhileHeld, folderBefore);
    mount.release();
    EXPECT_TRUE(placesUntilNoDialogs());
}

INSTANTIATE_TEST_SUITE_P(Steps, FileDialogPlacesStep,
                         ::testing::Values(PlacesStepCase{"back button", PlacesStep::BackButton},
                                           PlacesStepCase{"Alt+Left", PlacesStep::AltLeft},
                                           PlacesStepCase{"forward button", PlacesStep::ForwardButton},
                                           PlacesStepCase{"Backspace (上一级)", PlacesStep::Backspace}),
                         [](const ::testing::TestParamInfo<PlacesStepCase> &info) {
                             return std::to_string(info.index);
                         });

} // namespace
