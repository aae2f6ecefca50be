// The text tabs of the library batch editor: replace rules (typed, or kept in rule files) and blank-line
// removal over the selected text documents, and the removal of the blank lines a document starts with. The
// rewriting itself is the library's: it refuses documents that are not text and stores nothing unchanged.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/RuleFileIO.h"

#include "store/ctreebook.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace ui = RenameTabControls;
using ui::ticked;

namespace {
const QString kFilter = QStringLiteral("文本文件(txt)|*.txt");
} // namespace

void Form批量修改书库::buildTextTabs()
{
    // 文本内容替换
    RuleFileIO::addRuleBox(SSTab1, 12);
    QHBoxLayout *r = ui::addRow(SSTab1, 12);
    ui::check(r, "Check12", QStringLiteral("包括子书类"), true);
    r->addStretch();
    connect(ui::button(r, "Command17", QStringLiteral("搜索文档"), QStringLiteral("按限定类型搜索文档")),
            &QPushButton::clicked, this, [this] { searchTexts(); });
    connect(ui::button(r, "Command18", QStringLiteral("保存串定义")), &QPushButton::clicked, this,
            [this] { saveRules(); });
    connect(ui::button(r, "Command19", QStringLiteral("载入串定义")), &QPushButton::clicked, this,
            [this] { loadRules(); });
    connect(ui::button(r, "Command32", QStringLiteral("执行替换"), QStringLiteral("在书库中按定义替换选定文档内容")),
            &QPushButton::clicked, this, [this] { executeTextOp(4); });
    connect(ui::button(r, "Command50", QStringLiteral("除去空行"), QStringLiteral("在书库中删除选定文档中的空行")),
            &QPushButton::clicked, this, [this] { executeTextOp(7); });

    // 删除起始空行
    r = ui::addRow(SSTab1, 15);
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

void Form批量修改书库::searchTexts()
{
    if (busy())
        return;
    WaitCursor wait;
    const int32_t source = getSourceLxid();
    if (!source)
        return;
    searchRows(11, source, QStringLiteral("txt"), true, ticked(this, "Check12"));
}

void Form批量修改书库::saveRules()
{
    const QString chosen = RuleFileIO::saveRules(this, m_ruleSaveFile, kFilter);
    if (!chosen.isEmpty())
        m_ruleSaveFile = chosen;
}

void Form批量修改书库::loadRules()
{
    const QString chosen = RuleFileIO::loadRules(this, m_ruleLoadFile, QString(), kFilter);
    if (!chosen.isEmpty())
        m_ruleLoadFile = chosen;
}

void Form批量修改书库::executeTextOp(int code)
{
    if (busy() || !m_cbook)
        return;
    WaitCursor wait;
    // An empty box loads an empty rule list: rules another window gave the library object never apply here.
    if (code == 4)
        m_cbook->setSrcRep(RuleFileIO::ruleText(this));
    const int n = doBatchOp(lvws[11], code);
    showStatus(runResult(QStringLiteral("共替换 ") + QString::number(n) + QStringLiteral(" 个文档.")));
}

void Form批量修改书库::removeLeadingBlankLines()
{
    if (busy() || !m_cbook)
        return;
    WaitCursor wait;
    int n = 0;
    {
        BusyScope scope(*this);
        clearRunFailure();
        runStarted();
        QTreeWidget *list = lvws[14];
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (runMustStop())
                break;
            QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            if (!item->isSelected() || row < 0 || row >= rowCount(14))
                continue;
            showStatus(QStringLiteral("处理... ") + item->text(0));
            // The library refuses what is not text: a picture keeps its bytes.
            m_cbook->clearLastError();
            if (m_cbook->deletePreNullLine(rows(14)[static_cast<size_t>(row)].id)) {
                ++n;
            } else if (!m_cbook->lastError().isEmpty()) {
                runFailed(m_cbook->lastError());
                break;
            }
        }
    }
    showStatus(runResult(QStringLiteral("共更改 ") + QString::number(n) + QStringLiteral(" 条记录。")));
}
