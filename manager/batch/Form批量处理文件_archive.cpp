// The tabs 解压文件 and chm转htm of the file batch processor.
#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/NameList.h"
#include "manager/batch/ArchiveExtract.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"

#include "ui/Modtree3_dialogs.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString withoutOneTrailingSlash(QString path)
{
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The target folder that could not be made, or whose new name could not be put on disk, with the reason.
// A target made whose sync failed stands, and may not after a power cut: in doubt, never "cannot be made".
QString targetFailure(const QString &target, int error, const QString &refused, bool inDoubt)
{
    if (inDoubt)
        return writeOutcome::unknown(1, platform::IoFault::reason(error))
            .told(QString(), QString(), QStringLiteral("目标路径<") + target + QStringLiteral(">"),
                  QStringLiteral("建立"), QString(), QStringLiteral("目录"));
    return QStringLiteral("目标路径<") + target + QStringLiteral(">不能建立：") +
           (refused.isEmpty() ? platform::IoFault::reason(error) : refused);
}

// The target folder made with every level that is missing, on disk in the folders holding them: 0, or the errno
// with the door's refusal or whether the folder stands in doubt (made, its sync failed).
struct TargetMade
{
    int error = 0;
    QString refused;
    bool inDoubt = false;
};

// Made on the worker; nothing when its wait was stopped (the wait has said so).
std::optional<TargetMade> makeTarget(BatchStepWorker &worker, QWidget *host, QWidget *area,
                                     const std::function<void(const QString &)> &say,
                                     const std::function<bool()> &stopAsked, const QString &target)
{
    auto made = std::make_shared<TargetMade>();
    if (!worker.run(
            [made, target] { made->error = platform::makeFoldersSynced(target, &made->refused, &made->inDoubt); }, host,
            area, say, QStringLiteral("正在建立目录<") + NameList::isolated(target) + QStringLiteral(">…"), stopAsked))
        return std::nullopt;
    return *made;
}

// Puts the tab's own controls between its list and its "全选" row.
QGridLayout *tabGrid(QTreeWidget *list)
{
    QWidget *page = list->parentWidget();
    auto *grid = new QGridLayout;
    static_cast<QVBoxLayout *>(page->layout())->insertLayout(1, grid);
    return grid;
}
} // namespace

void Form批量处理文件::buildArchiveTabs()
{
    QWidget *page = lvws[7]->parentWidget();
    QGridLayout *g = tabGrid(lvws[7]);
    auto label = [&](const char *text) { return new QLabel(QString::fromUtf8(text), page); };
    Text17 = new QLineEdit(page);
    Text17->setObjectName(QStringLiteral("Text17"));
    // The password is shown as dots and never written anywhere.
    Text17->setEchoMode(QLineEdit::Password);
    Text18 = new QLineEdit(QStringLiteral("rar"), page);
    Text18->setObjectName(QStringLiteral("Text18"));
    Text19 = new QLineEdit(page);
    Text19->setObjectName(QStringLiteral("Text19"));
    Command6 = new QPushButton(QStringLiteral("..."), page);
    Command6->setObjectName(QStringLiteral("Command6"));
    Check10 = new QCheckBox(QStringLiteral("解压到子目录"), page);
    Check10->setObjectName(QStringLiteral("Check10"));
    Check10->setToolTip(QStringLiteral("选中表示带目录解压"));
    Check10->setChecked(true);
    Check9 = new QCheckBox(QStringLiteral("覆盖"), page);
    Check9->setObjectName(QStringLiteral("Check9"));
    Command9 = new QPushButton(QStringLiteral("搜索文件"), page);
    Command9->setObjectName(QStringLiteral("Command9"));
    Command9->setToolTip(QStringLiteral("搜索指定后缀文件"));
    Command28 = new QPushButton(QStringLiteral("执行解压选定文件"), page);
    Command28->setObjectName(QStringLiteral("Command28"));
    g->addWidget(label("密码："), 0, 0);
    g->addWidget(Text17, 0, 1);
    g->addWidget(label("限定后缀："), 0, 2);
    g->addWidget(Text18, 0, 3);
    g->addWidget(Command9, 0, 4);
    g->addWidget(label("目标路径："), 1, 0);
    g->addWidget(Text19, 1, 1, 1, 3);
    g->addWidget(Command6, 1, 4);
    g->addWidget(Check10, 2, 1);
    g->addWidget(Check9, 2, 2);
    g->addWidget(Command28, 2, 3, 1, 2);
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command28, &QPushButton::clicked, this, [this] { Command28_Click(); });

    QWidget *chmPage = lvws[14]->parentWidget();
    QGridLayout *c = tabGrid(lvws[14]);
    Command51 = new QPushButton(QStringLiteral("搜索文件"), chmPage);
    Command51->setObjectName(QStringLiteral("Command51"));
    Command51->setToolTip(QStringLiteral("搜索指定后缀文件"));
    Check16 = new QCheckBox(QStringLiteral("包括子目录"), chmPage);
    Check16->setObjectName(QStringLiteral("Check16"));
    Check16->setChecked(true);
    Label39 = new QLabel(QStringLiteral("结果目录: "), chmPage);
    Label39->setObjectName(QStringLiteral("Label39"));
    Text36 = new QLineEdit(chmPage);
    Text36->setObjectName(QStringLiteral("Text36"));
    Command53 = new QPushButton(QStringLiteral("..."), chmPage);
    Command53->setObjectName(QStringLiteral("Command53"));
    Command52 = new QPushButton(QStringLiteral("执行转换"), chmPage);
    Command52->setObjectName(QStringLiteral("Command52"));
    c->addWidget(Command51, 0, 0);
    c->addWidget(Check16, 0, 1);
    c->addWidget(Label39, 1, 0);
    c->addWidget(Text36, 1, 1);
    c->addWidget(Command53, 1, 2);
    c->addWidget(Command52, 1, 3);
    connect(Command51, &QPushButton::clicked, this, [this] { Command51_Click(); });
    connect(Command52, &QPushButton::clicked, this, [this] { Command52_Click(); });
    connect(Command53, &QPushButton::clicked, this, [this] { Command53_Click(); });
}

void Form批量处理文件::Command9_Click()
{
    QString type = normalizeTypeFilter(Text18->text().trimmed());
    if (type.isEmpty())
        type = QStringLiteral("rar");
    const QString folder = withoutOneTrailingSlash(text1->currentText().trimmed());
    if (folder.isEmpty() || busy())
        return;
    const QString target = withoutOneTrailingSlash(Text19->text().trimmed());
    int n = 0;
    std::optional<TargetMade> made = TargetMade();
    {
        BusyScope scope(*this);
        abortFlag = false;
        // Made now, and on disk in the folders holding it: an extraction into it later finds it there and makes
        // nothing, so nothing later would sync those names.
        if (!target.isEmpty()) {
            BatchStepWorker worker;
            made = makeTarget(
                worker, this, waitArea(), [this](const QString &text) { showStatus(text); },
                [this] { return abortFlag; }, target);
        }
        clearRows(7);
        // A stopped make has said so, and nothing is searched after it.
        n = made ? collectFiles(7, folder, type, false) : -1;
        setupListColumns(7, 1);
    }
    fillRowList(7, 1);
    // A walk stopped or failed has said so; its line stays.
    QString status =
        n >= 0 ? QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 文件。") : statusText();
    if (made && made->error != 0)
        status += targetFailure(target, made->error, made->refused, made->inDoubt);
    showStatus(status);
}

void Form批量处理文件::Command6_Click()
{
    const QString typed = Text19->text().trimmed();
    // The folders are looked at on a worker: one on a mount that does not answer holds the look, not the window.
    const QString start = !typed.isEmpty() && lookAtFolder(typed) == 0 ? typed : lastFolder;
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件文件所在目录"), start);
    if (chosen.isEmpty())
        return;
    Text19->setText(chosen);
    lastFolder = chosen;
    if (const int looked = lookAtFolder(chosen); looked == ENOENT || looked == ENOTDIR)
        showStatus(QStringLiteral(" 目录不存在。"));
}

void Form批量处理文件::Command28_Click()
{
    if (busy())
        return;
    WaitCursor wait;
    batch::ExtractOptions options;
    options.password = Text17->text().trimmed();
    options.keepFolders = Check10->isChecked();
    options.overwrite = Check9->isChecked();
    QString target = withoutOneTrailingSlash(Text19->text().trimmed());

    // The count is of the files placed on disk, whole and under their names, from every archive, a failed one
    // too; each archive that failed is reported with its reason as it happens. The closing line counts the
    // files whose names could not be made sure to stay (neither placed nor lost), the archives that failed, the
    // entries that did not come out (also those never tried after a failure) and the archives a failing disk
    // left untried; the failures themselves, one a line, go to a box, since a status line at the window's width
    // holds one at most.
    int placed = 0;
    int unsure = 0;
    int lostEntries = 0;
    bool allCounted = true;
    int untried = 0;
    QStringList failures;
    // Where a stop ended the run: the archive stopped inside, or left in the system with its outcome unknown.
    QString stoppedAt;
    bool stoppedInDoubt = false;
    abortFlag = false;
    {
        BusyScope scope(*this);
        // Every look at and write into the user's folders goes on this worker, inside the window's wait.
        BatchStepWorker worker;
        const auto say = [this](const QString &text) { showStatus(text); };
        const auto stopAsked = [this] { return abortFlag; };
        if (target.isEmpty()) {
            target = text1->currentText().trimmed();
        } else {
            const std::optional<TargetMade> made = makeTarget(worker, this, waitArea(), say, stopAsked, target);
            // Stopped either way: the extraction would put its files where the name itself may not stay.
            if (!made)
                return;
            if (made->error != 0) {
                showStatus(targetFailure(target, made->error, made->refused, made->inDoubt));
                return;
            }
        }
        QTreeWidget *list = lvws[7];
        const auto selectedBefore = [&](int i) {
            int n = 0;
            for (int j = i - 1; j >= 0; --j) {
                QTreeWidgetItem *rest = list->topLevelItem(j);
                const int restRow = rowOf(rest);
                n += rest->isSelected() && restRow >= 0 && restRow < rowCount(7) ? 1 : 0;
            }
            return n;
        };
        for (int i = list->topLevelItemCount() - 1; i >= 0 && !abortFlag; --i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            if (!item->isSelected() || row < 0 || row >= rowCount(7))
                continue;
            const QString archive = rows(7)[static_cast<size_t>(row)].oldPath;
            const QString waiting = QStringLiteral("正在解压<") + NameList::isolated(archive) + QStringLiteral(">…");
            showStatus(waiting);
            auto result = std::make_shared<batch::ExtractResult>();
            if (!worker.runParts(
                    [result, archive, target, options](BatchStepWorker::Parts &parts) {
                        batch::ExtractOptions own = options;
                        own.parts = &parts;
                        *result = batch::extractArchive(archive, target, own);
                    },
                    this, waitArea(), say, waiting, QStringLiteral("已解压 %1 个文件"), stopAsked)) {
                // Left to end in the system: what it puts in place is not known, and neither is what is left.
                stoppedAt = archive;
                stoppedInDoubt = true;
                untried = selectedBefore(i);
                break;
            }
            const batch::ExtractResult &r = *result;
            if (!r.renamed.isEmpty()) {
                QString names = r.renamed.first();
                if (r.renamed.size() > 1)
                    names += QStringLiteral(" 等 %1 项").arg(r.renamed.size());
                showStatus(QStringLiteral("解压： ") + archive + QStringLiteral(" 重名条目已改名：") + names);
            }
            placed += r.files;
            unsure += r.unsure;
            if (r.stopped) {
                stoppedAt = archive;
                untried = selectedBefore(i);
            }
            // An archive is done only when something came out of it (or was already there and kept).
            const bool gaveSomething = r.files + r.folders + r.kept + r.unsure > 0;
            // A stop is no failure of the archive: it is said as where the run ended.
            if ((r.ok && r.skipped.isEmpty() && gaveSomething) || (r.stopped && r.error == QStringLiteral("已中止")))
                continue;
            // The entries known not to have come out: those left out, those lost and those never tried.
            lostEntries += static_cast<int>(r.skipped.size()) + r.lost + r.unread;
            allCounted = allCounted && r.unreadAll;
            QString reason = r.ok ? r.skipped.value(0) : r.error;
            if (r.ok && r.skipped.size() > 1)
                reason += QStringLiteral(" 等 %1 项").arg(r.skipped.size());
            if (r.ok && r.skipped.isEmpty())
                reason = r.entries == 0 ? QStringLiteral("没有任何条目：压缩包是空的、已损坏或无法识别")
                                        : QStringLiteral("没有解压出任何文件");
            if (!r.cleanup.isEmpty())
                reason += QStringLiteral("；") + r.cleanup;
            showStatus(QStringLiteral("解压出错： ") + archive + u' ' + reason);
            failures << archive + u' ' + reason;
            // A full or failing disk fails every later archive too: they are left, and counted.
            if (r.diskFailed && !r.stopped) {
                untried = selectedBefore(i);
                break;
            }
        }
    }
    QString count = QStringLiteral("共解压 ") + QString::number(placed) + QStringLiteral(" 个文件");
    // Files whose folder could not be synced are neither counted nor given up: said in the shared words.
    const QString doubt = writeOutcome::inDoubtNote(unsure, QStringLiteral("个文件"), QStringLiteral("目录"));
    // A run stopped says where: an archive left in the system is in doubt, one stopped inside it is part done.
    QString stop;
    if (!stoppedAt.isEmpty())
        stop =
            stoppedInDoubt
                ? QStringLiteral("已中止：") +
                      writeOutcome::unknown(1, QStringLiteral("磁盘没有响应"))
                          .told(QString(), QString(),
                                QStringLiteral("压缩包<") + NameList::isolated(stoppedAt) + QStringLiteral(">"),
                                QStringLiteral("解压"), QString(), QStringLiteral("目标目录"))
                : QStringLiteral("已中止：压缩包<") + NameList::isolated(stoppedAt) + QStringLiteral(">没有解压完。");
    const QString rest = untried > 0 ? QStringLiteral("；另有 %1 个压缩包未解压").arg(untried) : QString();
    if (failures.isEmpty()) {
        showStatus(stop + count + rest + QStringLiteral("。") + doubt);
        return;
    }
    count += QStringLiteral("；%1 个压缩包出错").arg(failures.size());
    if (lostEntries > 0)
        count += (allCounted ? QStringLiteral("，其中 %1 项未解压出") : QStringLiteral("，其中至少 %1 项未解压出"))
                     .arg(lostEntries);
    count += rest + QStringLiteral("。") + doubt;
    showStatus(stop + count);
    // Every failure goes to the log; the box names the first ones, as many as a screen holds.
    for (const QString &failure : failures)
        ModUI::writeLog(QStringLiteral("解压出错： ") + failure);
    constexpr int kNamed = 20;
    QString named = failures.mid(0, kNamed).join(u'\n');
    if (failures.size() > kNamed)
        named += QStringLiteral("\n另有 %1 个压缩包出错，见日志。").arg(failures.size() - kNamed);
    MessageBox::show(this,
                     QStringLiteral("%1 个压缩包解压出错：\n\n").arg(failures.size()) + named + QStringLiteral("\n\n") +
                         stop + count,
                     MessageBox::vbExclamation, QStringLiteral("解压出错"));
}

void Form批量处理文件::Command51_Click()
{
    QString folder = text1->currentText().trimmed();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return;
    searchRows(14, folder, QStringLiteral("chm"), true, Check16->isChecked());
}

void Form批量处理文件::Command52_Click()
{
    WaitCursor wait;
    const int n = doBatchOp(lvws[14], 8, false, Text36->text().trimmed());
    showStatus(runResult(QStringLiteral("共转换 ") + QString::number(n) + QStringLiteral(" 个文件.")));
}

void Form批量处理文件::Command53_Click()
{
    const QString typed = Text36->text().trimmed();
    const QString start = !typed.isEmpty() && lookAtFolder(typed) == 0 ? typed : text1->currentText();
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件保存目录"), start);
    if (chosen.isEmpty())
        return;
    Text36->setText(chosen);
    lastFolder = chosen;
    if (const int looked = lookAtFolder(chosen); looked == ENOENT || looked == ENOTDIR)
        showStatus(QStringLiteral(" 目录不存在。"));
}
