#include "manager/batch/Form批量分解文件.h"

#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "common/gui/WindowPlace.h"
#include "manager/batch/TextSplit.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Modtree3_dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <memory>

Form批量分解文件::Form批量分解文件(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form批量分解文件"));
    setWindowTitle(QStringLiteral("批量分解文件"));
    WindowPlace::keepOnScreenWhenShown(this);
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    v->addLayout(g);
    const auto named = [](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    Text1 = named(new QLineEdit(this), "Text1");
    Command2 = named(new QPushButton(QStringLiteral("目录"), this), "Command2");
    Text8 = named(new QLineEdit(QStringLiteral("1000"), this), "Text8");
    Text9 = named(new QLineEdit(QStringLiteral("100"), this), "Text9");
    Check1 = named(new QCheckBox(QStringLiteral("包括子目录"), this), "Check1");
    Check2 = named(new QCheckBox(QStringLiteral("到各自单独子目录"), this), "Check2");
    Check3 = named(new QCheckBox(QStringLiteral("完成后删除原文件"), this), "Check3");
    for (QCheckBox *c : {Check1, Check2, Check3})
        c->setChecked(true);
    Label3 = named(new QLabel(QStringLiteral("注：只处理文本文件"), this), "Label3");
    Command1 = named(new QPushButton(QStringLiteral("执行"), this), "Command1");
    Command3 = named(new QPushButton(QStringLiteral("返回"), this), "Command3");
    g->addWidget(new QLabel(QStringLiteral("目录:"), this), 0, 0);
    g->addWidget(Text1, 0, 1, 1, 3);
    g->addWidget(Command2, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("限制条件："), this), 1, 0);
    auto *limit = new QHBoxLayout;
    limit->addWidget(new QLabel(QStringLiteral("只分解大于"), this));
    limit->addWidget(Text8);
    limit->addWidget(new QLabel(QStringLiteral("K"), this));
    limit->addStretch();
    g->addLayout(limit, 1, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("每个分解大小："), this), 2, 0);
    auto *size = new QHBoxLayout;
    size->addWidget(Text9);
    size->addWidget(new QLabel(QStringLiteral("K"), this));
    size->addStretch();
    g->addLayout(size, 2, 1, 1, 3);
    g->addWidget(Check1, 3, 1);
    g->addWidget(Check2, 3, 2);
    g->addWidget(Check3, 3, 3);
    g->addWidget(Label3, 4, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    v->addLayout(buttons);
    LabelDone = named(new QLabel(this), "LabelDone");
    LabelDone->setWordWrap(true);
    LabelDone->setTextFormat(Qt::PlainText);
    LabelDone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelDone->hide();
    v->addWidget(LabelDone);
    v->addStretch();
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    v->addWidget(StatusBar1);
    resize(520, 240);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void Form批量分解文件::setPath(const QString &path)
{
    Text1->setText(path);
}

bool Form批量分解文件::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        ModPublic::setFormWallpaper(this, 0);
    return QWidget::event(e);
}

void Form批量分解文件::showStatus(const QString &text)
{
    StatusBar1->showMessage(text);
    StatusBar1->repaint();
}

void Form批量分解文件::showDone(const QString &text)
{
    showStatus(text);
    LabelDone->setText(text);
    LabelDone->setVisible(!text.isEmpty());
}

namespace {
// What a split tells as it goes, gathered on its worker and read on the window thread once the work has ended.
struct SplitTold
{
    enum class Kind { none, file, folder } kind = Kind::none;
    bool ran = false;        // the numbers allowed a split and one was started
    bool sawNonText = false; // the one file given was no text
    bool stopped = false;    // a stop reached the split: the file being cut stays as it was
    int failed = 0;          // the first file that could not be split whole is named in the closing text,
    QString firstFailure;    // and so is the first whose segments may not be on disk, the first kept against
    int unsure = 0;          // 完成后删除原文件, and what a failed split left
    QString firstUnsure;
    QString unsureWhy;
    int kept = 0;
    QString firstKept;
    QStringList leftovers;
    QStringList displaced; // a user's file that stands only under a hidden name, each with where it is now
    QStringList restored;
};
} // namespace

void Form批量分解文件::Command1_Click()
{
    LabelDone->hide();
    const QString target = Text1->text().trimmed();
    if (target.isEmpty()) {
        showStatus(QStringLiteral("指定目录！"));
        return;
    }
    bool sizeOk = false;
    const double segment = Text9->text().trimmed().toDouble(&sizeOk);
    bool limitOk = false;
    const double limit = Text8->text().trimmed().toDouble(&limitOk);
    QString folder = target;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    batch::SplitOptions options;
    options.segmentK = sizeOk ? int(std::nearbyint(segment)) : 0;
    options.ownFolder = Check2->isChecked();
    options.deleteSource = Check3->isChecked();
    const bool descend = Check1->isChecked();
    // Files split whole so far: read here also when the work is left stuck in the system.
    auto splitSoFar = std::make_shared<std::atomic<int>>(0);

    // The look at what was named and the split go on a worker inside the window's wait (its seconds, 中止, Esc, a
    // close of the window): a mount that does not answer holds the split, not the window.
    FilePaneDiskJob job(this, this, [this](const QString &t) { showStatus(t); });
    const QString waiting = QStringLiteral("正在分解<") + NameList::isolated(target) + QStringLiteral(">…");
    const std::optional<SplitTold> told = job.runSteps<SplitTold>(
        waiting, QStringLiteral("已分解 %1 个文件"),
        [target, folder, options, sizeOk, limitOk, limit, descend, splitSoFar](FilePaneDiskJob::Steps &steps) {
            SplitTold t;
            batch::SplitOptions o = options;
            o.failed = [&t](const QString &file, const QString &why) {
                if (t.failed++ == 0)
                    t.firstFailure = file + QStringLiteral(": ") + why;
            };
            o.unsure = [&t](const QString &file, const QString &why) {
                if (t.unsure++ == 0) {
                    t.firstUnsure = file;
                    t.unsureWhy = why;
                }
            };
            o.sourceKept = [&t](const QString &file, const QString &why) {
                if (t.kept++ == 0)
                    t.firstKept = file + QStringLiteral(": ") + why;
            };
            o.leftovers = [&t](const QStringList &left) { t.leftovers += left; };
            o.displaced = [&t](const QStringList &lines) { t.displaced += lines; };
            o.restored = [&t](const QStringList &files) { t.restored += files; };
            o.split = [&steps, splitSoFar](const QString &) { steps.count(++*splitSoFar); };
            o.stopped = [&steps, &t] {
                t.stopped = t.stopped || steps.stopped();
                return t.stopped;
            };
            clsFilePath fp;
            if (fp.fileExist(target)) {
                t.kind = SplitTold::Kind::file;
                if (sizeOk) {
                    t.ran = true;
                    t.sawNonText = batch::splitTextFile(target, o).outcome == batch::SplitOutcome::NotText;
                }
            } else if (fp.pathExist(folder)) {
                t.kind = SplitTold::Kind::folder;
                // A segment size that is no number splits nothing: the run ends where it stands, as it does for
                // one file, and does not report a completion.
                if (limitOk && sizeOk) {
                    t.ran = true;
                    batch::splitFolder(folder, int(std::nearbyint(limit)), descend, o);
                }
            }
            return t;
        });
    if (!told) {
        // Left to end in the system, or never started: the wait has said so. What it does to the file it was
        // cutting is not known; the files split before it are.
        const int done = splitSoFar->load();
        showDone(QStringLiteral("已中止：") + (done > 0 ? QStringLiteral("已分解 %1 个文件；").arg(done) : QString()) +
                 writeOutcome::unknown(1, QStringLiteral("磁盘没有响应"))
                     .told(QString(), QString(), QStringLiteral("<") + target + QStringLiteral(">"),
                           QStringLiteral("分解"), QString(), QStringLiteral("目录")));
        return;
    }
    if (told->kind == SplitTold::Kind::none) {
        showStatus(QStringLiteral("指定目录不存在！"));
        return;
    }
    // Numbers that are none split nothing: a file, or a folder with a limit, names itself as the split would.
    if (!told->ran) {
        if (told->kind == SplitTold::Kind::file)
            showStatus(QStringLiteral("分解文件  ...... ") + target);
        else if (limitOk)
            showStatus(QStringLiteral("分解文件  ...... ") + folder);
        return;
    }
    QStringList notes;
    if (!told->displaced.isEmpty())
        notes << told->displaced.join(QStringLiteral("；")) + QStringLiteral("。");
    if (!told->restored.isEmpty())
        notes << QStringLiteral("已放回上次分解中断时留下的原有文件 %1 个：<").arg(told->restored.size()) +
                     told->restored.join(QStringLiteral(">、<")) + QStringLiteral(">。");
    if (told->unsure > 0) {
        const QString what = told->unsure == 1 ? QStringLiteral("<") + told->firstUnsure + QStringLiteral(">的分段")
                                               : QStringLiteral("%1 个文件的分段").arg(told->unsure);
        notes << writeOutcome::unknown(told->unsure, told->unsureWhy)
                         .told(QString(), QString(), what, QStringLiteral("写入磁盘"), QString(),
                               QStringLiteral("目录")) +
                     QStringLiteral("原文件保留。");
    }
    if (told->kept > 0)
        notes << QStringLiteral("%1 个原文件没能删除：").arg(told->kept) + told->firstKept + QStringLiteral("。");
    if (!told->leftovers.isEmpty())
        notes << QStringLiteral("清理未完成 %1 项：").arg(told->leftovers.size()) + told->leftovers.first() +
                     QStringLiteral("。");
    // A stopped split counts what was split whole; the file it was cutting stays as it was.
    const QString stop =
        told->stopped ? QStringLiteral("已中止：已分解 %1 个文件，正在分解的文件保留原样。").arg(splitSoFar->load())
                      : QString();
    if (told->failed > 0) {
        showDone(stop + QStringLiteral("分解出错 %1 个文件，原文件保留：").arg(told->failed) + told->firstFailure +
                 (notes.isEmpty() ? QString() : QStringLiteral("；") + notes.join(QString())));
        return;
    }
    // A file left alone as no text keeps its note in view. A split that may not be on disk is not called done.
    showDone((told->stopped || told->unsure > 0 ? QString() : QStringLiteral("分解文件完成！")) + stop +
             notes.join(QString()) + (told->sawNonText ? QStringLiteral("注：只处理文本文件") : QString()));
}

void Form批量分解文件::Command2_Click()
{
    const QString typed = Text1->text().trimmed();
    // Looked at on a worker inside the window's wait: a folder on a mount that does not answer holds the look only.
    const auto isFolder = [this](const QString &path) {
        FilePaneDiskJob job(this, this, [this](const QString &t) { showStatus(t); });
        return job
            .run<bool>(QStringLiteral("正在查看目录<") + NameList::isolated(path) + QStringLiteral(">…"),
                       [path] { return clsFilePath().pathExist(path); })
            .value_or(false);
    };
    const QString start = !typed.isEmpty() && isFolder(typed) ? typed : ModPublic::workPath();
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("Please Select Source Files Path:"), start);
    if (chosen.isEmpty())
        return;
    Text1->setText(chosen);
    ModPublic::setWorkPath(chosen);
    if (!isFolder(chosen))
        showStatus(QStringLiteral("path not exist."));
}

void Form批量分解文件::Command3_Click()
{
    close();
}
