#pragma once
// The notes editor: the text note, the file note and the three links of one library item, in a window that
// does not block the main window. The text note is plain text; the file note is any file kept with the item,
// shown read-only by the editor's own display object; a link is another record of the same library, chosen
// with the item picker.
//
// One object per process. The notes are read when the window loads; closing it asks before unsaved text is
// lost. The four file dialogs share one remembered path for the whole run, the program folder at first.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "store/ctreebook.h"

#include <cstdint>
#include <memory>

class FilePaneDiskJob;

class CMediaShow;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTextEdit;

class FormNote : public QWidget
{
    Q_OBJECT
public:
    static FormNote &instance();
    // Tests: destroys the window, so that the next instance() starts as in a new process.
    static void dropInstance();
    ~FormNote() override;

    void setCbook(ctreebook *book) { m_cbook = book; }
    ctreebook *cbook() const { return m_cbook; }
    // The item whose notes are shown. An open window handed another item first asks whether to keep the
    // unsaved text of the notes it shows (which are stored into their own item), then shows the new item's.
    void setBookID(int32_t id);
    int32_t bookID() const { return m_bookID; }
    // Loads the notes when the window is not loaded, and shows it.
    void showNotes();
    bool changed() const { return m_changed; }
    QString dialogPath() const { return m_dialogPath; }
    CMediaShow *cmedia() const { return m_cmedia; }

    // The commands of the buttons and the link list.
    void Command1_Click(); // 从文件载入 (text note)
    void Command2_Click(); // 保存到文件 (text note)
    void Command3_Click(); // 从文件载入 (file note)
    void Command4_Click(); // 保存到文件 (file note)
    void Command5_Click(); // 保存
    void Combo1_Click(int index);

    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *Combo1 = nullptr;
    QTextEdit *rt1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QTextEdit *rt2 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FormNote();
    void load();
    // Reads the item's notes into the window.
    void readNotes();
    void fillLinks();
    // The save question for unsaved text; then the changed flag is reset. False when the text was to be saved
    // and the library refused it (the user has been told why): the text is still unsaved.
    bool askToSave();
    // Stores the text note; false, with the reason in the status bar, when the library refused it.
    bool saveTextNote();
    void layoutControls();
    void showStatus(const QString &text);
    // Where a note goes into a file the user named: written on a worker, the window waiting with its seconds and
    // 中止, so that a mount that stops answering holds the save and not the window.
    FilePaneDiskJob &disk();
    // True, after "书库是只读的，不能保存" in the status bar, when the library may not be written.
    bool refusedAsReadOnly();

    // The caller's library; it may go before this window does.
    QPointer<ctreebook> m_cbook;
    int32_t m_bookID = 0;
    bool m_changed = false;
    bool m_loaded = false;
    bool m_reading = false;
    QString m_dialogPath;
    QPointer<CMediaShow> m_cmedia;
    std::unique_ptr<FilePaneDiskJob> m_disk;
};
