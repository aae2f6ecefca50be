// The pre-store library: a category of one library collects copies of records chosen in any library opened
// afterwards. Nothing of it is saved; it lasts as long as the window.
#include "manager/FormZelvaneManager.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "platform/db/BusyWait.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublic_passwords.h"

#include <QTreeWidget>

#include <optional>

namespace {
const QString kNotReady = QStringLiteral("预存库还没设置好！请先设好预存库才能预存新内容。");
} // namespace

void FormZelvaneManager::menu_将当前库设为预存库_Click()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return;
        int32_t id = static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        if (id <= 0)
            return;
        // Copies go under a category: an item stands for the category that holds it. A record that cannot be
        // read sets nothing, and says why.
        const readResult<bool> category = m_cbook->isPathResult(id);
        const readResult<qint32> parent =
            category.ok() && !category.value() ? m_cbook->pidByIDResult(id) : readResult<qint32>::of(id);
        if (category.isFailed() || parent.isFailed()) {
            showmsg(QStringLiteral("预存库没有设置: ") + (category.isFailed() ? category.reason() : parent.reason()),
                    0);
            return;
        }
        if (!category.ok() || parent.value() <= 0) {
            showmsg(QStringLiteral("预存库没有设置: 选定的记录已不在书库中"), 0);
            return;
        }
        id = parent.value();
        m_preStorePath = m_cbook->myDBName();
        m_preStoreTargetId = id;
        if (m_preStoreBook)
            m_preStoreBook->closeDB();
        m_preStoreBook.reset();
        m_preStoreOpen = false;
        showmsg(QStringLiteral("当前书库已被设为预存库。现可以转到其他库往预存库存于内容了。"), 0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("预存库设置出错：") + QString::fromUtf8(e.what()), 0);
    }
}

bool FormZelvaneManager::storeToPrestore(int32_t id)
{
    try {
        if (id <= 0 || !m_libOpen)
            return false;
        if (!m_preStoreOpen) {
            if (m_preStoreBook)
                m_preStoreBook->closeDB();
            m_preStoreBook.reset();
            // A pre-store library another program holds (or one this user may not write) is refused for that
            // reason, not taken for one never set. The test, the look at its locks and the open wait for another
            // program's lock one time-out in all.
            std::optional<dao::BusyWait> oneWait(std::in_place);
            if (m_preStorePath.isEmpty() || !clsFilePath().isTreeBookDB(m_preStorePath)) {
                const QString refusal =
                    m_preStorePath.isEmpty() ? QString() : ModPublic::libraryAccessRefusal(m_preStorePath);
                oneWait.reset();
                showmsg(refusal.isEmpty() ? kNotReady : QStringLiteral("预存失败: ") + refusal, 99);
                return false;
            }
            auto book = std::make_unique<ctreebook>();
            // A file that does not open stays unopened: the next store tries it again.
            if (!book->openDB(m_preStorePath)) {
                oneWait.reset();
                const QString why = book->lastError();
                showmsg(
                    QStringLiteral("预存失败: ") +
                        (why.isEmpty() ? QStringLiteral("文件 ") + m_preStorePath + QStringLiteral(" 不能打开") : why),
                    99);
                return false;
            }
            oneWait.reset();
            m_preStoreBook = std::move(book);
            m_preStoreOpen = true;
        }
        // The destination may have been deleted since it was set (in this window or another program); one that
        // cannot be read is not taken for gone.
        const readResult<bool> target =
            m_preStoreOpen ? m_preStoreBook->isPathResult(m_preStoreTargetId) : readResult<bool>::none(false);
        if (target.isFailed()) {
            showmsg(QStringLiteral("预存失败: ") + target.reason(), 1);
            return false;
        }
        if (!target.value()) {
            if (m_preStoreBook)
                m_preStoreBook->closeDB();
            m_preStoreBook.reset();
            m_preStoreOpen = false;
            showmsg(kNotReady, 99);
            return false;
        }
        // The copy reads everything below id: the passwords on the way come first, asked inside the command,
        // so that a close or a signal while one is asked answers it as its cancel would and waits for the command.
        // The count is of the records the pre-store library really committed.
        std::optional<writeOutcome> stored;
        ModPublic::PasswordStep step;
        {
            LongCommand command(this);
            step = ModPublic::unlockPathTo(*m_cbook, id);
            if (step)
                stored = m_cbook->pasteLXToOutcome(id, m_preStoreTargetId, *m_preStoreBook);
        }
        if (!stored) {
            showmsg(step.statusText(), 1);
            return false;
        }
        const qint64 n = stored->count();
        if (!stored->complete()) {
            // A last batch that may stand is counted apart, never as not stored.
            showmsg(QStringLiteral("预存") +
                        stored->told(QString(),
                                     QStringLiteral("失败: ") + stored->reason() + QStringLiteral("。共 ") +
                                         QString::number(stored->count()) + QStringLiteral(" 条记录存入 ") +
                                         ModPublic::shownTitle(*m_preStoreBook, m_preStoreTargetId),
                                     QString(), QStringLiteral("保存"), QStringLiteral("条记录")),
                    1);
            return false;
        }
        showmsg(QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 条记录从 ") +
                    ModPublic::shownTitle(*m_cbook, id) + QStringLiteral(" 移动到 ") +
                    ModPublic::shownTitle(*m_preStoreBook, m_preStoreTargetId),
                1);
        return n > 0;
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("预存失败: ") + QString::fromUtf8(e.what()), 1);
        return false;
    }
}
