// A large folder import through the manager's main window while the user picks another library in the
// history box half way through, with real clicks and keys. Not a speed measurement: a check run by hand, too
// large for the tests.
//
//   manager_import_switch_click_bench [--files=N]   (default 20000 files of 1 KB in 20 folders)
//
// Counters: files (in the folder), stored (items of the imported category in the library the import started
// on), other_changed (1 when the other library file's bytes changed), switched (1 when the window ended on the
// other library), intruded (1 when the clicks were sent while the import ran). The status line the import
// ended with is printed.
#include "benchsupport.h"
#include "common/gui/CommonDialog.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
int g_files = 20000;
constexpr int kFolders = 20;

QByteArray switchDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

qint32 switchItemsBelow(ctreebook &b, qint32 pid)
{
    std::vector<qint32> ids;
    // A library that cannot be read answers -1: no count of what was stored.
    const readResult<qint32> listed = b.getSubID(pid, ids);
    if (listed.isFailed())
        return -1;
    const qint32 n = listed.value();
    qint32 items = 0;
    for (qint32 i = 1; i <= n && i < qint32(ids.size()); ++i) {
        std::vector<qint32> below;
        const readResult<qint32> under = b.getSubID(ids[size_t(i)], below);
        if (under.isFailed())
            return -1;
        if (under.value() > 0) {
            const qint32 deeper = switchItemsBelow(b, ids[size_t(i)]);
            if (deeper < 0)
                return -1;
            items += deeper;
        } else
            ++items;
    }
    return items;
}

void BM_ImportWithALibraryPickedMidway(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir app;
        QTemporaryDir data;
        platform::setAppPath(app.path());
        ModUI::prepareProcess();
        const QString folder = data.filePath(QStringLiteral("导入"));
        benchsupport::writeNumberedCorpus(folder, g_files, kFolders);
        const QString a = data.filePath(QStringLiteral("甲.mdb"));
        const QString b = data.filePath(QStringLiteral("乙.mdb"));
        {
            ctreebook maker;
            maker.createBookMDB(a);
            maker.createBookMDB(b);
            maker.openDB(b);
            maker.insertPathBT(QStringLiteral("另一书库的书类1"), 1, 0);
            maker.closeDB();
        }
        const QByteArray otherBefore = switchDigest(b);

        auto w = std::make_unique<FormZelvaneManager>();
        w->resize(1000, 700);
        w->show();
        w->formLoad(b);
        QApplication::processEvents();
        w->openLibrary(a);
        QApplication::processEvents();

        // Half way, the user picks the other library in the history box and presses 打开书库 for it.
        int lines = 0;
        bool intruded = false;
        FormZelvaneManager *win = w.get();
        const auto connection =
            QObject::connect(win->cbooks(), &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
                if (intruded || !text.startsWith(QStringLiteral("正在导入文件")) || ++lines < g_files / 2)
                    return;
                intruded = true;
                QComboBox *history = win->Combo1;
                QStyleOptionComboBox option;
                option.initFrom(history);
                const QRect arrow =
                    history->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, history);
                QTest::mouseClick(history, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : QPoint());
                history->setFocus();
                QTest::keyClick(history, Qt::Key_Down);
                QTest::keyClick(history, Qt::Key_Return);
                CommonDialog::setNextFileName(b);
                QTest::mouseClick(win->Command1, Qt::LeftButton);
                CommonDialog::dropNextAnswers();
            });
        QElapsedTimer clock;
        clock.start();
        LibraryImport::of(win)->importFolderTree(QStringLiteral("1id"), folder, false, false);
        const qint64 ms = clock.elapsed();
        QObject::disconnect(connection);
        QApplication::processEvents();
        const QString status = win->panelText(1);
        const bool switched = win->currDB() != a;
        w.reset();

        qint32 stored = 0;
        {
            ctreebook r;
            r.openDBReadOnly(a);
            const readResult<qint32> category = r.findPidPath(1, QStringLiteral("导入"));
            stored = category.isFailed() ? -1 : category.value() > 0 ? switchItemsBelow(r, category.value()) : 0;
        }
        state.counters["files"] = g_files;
        state.counters["stored"] = stored;
        state.counters["other_changed"] = switchDigest(b) != otherBefore ? 1 : 0;
        state.counters["switched"] = switched ? 1 : 0;
        state.counters["intruded"] = intruded ? 1 : 0;
        state.counters["import_s"] = double(ms) / 1000.0;
        std::fprintf(stderr, "status: %s\n", status.toUtf8().constData());
        platform::setAppPath(QString());
    }
}

BENCHMARK(BM_ImportWithALibraryPickedMidway)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::max(kFolders, std::atoi(argv[i] + 8));
    }
    return benchsupport::runOffscreen(argc, argv);
}
