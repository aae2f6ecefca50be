// Conversion of the older single-table libraries (test papers, pictures, pictures and media) into new tree
// libraries. The old file is only read; the new library is written and closed, and not opened here.
#include "manager/FormZelvaneManager.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "platform/db/Database.h"
#include "store/Modtree3.h"
#include "store/ctreebook.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicMain.h"

#include <QApplication>
#include <QFileInfo>

namespace {
const QString kLibraryFilter = QStringLiteral("书库文件(mdb)|*.mdb");

bool samePath(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
} // namespace

void FormZelvaneManager::convertOldLibrary(const QString &kind,
                                           const std::function<bool(const QString &, ctreebook &)> &importStep)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<ctreebook> book;
    try {
        clsFilePath fp;
        const QString oldFile = fp.getAfile(this, QStringLiteral("请选择原有") + kind + QStringLiteral("数据库文件名"),
                                            true, ModPublic::workPath(), kLibraryFilter);
        if (oldFile.isEmpty() || !fp.fileExist(oldFile)) {
            showmsg(oldFile + QStringLiteral(" 不存在！"), 0);
            QApplication::restoreOverrideCursor();
            return;
        }
        const QString newFile = fp.getAfile(this, QStringLiteral("请选择新树形书库数据库文件名"), false,
                                            ModPublic::workPath(), kLibraryFilter, true);
        // No name chosen (a file the program holds was refused and the dialog then cancelled): nothing to say.
        if (newFile.isEmpty()) {
            QApplication::restoreOverrideCursor();
            return;
        }
        if (!newFile.isEmpty() && QFileInfo::exists(newFile)) {
            // Overwriting the old file would destroy what is being converted.
            if (samePath(newFile, oldFile)) {
                showmsg(newFile + QStringLiteral(" 是原有") + kind + QStringLiteral("数据库文件, 不能覆盖."), 0);
                QApplication::restoreOverrideCursor();
                return;
            }
            QApplication::restoreOverrideCursor();
            const int answer = MessageBox::show(this, newFile + QStringLiteral(" 已经存在！要覆盖吗? "),
                                                MessageBox::vbYesNo, QStringLiteral("提示"));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (answer != MessageBox::vbYes) {
                QApplication::restoreOverrideCursor();
                return;
            }
            // The database layer refuses a file that this program or another one has open.
            try {
                dao::Database::removeDatabaseFile(newFile);
            } catch (const std::exception &) {
                showmsg(newFile + QStringLiteral(" 正在使用, 不能覆盖."), 0);
                QApplication::restoreOverrideCursor();
                return;
            }
        }
        // A separate object creates the file: the library open in this window stays as it is.
        writeOutcome created = writeOutcome::refused(QString());
        if (!newFile.isEmpty()) {
            ctreebook creator;
            created = creator.createBookMDBOutcome(newFile, QStringLiteral("tree"), QStringLiteral("nr"));
        }
        // Nothing is converted into one that may stand: its name may not survive a crash.
        if (!created.complete()) {
            showmsg(
                created.told(QString(),
                             newFile + (created.reason().isEmpty() ? QStringLiteral(" 创建失败！")
                                                                   : QStringLiteral(" 创建失败: ") + created.reason()),
                             QStringLiteral("新书库<") + newFile + u'>', QStringLiteral("建立")),
                0);
            QApplication::restoreOverrideCursor();
            return;
        }
        book = std::make_unique<ctreebook>();
        const bool opened = book->openDB(newFile, QStringLiteral("tree"), QStringLiteral("nr"));
        Modtree3::setImportMsg(QString());
        const bool ok = [&] {
            LongCommand command(this);
            return opened && importStep(oldFile, *book);
        }();
        // Why an import that began stopped: the old file could not be read whole, or the disk failed a commit
        // that may stand.
        const QString why = ok ? QString() : Modtree3::importMsg();
        const writeOutcome copied = writeOutcome::ofWrite(ok, why, Modtree3::importMayStand());
        showmsg(copied.told(QStringLiteral("新书库<") + newFile + QStringLiteral(">复制成功!"),
                            QStringLiteral("新书库<") + newFile + QStringLiteral(">复制失败!") +
                                (why.isEmpty() ? QString() : QStringLiteral(" ") + why),
                            QStringLiteral("新书库<") + newFile + QStringLiteral(">的最后一项"),
                            QStringLiteral("复制")),
                0);
        book->closeDB();
        book.reset();
    } catch (const std::exception &e) {
        if (book)
            book->closeDB();
        book.reset();
        showmsg(QStringLiteral("转换") + kind + QStringLiteral(": ") + QString::fromUtf8(e.what()), 0);
    }
    QApplication::restoreOverrideCursor();
}
