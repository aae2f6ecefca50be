#pragma once
// The practice window: one chapter of a question bank asked one question at a time, in order or at random;
// a typed answer is judged against the right answer read from the question document, the pass is scored and
// graded, and every judged answer is kept in the answer database, listed by day.
//
// The question shown and the answer part are drawn in the window's own text panes. Counts are 32-bit. An
// unreadable question says why in status panel 1 and is neither counted, judged nor recorded.
#include "browser/quiz/QuestionRecord.h"
#include "store/answerDatabase.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class ctreebook;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTextEdit;
class QTimer;
class QTreeWidget;

// No Q_OBJECT: the meta-object compiler does not take the class's name; it has no signals or slots of its own.
class Form试题库答题 : public QDialog
{
public:
    explicit Form试题库答题(QWidget *parent = nullptr);
    ~Form试题库答题() override;

    // Set by the opener before the window is shown.
    ctreebook *cbook = nullptr;
    QString formName;
    qint32 bookID = 0;

    QComboBox *Combo1 = nullptr;
    QPushButton *Command8 = nullptr;
    QLabel *Label9 = nullptr;
    QWidget *Picture1 = nullptr;
    QRadioButton *Option2[2] = {nullptr, nullptr};
    QLabel *Label7 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QTextEdit *rt1 = nullptr;
    QTextEdit *rt2 = nullptr;
    QTreeWidget *lvw1 = nullptr;
    QPushButton *Command6 = nullptr;
    QWidget *Picture2 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command10 = nullptr;
    QPushButton *Command5 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label6 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    // 中止: shown while the library is read (a chapter's questions listed, a question read); it, or Esc on it, stops
    // the read at its next item.
    QPushButton *Command11 = nullptr;

    // The chapter of id (an item's category) becomes the chapter; its questions at any depth the pool.
    void setChapter(qint32 id);
    // The next question of the pass, or the pass's end with its grade.
    void nextQuestion();
    // Fetches and splits question id; answers its content length.
    qint32 loadQuestion(qint32 id);
    // "内容": the question part in the question pane; "答案": the answer part in the answer pane.
    void showQuestionPart(const QString &which);
    void showAnswer();
    void setPanesVisible(bool visible);
    // Judges the typed answer (lowerCase: the button, which also lower-cases what is kept).
    void checkAnswer(bool lowerCase);
    // The records of one day, "yyyyMMdd".
    void showAnswerHistory(const QString &day);
    // Panel 0 is panel 1.
    void showStatus(const QString &text, int panel);
    QString panelText(int panel) const;

    const QuestionRecord &question() const { return m_rec; }
    const std::vector<qint32> &pool() const { return m_pool; }
    bool answered() const { return m_answered; }
    // Whether the last read of the library was stopped by 中止 (or a close) before it ended.
    bool readStopped() const { return m_readStopped; }
    bool randomOrder() const { return m_random; }
    QString tableName() const { return m_tableName; }
    // The pass's counts, kept for the whole run: a later opening continues them until a chapter is chosen or
    // a pass ends.
    static qint32 presentedCount();
    static qint32 correctCount();
    static void resetCounts();

    // The grade of a score (0 … 100).
    static QString gradeText(double score);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void formLoad();
    void unload();
    void layoutArea();
    void chooseChapter();
    void chapterFromHistory(int index);
    void startPass();
    void clearAllRecords();
    // Runs a read of the library as one long command, 中止 its stop control; nested reads join the outer one.
    void runReading(const std::function<void()> &work);
    // A progress line of the read in panel 1, letting messages run; false once the read is to stop.
    bool readingStep(const QString &line);
    QString summary() const;
    // Whether panel 1 shows the text whole at the window's present width.
    bool fitsStatusPanel(const QString &text) const;

    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_loadFailed = false;
    std::vector<qint32> m_pool;
    qint32 m_passCounter = 0;
    bool m_answered = false;
    // The question on screen was read and belongs to the pass the counts describe.
    bool m_readable = false;
    bool m_inPass = false;
    bool m_random = false;
    bool m_reading = false;
    bool m_stopRead = false;
    bool m_readStopped = false;
    // What panel 1 showed before the read, and the read's last progress line.
    QString m_beforeReading;
    QString m_readingLine;
    QuestionRecord m_rec;
    QString m_tableName;
    answerDatabase m_answers;
    QString m_panelTexts[3];
    QWidget *m_area = nullptr;
};
