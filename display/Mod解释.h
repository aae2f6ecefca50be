#pragma once
// Word and character explanations from the dictionary database "中英字词库.mdb": Chinese words, idioms and
// characters, and English words. The database is only read: it is opened once when the main window has loaded
// and closed when it unloads; a dictionary put in place later is seen at the next start. Without it every
// explanation is empty, never "无解释！".
//
// Each of the four tables (ci, 成语, hz, english) is looked up by an equality seek on its index "primaryKey",
// which compares text without case. A table the file lacks answers nothing; the others still answer. A dictionary
// that cannot be read answers "读取词典出错：" and the reason where the explanation would stand, never a silent
// nothing.
#include "store/readResult.h"

#include <QString>

class QTextEdit;

namespace Mod解释 {
inline constexpr const char *dictionaryFileName = "中英字词库.mdb";

// The folder searched first ("" = only the program folder is searched). The browser sets it from its settings.
QString dictionaryFolder();
void setDictionaryFolder(const QString &folder);

// The number of tables opened; nothing there when no dictionary file is found; failed with the reason when the
// file does not open (the dictionary stays closed) or one of its tables does not (the others answer).
readResult<int> openDictionary();
// What a status bar says when openDictionary failed, in the words of the other read failures:
// "获取数据错误: 词典: <reason>".
QString openFailureText(const QString &reason);
void closeDictionary();
bool dictionaryIsOpen();
// The file the open dictionary was read from ("" when none).
QString dictionaryPath();

// The explanation of a word, blanks at its ends removed first: "无解释！" when the dictionary has none; "" when
// the dictionary is closed, the word is empty or wider than 30 ANSI bytes, or it is one character that the
// character table lacks; "读取词典出错：" and the reason when the dictionary could not be read.
QString explainWord(const QString &word);
// The word or Chinese character at the caret of the text box ("" when there is none).
QString wordAtCaret(QTextEdit *textControl);
// Explains the selection (or the word at the caret) of the text box: as its plain tooltip in explanation
// mode 1, else in a balloon of the current tooltip window.
void showWordTip(QTextEdit *textControl);

// The rules the look-ups follow, for readers and tests.
// A character that ends a word: digits, blanks, ASCII punctuation, and the double-byte symbols up to "，".
bool isWordBreak(QChar ch);
// A dictionary field without the control characters and blanks at its front and the blanks at its back.
QString trimDictText(const QString &s);
} // namespace Mod解释
