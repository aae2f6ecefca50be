// Commands that each start one thing: a new dictionary or question-bank library, the type of the open
// library, the upgrade of an older library file, the user manual, the notes editor and the full-window view;
// and the taking back of Office documents edited with the desktop's program.
#include "manager/FormZelvaneManager.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "display/FormMedia.h"
#include "display/FormNote.h"
#include "manager/DocumentSaveBack.h"
#include "manager/StoreReport.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryCreateWait.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QApplication>
#include <QTreeWidget>

namespace {
const QString kLaunchLibraryFilter = QStringLiteral("书库文件(mdb)|*.mdb");

} // namespace

void FormZelvaneManager::connectLaunchers()
{
    m_documentSaveBack = new DocumentSaveBack(*m_cbook, this);
    m_documentSaveBack->showmsg = [this](const QString &text) { showmsg(text, 0); };

    const auto hook = [this](const QString &name, std::function<void()> command) {
        if (QAction *action = findChild<QAction *>(name)) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
        }
    };
    hook(QStringLiteral("menu_新建Zelvane词库"), [this] { createTypedLibrary(QStringLiteral("词库"), 16384); });
    hook(QStringLiteral("menu_新建Zelvane题库"), [this] { createTypedLibrary(QStringLiteral("题库"), 8192); });
    hook(QStringLiteral("menu_setLibDic"), [this] { setOpenLibraryType(QStringLiteral("词库"), 16384); });
    hook(QStringLiteral("menu_setLibTestPaper"), [this] { setOpenLibraryType(QStringLiteral("题库"), 8192); });
    hook(QStringLiteral("menu_转换到新版本"), [this] { convertLibraryToNewVersion(); });
    hook(QStringLiteral("menu_showMenual"), [this] { showManual(); });
    hook(QStringLiteral("menu_编辑书籍注解"), [this] { openNotesEditor(); });
    hook(QStringLiteral("menu_全屏显示1"), [this] { showFullWindowOfSelection(); });
}

void FormZelvaneManager::createTypedLibrary(const QString &text, int32_t type)
{
    try {
        // The wait asks before it replaces an existing file.
        const QString file =
            clsFilePath().getAfile(this, QStringLiteral("请输入") + text + QStringLiteral("数据库文件名"), false,
                                   ModPublic::workPath(), kLaunchLibraryFilter, true);
        if (file.isEmpty())
            return;
        // Made and typed on a worker, in the window's wait: the type is written before the library takes its name,
        // so a run cut short leaves no library of no type.
        const LibraryCreateWait::Answer answer =
            LibraryCreateWait(this, client ? client : this, [this](const QString &line) {
                showmsg(line, 1);
            }).create(file, QStringLiteral("新建Zelvane") + text, m_cbook->btSize(), libraryCreation::ofType(type));
        const writeOutcome &made = answer.made;
        // One that may stand is not opened: its name may not survive a crash.
        if (!made.complete()) {
            const QString &why = answer.why;
            showmsg(made.told(QString(),
                              text + QStringLiteral("<") + file +
                                  (why.isEmpty() ? QStringLiteral(">建立失败!") : QStringLiteral(">建立失败: ") + why),
                              text + QStringLiteral("<") + file + u'>', QStringLiteral("建立")),
                    0);
            return;
        }
        addHistory(file);
        rebuildHistoryMenu();
        // Its open fills the search kinds: a dictionary offers its pinyin search.
        openLibrary(file);
    } catch (const std::exception &e) {
        showmsg(text + QStringLiteral("建立失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::setOpenLibraryType(const QString &text, int32_t type)
{
    try {
        const writeOutcome typed =
            m_libOpen ? m_cbook->setLibraryTypeOutcome(type) : writeOutcome::refused(QStringLiteral("书库未打开"));
        if (typed.outcome() != writeOutcome::failed)
            fillSearchKinds();
        const QString named = text + QStringLiteral("<") + m_cbook->myDBName();
        showmsg(typed.told(named + QStringLiteral(">设置成功!"), named + QStringLiteral(">设置失败!"),
                           named + QStringLiteral(">的类型"), QStringLiteral("设置")),
                0);
    } catch (const std::exception &e) {
        showmsg(text + QStringLiteral("设置失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::convertLibraryToNewVersion()
{
    try {
        showmsg(QString(), 0);
        const QString file = clsFilePath().getAfile(this, QStringLiteral("请选择书库数据库文件"), true,
                                                    ModPublic::workPath(), kLaunchLibraryFilter);
        if (file.isEmpty())
            return;
        // A separate object on a worker, in the window's wait: the open library stays open and untouched, and a
        // disk that does not answer holds the wait, not the window. A stop leaves the file as the disk will have
        // it: its conversion is one transaction, which may still be committed once the disk answers.
        FilePaneDiskJob job(this, client ? client : this, [this](const QString &line) { showmsg(line, 1); });
        const std::optional<writeOutcome> answer =
            job.run<writeOutcome>(QStringLiteral("正在转换<%1>…").arg(file), [file] {
                ctreebook converter;
                return converter.convertToNewVerOutcome(file);
            });
        const writeOutcome converted = answer          ? *answer
                                       : job.stopped() ? writeOutcome::unknown(1, QStringLiteral("已中止"))
                                                       : writeOutcome::of(0, true, job.notStarted());
        // A conversion whose commit failed at its sync may have been made all the same.
        showmsg(converted.told(file + QStringLiteral(" 转换成功。"), file + QStringLiteral(" 转换失败。"),
                               file + QStringLiteral(" 的转换"), QStringLiteral("完成")),
                0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("转换失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::showManual()
{
    try {
        const QString file = platform::appPath() + QStringLiteral("ZelvaneManager使用手册.doc");
        // The PDF beside it stands in when the desktop has no program for Word documents.
        if (!CMediaShow::manualThere(file)) {
            showmsg(QStringLiteral("手册没找到！"), 0);
            return;
        }
        hideListPanes();
        if (m_cmedia)
            m_cmedia->showManual(file);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("手册打开出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::openNotesEditor()
{
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || !m_libOpen)
        return;
    // The editor reads the item's notes and links: the categories above it are opened first.
    if (!unlockCurrentNode())
        return;
    const int32_t bookID = LibraryTreeSink::idOf(node);
    FormNote &editor = FormNote::instance();
    editor.setCbook(m_cbook.get());
    editor.setBookID(bookID);
    editor.showNotes();
}

void FormZelvaneManager::showFullWindowOfSelection()
{
    try {
        const int32_t id = LibraryTreeSink::idOf(tvw1->currentItem());
        if (id <= 0 || !m_libOpen)
            return;
        // The view reads the item's content: the categories above it are opened first.
        if (!unlockCurrentNode())
            return;
        showFullWindow(id);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("全窗口浏览出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::showFullWindow(int32_t id)
{
    try {
        clsFilePath fp;
        StoreReport report(*m_cbook);
        // The name in a refusal only shows; the tree's node has it without a read.
        const auto title = [&] {
            QTreeWidgetItem *node = tvw1->currentItem();
            if (node && LibraryTreeSink::idOf(node) == id)
                return node->text(0);
            return libraryRecords(*m_cbook).shownBT(id);
        };
        // An item that cannot be shown says why, as the main pane does: what the store said of a damaged content
        // first, else the read's reason. Never an empty document in its place.
        const auto cannotShow = [&](const QString &reason) {
            const QString said = report.description();
            showmsg(!said.isEmpty() ? said : ModPublic::unreadableText(title(), reason), 0);
        };
        const readResult<QString> format = libraryRecords(*m_cbook).gsByIDResult(id);
        if (format.isFailed()) {
            cannotShow(format.reason());
            return;
        }
        const QString gs = format.partialValue();
        if (fp.isJpgLiked(gs)) {
            openPictureBrowserOnSelection();
            return;
        }
        if (gs.isEmpty() || !m_cmedia || !m_cmedia->showOK(gs)) {
            showmsg(QStringLiteral("这种类型文档不能全窗口浏览。"), 0);
            return;
        }
        QByteArray bytes;
        const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(id, bytes);
        if (read.isFailed()) {
            cannotShow(read.reason());
            return;
        }
        if (!read.ok()) {
            showmsg(QStringLiteral("不能读取<") + title() + QStringLiteral(">的内容"), 0);
            return;
        }
        const QString file = fp.tmpFileName(gs);
        if (file.isEmpty() || (bytes.isEmpty() ? !fp.createNullFile(file) : fp.saveBinFile(file, bytes) != 1)) {
            showmsg(QStringLiteral("全窗口浏览出错：不能写临时文件"), 0);
            return;
        }
        FormMedia view(this);
        view.setShowFileName(file);
        view.setShowFileGS(gs);
        if (m_cmedia)
            m_cmedia->stopVoice();
        view.exec();
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("全窗口浏览出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::openPictureBrowserOnSelection()
{
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || !m_libOpen)
        return;
    // The browser pages through the pictures below the category: its password comes first.
    if (!unlockCurrentNode())
        return;
    // The browser pages the category of an item, or the category itself, from the selected node.
    openPictureBrowser();
}
