// The text tab of the file batch processor: replace rules (typed, or kept in rule files) and blank-line
// removal over the selected text files. Files in UTF-16 or UTF-8 are read as such and written back in the
// ANSI code page; a file whose bytes the code page cannot read is left as it is.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/RuleFileIO.h"

#include <QApplication>
#include <QTreeWidget>

namespace ui = RenameTabControls;
using ui::ticked;

namespace {
const QString kFilter = QStringLiteral("txt|*.txt");
} // namespace

void Form批量处理文件::buildTextTabs()
{
    RuleFileIO::addRuleBox(SSTab1, 12);
    QHBoxLayout *r = ui::addRow(SSTab1, 12);
    ui::check(r, "Check12", QStringLiteral("包括子目录"), true);
    r->addStretch();
    connect(ui::button(r, "Command17", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件")),
            &QPushButton::clicked, this, [this] { searchTexts(); });
    connect(ui::button(r, "Command18", QStringLiteral("保存串定义")), &QPushButton::clicked, this, [this] {
        const QString chosen = RuleFileIO::saveRules(this, m_ruleSaveFile, kFilter);
        if (!chosen.isEmpty())
            m_ruleSaveFile = chosen;
    });
    connect(ui::button(r, "Command19", QStringLiteral("载入串定义")), &QPushButton::clicked, this, [this] {
        const QString chosen = RuleFileIO::loadRules(this, m_ruleLoadFile, lastFolder, kFilter);
        if (!chosen.isEmpty())
            m_ruleLoadFile = chosen;
    });
    connect(ui::button(r, "Command32", QStringLiteral("执行替换")), &QPushButton::clicked, this,
            [this] { executeTextOp(4); });
    connect(ui::button(r, "Command50", QStringLiteral("执行除去空行")), &QPushButton::clicked, this,
            [this] { executeTextOp(7); });
}

void Form批量处理文件::searchTexts()
{
    const QString folder = sourceFolder();
    if (busy() || folder.isEmpty())
        return;
    WaitCursor wait;
    searchRows(11, folder, QStringLiteral("txt"), true, ticked(this, "Check12"));
}

void Form批量处理文件::executeTextOp(int code)
{
    if (busy())
        return;
    WaitCursor wait;
    if (code == 4)
        m_strOP.setSrcRep(RuleFileIO::ruleText(this));
    const int n = doBatchOp(lvws[11], code);
    showStatus(runResult(QStringLiteral("共替换 ") + QString::number(n) + QStringLiteral(" 个文件.")));
}
