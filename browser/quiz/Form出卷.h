#pragma once
// The test-paper composer: chapters gathered into a pool, a number of different questions drawn from it at
// random, and two documents built from them, the paper with the question parts and the reference answers
// with the answer parts, each question under its heading 【第n题】. Both are shown in the window's own pane
// and saved as copies under names the user chooses.
#include "store/readResult.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class FilePaneDiskJob;
class ctreebook;
namespace platform {
class DocxDocument;
}
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTimer;

// No Q_OBJECT: the meta-object compiler does not take the class's name; it has no signals or slots of its own.
class Form出卷 : public QDialog
{
public:
    explicit Form出卷(QWidget *parent = nullptr);
    ~Form出卷() override;

    // Set by the opener before the window is shown.
    ctreebook *cbook = nullptr;
    QString formName;
    qint32 bookID = 0;

    QWidget *Picture1 = nullptr;
    QPushButton *Command8 = nullptr;
    QListWidget *List1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command6 = nullptr;
    QTextEdit *rt1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QTimer *Timer1 = nullptr;

    // Appends the questions of chapter id, at any depth, to the pool; answers the pool's new size, or a
    // failure (nothing added) when the chapter cannot be listed whole.
    readResult<qint32> addIDS(qint32 id);
    // The pool from every chapter listed, in list order.
    void rebuildPool();
    // Adds the chapter of id (an item's category) to the list and its questions to the pool.
    qint32 addChapter(qint32 id);
    // Draws the paper's questions and builds its two documents (button 出卷).
    void compose();
    // Builds and saves the two documents of the drawn questions; answers the paper's name, "" on failure.
    QString composePaper(QString &paperFile, QString &answersFile);
    // Saves a copy of the paper (true) or of the answers under a name the user chooses.
    void saveDocument(bool paper);
    // Shows the paper (true) or the answers in the pane, when composed.
    void showDocument(bool paper);
    // Panel 0 is panel 1.
    void showStatus(const QString &text, int panel);
    QString panelText(int panel) const;

    const std::vector<qint32> &pool() const { return m_pool; }
    const std::vector<qint32> &selected() const { return m_selected; }
    QString paperFile() const { return m_paperFile; }
    QString answersFile() const { return m_answersFile; }
    bool composing() const { return m_composing; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void formLoad();
    void unload();
    void chooseChapter();
    void drawQuestions(qint32 count);
    // Reads and parses the drawn question id, the number-th of the paper; false with the reason when it cannot.
    bool readQuestion(qint32 id, qint32 number, platform::DocxDocument &source, QString &reason);
    void setBusy(bool busy);
    // Runs a read of the library's chapters as one long command, 中止 its stop control; nested reads join it.
    void runReading(const std::function<void()> &work);
    // After a read or a paper: the keys go back from 中止 to the control that had them before, if any.
    void giveKeysBack(QWidget *before);
    // Where a paper or its answers go into a file the user named: written on a worker, the window waiting with
    // its seconds and 中止, so that a mount that stops answering holds the save and not the window.
    FilePaneDiskJob &disk();

    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_abort = false;
    bool m_composing = false;
    bool m_reading = false;
    // The last chapter's read was stopped by 中止 (or a close) before it ended.
    bool m_poolStopped = false;
    // Items left out of the pool for their size, since the pool was last built from nothing.
    qint32 m_tooLarge = 0;
    std::vector<qint32> m_pool;
    std::vector<qint32> m_selected;
    QString m_paperFile;
    QString m_answersFile;
    // What the last composition adds to "出卷完成！": its failure, or the questions it could not read.
    QString m_note;
    QString m_panelTexts[3];
    std::unique_ptr<FilePaneDiskJob> m_disk;
};
