// The text-replacement tab of both windows: replace rules (typed, or kept in rule files) and blank-line removal
// over the selected text items. The rewriting itself is the source's: the library refuses documents that are
// not text and stores nothing unchanged; a file is read in its own encoding and written back in the ANSI code
// page.
#include "manager/batch/BatchFrame.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/RuleFileIO.h"

#include <QApplication>
#include <QTreeWidget>

namespace textui = RenameTabControls;

void BatchFrame::buildTextTabs()
{
    const bool lib = m_library;
    RuleFileIO::addRuleBox(SSTab1, 12);
    QHBoxLayout *r = textui::addRow(SSTab1, 12);
    textui::check(r, "Check12", QStringLiteral("包括") + subGroupNoun(), true);
    r->addStretch();
    connect(textui::button(r, "Command17", QStringLiteral("搜索") + itemNoun(), searchTip()), &QPushButton::clicked,
            this, [this] { searchTexts(); });
    connect(textui::button(r, "Command18", QStringLiteral("保存串定义")), &QPushButton::clicked, this,
            [this] { saveRules(); });
    connect(textui::button(r, "Command19", QStringLiteral("载入串定义")), &QPushButton::clicked, this,
            [this] { loadRules(); });
    connect(lib ? textui::button(r, "Command32", QStringLiteral("执行替换"),
                                 QStringLiteral("在书库中按定义替换选定文档内容"))
                : textui::button(r, "Command32", QStringLiteral("执行替换")),
            &QPushButton::clicked, this, [this] { executeTextOp(4); });
    connect(
        lib ? textui::button(r, "Command50", QStringLiteral("除去空行"), QStringLiteral("在书库中删除选定文档中的空行"))
            : textui::button(r, "Command50", QStringLiteral("执行除去空行")),
        &QPushButton::clicked, this, [this] { executeTextOp(7); });
}

QString BatchFrame::ruleFileFilter() const
{
    return m_library ? QStringLiteral("文本文件(txt)|*.txt") : QStringLiteral("txt|*.txt");
}

void BatchFrame::searchTexts()
{
    if (busy())
        return;
    WaitCursor wait;
    if (takeSource())
        searchSource(11, QStringLiteral("txt"), true, textui::ticked(this, "Check12"));
}

void BatchFrame::saveRules()
{
    const QString chosen = RuleFileIO::saveRules(this, m_ruleSaveFile, ruleFileFilter());
    if (!chosen.isEmpty())
        m_ruleSaveFile = chosen;
}

void BatchFrame::loadRules()
{
    const QString chosen = RuleFileIO::loadRules(this, m_ruleLoadFile, ruleFolder(), ruleFileFilter());
    if (!chosen.isEmpty())
        m_ruleLoadFile = chosen;
}

void BatchFrame::executeTextOp(int code)
{
    if (busy() || !sourceOpen())
        return;
    WaitCursor wait;
    // An empty box loads an empty rule list: rules given elsewhere never apply here.
    if (code == 4)
        setReplaceRules(RuleFileIO::ruleText(this));
    const int n = doBatchOp(lvws[11], code);
    showStatus(runResult(QStringLiteral("共替换 ") + countOf(n)));
}
