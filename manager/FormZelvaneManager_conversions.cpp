// Conversion of the older single-table libraries (test papers, pictures, pictures and media) into new tree
// libraries. The old file is only read; the new library is made, filled and put at its name on a worker, inside the
// window's wait, and not opened here.
#include "manager/FormZelvaneManager.h"

#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "store/Modtree3.h"
#include "store/ctreebook.h"
#include "store/libraryCreation.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryCreateWait.h"
#include "ui/ModPublicMain.h"

#include <QFileInfo>

#include <memory>
#include <optional>

namespace {
const QString kLibraryFilter = QStringLiteral("书库文件(mdb)|*.mdb");

bool samePath(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
} // namespace

void FormZelvaneManager::convertOldLibrary(const QString &kind, const OldImport &importStep)
{
    try {
        clsFilePath fp;
        const QString oldFile = fp.getAfile(this, QStringLiteral("请选择原有") + kind + QStringLiteral("数据库文件名"),
                                            true, ModPublic::workPath(), kLibraryFilter);
        QWidget *area = client ? client : this;
        const auto say = [this](const QString &line) { showmsg(line, 1); };
        // The old file is looked at on a worker: a disk that does not answer holds a wait, not the window. A
        // stopped look has said so in its line.
        const std::optional<bool> there =
            oldFile.isEmpty() ? std::optional<bool>(false)
                              : FilePaneDiskJob(this, area, say)
                                    .runAtOnceOrWait<bool>(QStringLiteral("正在查看<%1>…").arg(oldFile),
                                                           [oldFile] { return clsFilePath().fileExist(oldFile); });
        if (!there)
            return;
        if (!*there) {
            showmsg(NameList::isolated(oldFile) + QStringLiteral(" 不存在！"), 0);
            return;
        }
        const QString newFile = fp.getAfile(this, QStringLiteral("请选择新树形书库数据库文件名"), false,
                                            ModPublic::workPath(), kLibraryFilter, true);
        // No name chosen (a file the program holds was refused and the dialog then cancelled): nothing to say.
        if (newFile.isEmpty())
            return;
        // Overwriting the old file would destroy what is being converted: refused before the question.
        const QString oldRefusal =
            NameList::isolated(newFile) + QStringLiteral(" 是原有") + kind + QStringLiteral("数据库文件, 不能覆盖.");
        // Made and filled from the old file on a worker with connections of its own, in the window's wait: the
        // library open here stays as it is, and the new one takes its name only once filled and synced, so a
        // conversion that fails or is stopped leaves nothing at the name; one that finds nothing to take leaves
        // the new, empty library there.
        // Set by the worker before its answer is taken.
        auto tookNothing = std::make_shared<bool>(false);
        const LibraryCreateWait::Answer answer =
            LibraryCreateWait(this, area, say)
                .create(
                    newFile, QStringLiteral("转换") + kind, libraryCreation::kTitleWidth,
                    [oldFile, importStep, tookNothing](const QString &work, const std::function<bool()> &stopAsked) {
                        ctreebook book;
                        if (!book.openDB(work, QStringLiteral("tree"), QStringLiteral("nr")))
                            return writeOutcome::of(0, true, book.lastError());
                        Modtree3::setImportMsg(QString());
                        const bool ok = importStep(oldFile, book, stopAsked);
                        // Why an import that began stopped: the old file could not be read whole, or the disk
                        // failed a write; such a half library is not put at the name. One that stopped on neither
                        // found nothing to take: the new, empty library stands, and the failure is said.
                        const QString why = ok ? QString() : Modtree3::importMsg();
                        book.closeDB();
                        if (!ok && why.isEmpty()) {
                            *tookNothing = true;
                            return writeOutcome::of(1, false);
                        }
                        return ok ? writeOutcome::of(1, false) : writeOutcome::of(0, true, why);
                    },
                    [oldFile, oldRefusal](const QString &name) {
                        return samePath(name, oldFile) ? oldRefusal : QString();
                    },
                    {QStringLiteral(" 已经存在！要覆盖吗? "), QStringLiteral("提示")});
        const writeOutcome &made = answer.made;
        if (answer.why == oldRefusal) {
            showmsg(oldRefusal, 0);
            return;
        }
        // Kept at the question (the one failure without a reason): nothing to say.
        if (!made.complete() && !made.mayHaveStood() && answer.why.isEmpty())
            return;
        const QString &why = answer.why;
        const QString shownNew = NameList::isolated(newFile);
        if (made.complete() && *tookNothing) {
            showmsg(QStringLiteral("新书库<") + shownNew + QStringLiteral(">复制失败! 没有转入任何记录"), 0);
            return;
        }
        showmsg(made.told(QStringLiteral("新书库<") + shownNew + QStringLiteral(">复制成功!"),
                          QStringLiteral("新书库<") + shownNew + QStringLiteral(">复制失败!") +
                              (why.isEmpty() ? QString() : QStringLiteral(" ") + why),
                          QStringLiteral("新书库<") + shownNew + u'>', QStringLiteral("复制")),
                0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("转换") + kind + QStringLiteral(": ") + QString::fromUtf8(e.what()), 0);
    }
}
