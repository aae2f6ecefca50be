// The library batch editor's side of the text tabs: the replace rules handed to the library, and the tab
// 删除起始空行, which only this window has: the removal of the blank lines a document starts with. The
// rewriting itself is the library's: it refuses documents that are not text and stores nothing unchanged.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameTabControls.h"
#include "store/libraryWriteBatch.h"

#include "store/ctreebook.h"
#include "store/writeOutcome.h"

#include <QApplication>
#include <QTreeWidget>

namespace ui = RenameTabControls;
using ui::ticked;

void Form批量修改书库::buildLeadingBlankTab()
{
    // 删除起始空行
    QHBoxLayout *r = ui::addRow(SSTab1, 15);
    ui::edit(r, "Text37", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::check(r, "Check14", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command37", QStringLiteral("搜索文档"), QStringLiteral("按现定类型搜索文档")),
            &QPushButton::clicked, this, [this] {
                const int32_t source = getSourceLxid();
                if (!source)
                    return;
                WaitCursor wait;
                searchRows(14, source, findChild<QLineEdit *>(QStringLiteral("Text37"))->text(), true,
                           ticked(this, "Check14"));
            });
    connect(ui::button(r, "Command28", QStringLiteral("执行删除")), &QPushButton::clicked, this,
            [this] { removeLeadingBlankLines(); });
}

void Form批量修改书库::setReplaceRules(const QString &rules)
{
    m_cbook->setSrcRep(rules);
}

void Form批量修改书库::removeLeadingBlankLines()
{
    if (busy() || !m_cbook)
        return;
    WaitCursor wait;
    int n = 0;
    {
        BusyScope scope(*this);
        abortFlag = false;
        clearRunFailure();
        runStarted();
        RunCount count(*this);
        QTreeWidget *list = lvws[14];
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (runMustStop())
                break;
            if (abortFlag) {
                noteRunStopped();
                break;
            }
            QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            if (!item->isSelected() || row < 0 || row >= rowCount(14))
                continue;
            showStatus(QStringLiteral("处理... ") + item->text(0));
            // The library refuses what is not text: a picture keeps its bytes. A text with no leading blank
            // line is done as it stands.
            const writeOutcome done = m_cbook->deletePreNullLineOutcome(rows(14)[static_cast<size_t>(row)].id);
            if (done.complete()) {
                if (m_writeBatch)
                    m_writeBatch->rowStored();
                count.rowDone();
                if (!count.settle())
                    break;
            } else if (done.interrupted()) {
                runFailed(done.reason());
                break;
            }
        }
        n = count.finish();
        m_runWrote = n > 0;
        runEnded();
    }
    showStatus(runResult(QStringLiteral("共更改 ") + QString::number(n) + QStringLiteral(" 条记录。")));
}
