// On a real X server with a window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on any
// other platform): while the file pane's folder hangs part-way through its read, the main window is painted,
// its library shown, the rows read so far listed, and the list says in its corner, whole, that it is reading.
#include "managerfixture.h"

#include "manager/FileListLoader.h"
#include "manager/FilePane.h"
#include "platform/IniFile.h"
#include "support/testsupport.h"
#include "support/waitdeadline.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using namespace managerfixture;

namespace {
bool listRealScreenNear(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
}

// The share of the label's dark (text) pixels that the screen shows at the label's place.
double listRealScreenTextShown(const QImage &screen, QLabel &label)
{
    const QImage render = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = label.mapToGlobal(QPoint(0, 0)) - QGuiApplication::primaryScreen()->geometry().topLeft();
    qint64 text = 0, same = 0;
    for (int y = 0; y < render.height(); ++y)
        for (int x = 0; x < render.width(); ++x)
            if (qGray(render.pixel(x, y)) < 100 && screen.rect().contains(at + QPoint(x, y))) {
                ++text;
                same += listRealScreenNear(screen.pixel(at.x() + x, at.y() + y), render.pixel(x, y)) ? 1 : 0;
            }
    return text > 20 ? static_cast<double>(same) / static_cast<double>(text) : 0;
}

struct ListRealScreenGate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

class FileListRealScreen : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};

TEST_F(FileListRealScreen, AFolderHungPartWayShowsItsRowsAndSaysItIsReading)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString hung = dataPath(QStringLiteral("挂起的网络目录"));
    for (int i = 0; i < 300; ++i)
        testsupport::writeFile(hung + QStringLiteral("/第%1章.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), hung));
    // The read hangs at its 100th name, after its first batch went.
    auto gate = std::make_shared<ListRealScreenGate>();
    const auto openGate = [gate] {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
    };
    // The gate opens and the lister's own reads come back when the test ends, also by a failed ASSERT.
    const testsupport::SeamScope seam([] { FileListLoader::setReadSeam({}); }, openGate);
    FileListLoader::setReadSeam([gate, hung](const QString &folder, int entry) {
        if (folder == hung && entry == 100) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->opened.wait_for(lock, testsupport::kWaitDeadline, [&] { return gate->open; });
        }
        return 0;
    });
    auto w = start(lib.path);
    ASSERT_TRUE(w->cbooks()->openOK());
    w->showPane(w->frame1);
    FilePane *pane = w->filePane();
    for (int turn = 0; turn < 2000 && w->ListView1->model()->rowCount() == 0; ++turn)
        QApplication::processEvents();
    ASSERT_GT(w->ListView1->model()->rowCount(), 0);
    EXPECT_TRUE(pane->fileListReading());
    auto *note = w->ListView1->viewport()->findChild<QLabel *>(QStringLiteral("ListView1Note"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("正在读取…")));
    // Whole: on one line as wide as its text, inside the list.
    EXPECT_GE(note->contentsRect().width() - 2 * note->margin(), note->fontMetrics().horizontalAdvance(note->text()));
    EXPECT_TRUE(w->ListView1->viewport()->rect().contains(note->geometry()));
    double shown = 0;
    QImage screen;
    for (int look = 0; look < 200 && shown < 0.9; ++look) {
        QApplication::processEvents();
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        shown = listRealScreenTextShown(screen, *note);
    }
    EXPECT_GE(shown, 0.9) << "the note is not on the screen";
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    screen.copy(w->frameGeometry()).save(dir + QStringLiteral("/file_list_hung_folder.png"));
    openGate();
    w->close();
    QApplication::processEvents();
    testsupport::waitOffLoop([] { return FileListLoader::running() == 0; }, "the file list's workers to end");
}
} // namespace
