// The settings the manager reads while it starts, from an empty settings file, from a file of just those values,
// and from a file of about 1 MB (a long history ahead of them). "start" changes the file's time before each
// round, so every round parses the file afresh as a new start does; "again" reads a file that is already parsed.
#include "common/cInifile.h"
#include "platform/codepage.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// One lookup; both strings are UTF-8 and are converted with fromUtf8 wherever they are used.
struct Read
{
    const char *section;
    const char *key;
};

// Every value the manager's main window reads from its settings file during a start, in that order.
const Read kStartReads[] = {
    {"系统设置", "Left"},
    {"系统设置", "Top"},
    {"系统设置", "Width"},
    {"系统设置", "Height"},
    {"系统设置", "Maximised"},
    {"系统设置", "定义文本类型"},
    {"系统设置", "定义图片类型"},
    {"系统设置", "定义office类型"},
    {"系统设置", "定义wmp类型"},
    {"系统设置", "定义Flash类型"},
    {"系统设置", "定义realPlayer类型"},
    {"系统设置", "定义pdf类型"},
    {"系统设置", "定义网页类型"},
    {"系统设置", "定义链接类型"},
    {"系统设置", "使用文本浏览窗口背景墙纸"},
    {"系统设置", "文本浏览窗口背景墙纸ID"},
    {"系统设置", "使用全屏幕文本背景墙纸"},
    {"系统设置", "全屏幕文本背景墙纸ID"},
    {"系统设置", "使用文件列表窗口背景墙纸"},
    {"系统设置", "文件列表窗口背景墙纸ID"},
    {"系统设置", "使用书籍列表窗口背景墙纸"},
    {"系统设置", "书籍列表窗口背景墙纸ID"},
    {"系统设置", "使用查找列表窗口背景墙纸"},
    {"系统设置", "查找列表窗口背景墙纸ID"},
    {"系统设置", "使用标签列表窗口背景墙纸"},
    {"系统设置", "标签列表窗口背景墙纸ID"},
    {"系统设置", "使用缩略图列表窗口背景墙纸"},
    {"系统设置", "缩略图列表窗口背景墙纸ID"},
    {"系统设置", "使用菜单背景墙纸"},
    {"系统设置", "菜单背景墙纸ID"},
    {"系统设置", "使用状态栏背景墙纸"},
    {"系统设置", "状态栏背景墙纸ID"},
    {"系统设置", "currDB"},
    {"系统设置", "书库框背景颜色"},
    {"系统设置", "目录框背景颜色"},
    {"系统设置", "文件框背景颜色"},
    {"系统设置", "查找框背景颜色"},
    {"系统设置", "文本框背景颜色"},
    {"系统设置", "图片框背景颜色"},
    {"系统设置", "菜单背景颜色"},
    {"系统设置", "状态栏背景颜色"},
    {"系统设置", "缩略图宽度"},
    {"系统设置", "ZELVuser"},
    {"系统设置", "ZELVpassword"},
    {"文件类型压缩指定", "txt"},
    {"文件类型压缩指定", "doc"},
    {"文件类型压缩指定", "exe"},
    {"文件类型压缩指定", "pdf"},
    {"文件类型压缩指定", "jpg"},
    {"文件类型压缩指定", "rtf"},
    {"文件类型压缩指定", "mp3"},
    {"文件类型压缩指定", "rar"},
    {"文件类型压缩指定", "zip"},
    {"文件类型压缩指定", "7z"},
    {"文件类型压缩指定", "其它"},
    {"书库框字体", "名称"},
    {"书库框字体", "大小"},
    {"书库框字体", "粗体"},
    {"书库框字体", "下划线"},
    {"书库框字体", "斜体"},
    {"书库框字体", "划去"},
    {"书库框字体", "颜色"},
    {"目录框字体", "名称"},
    {"目录框字体", "大小"},
    {"目录框字体", "粗体"},
    {"目录框字体", "下划线"},
    {"目录框字体", "斜体"},
    {"目录框字体", "划去"},
    {"目录框字体", "颜色"},
    {"文件框字体", "名称"},
    {"文件框字体", "大小"},
    {"文件框字体", "粗体"},
    {"文件框字体", "下划线"},
    {"文件框字体", "斜体"},
    {"文件框字体", "划去"},
    {"文件框字体", "颜色"},
    {"文本框字体", "名称"},
    {"文本框字体", "大小"},
    {"文本框字体", "粗体"},
    {"文本框字体", "下划线"},
    {"文本框字体", "斜体"},
    {"文本框字体", "划去"},
    {"文本框字体", "颜色"},
    {"查找框字体", "名称"},
    {"查找框字体", "大小"},
    {"查找框字体", "粗体"},
    {"查找框字体", "下划线"},
    {"查找框字体", "斜体"},
    {"查找框字体", "划去"},
    {"查找框字体", "颜色"},
    {"状态栏字体", "名称"},
    {"状态栏字体", "大小"},
    {"状态栏字体", "粗体"},
    {"状态栏字体", "下划线"},
    {"状态栏字体", "斜体"},
    {"状态栏字体", "划去"},
    {"状态栏字体", "颜色"},
    {"系统设置", "clzlxCOLOR"},
    {"系统设置", "cllxCOLOR"},
    {"系统设置", "clnrCOLOR"},
    {"系统设置", "readedCOLOR"},
    {"系统设置", "currIconType"},
    {"系统设置", "currIconSize"},
    {"历史书库表", "DBNum"},
};

// The history lines stop within 8192 bytes of this size, and the start values then add the rest.
constexpr qint64 kLargeBytes = 1000 * 1000;

enum Kind { Empty, Values, Large };

// Empty gives a zero-byte file. Every key is written with the value 1 and CRLF endings. A section
// header is written each time the table's section changes, so 系统设置 gets a second header after the
// font sections.
QByteArray settingsBytes(Kind kind)
{
    if (kind == Empty)
        return QByteArray();
    QByteArray out;
    if (kind == Large) {
        // A history section written long ago, ahead of the sections the start reads.
        out += platform::toAnsi(QStringLiteral("[批量处理文件目录表]\r\n"));
        // The size is checked before each line is added, so the loop ends at the first line that
        // reaches 991808 bytes (1000000 - 8192).
        for (int i = 0; out.size() < kLargeBytes - 8192; ++i)
            out += platform::toAnsi(
                QStringLiteral("path%1=/home/读者/书库/第%1号书库/分类/子分类/书库文件.mdb\r\n").arg(i));
    }
    QString section;
    for (const Read &r : kStartReads) {
        const QString s = QString::fromUtf8(r.section);
        if (s != section) {
            out += platform::toAnsi('[' + s + QStringLiteral("]\r\n"));
            section = s;
        }
        out += platform::toAnsi(QString::fromUtf8(r.key) + QStringLiteral("=1\r\n"));
    }
    return out;
}

void BM_ManagerStartReads(benchmark::State &state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const bool start = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(settingsBytes(kind)) < 0) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
    }
    // utimensat takes the path as local bytes.
    const QByteArray name = QFile::encodeName(path);
    cInifile ini;
    ini.setPath(path);
    // In start mode each round moves the file's time by one nanosecond, with the seconds fixed, so
    // no two rounds in a row share a time. Timing is paused around the change, so only the reads
    // are measured.
    long nsec = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        if (start) {
            state.PauseTiming();
            nsec = (nsec + 1) % 1000000000;
            const timespec times[2] = {{1700000000, nsec}, {1700000000, nsec}};
            utimensat(AT_FDCWD, name.constData(), times, 0);
            state.ResumeTiming();
        }
        // Reset each round, so the final count covers one pass over kStartReads.
        found = 0;
        for (const Read &r : kStartReads) {
            ini.setSection(QString::fromUtf8(r.section));
            ini.setKey(QString::fromUtf8(r.key));
            found += ini.Value().size();
        }
        benchmark::DoNotOptimize(found);
    }
    // bytes is 0 for the empty file.
    state.counters["values"] = static_cast<double>(std::size(kStartReads));
    state.counters["bytes"] = static_cast<double>(QFile(path).size());
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(kind == Empty    ? "empty"
                            : kind == Values ? "values only"
                                             : "1 MB")
                       .arg(start ? "start" : "again")
                       .toStdString());
}
} // namespace

// Six runs in all: each kind of file in start mode and then in again mode.
BENCHMARK(BM_ManagerStartReads)
    ->ArgsProduct({{Empty, Values, Large}, {1, 0}})
    ->ArgNames({"file", "start"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
