#pragma once
// The rule box of the text-replacement tab in both batch windows, and saving and loading it as a rule file
// (查找替换串定义文件: the replace rule list as a plain ANSI text file, one rule a line).
#include <QString>

class BatchFrame;
class QPlainTextEdit;
class QTabWidget;

namespace RuleFileIO {
// Builds the rule box Text26 with its captions at the top of the tab page.
QPlainTextEdit *addRuleBox(QTabWidget *tabs, int tab);
// The rule box's text with CR LF line ends, as rule lists are kept.
QString ruleText(const BatchFrame *window);
// Asks for a file to save the rule box in, starting at `remembered` (the program folder when empty); asks
// before replacing an existing file, and replaces it whole or not at all, read-only too; a failed write is
// said in the status bar. Answers the file chosen, "" when cancelled.
QString saveRules(BatchFrame *window, const QString &remembered, const QString &filter);
// Asks for a rule file, starting at `remembered`, else at `fallbackFolder`, else the program folder; an
// existing file's text, read in the ANSI code page, replaces the rule box's. Answers the file chosen.
QString loadRules(BatchFrame *window, const QString &remembered, const QString &fallbackFolder, const QString &filter);
} // namespace RuleFileIO
