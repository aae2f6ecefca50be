#pragma once
// The full-window view: one file over the whole window in its own display object, with a status bar below.
// The opener sets the file and its format, then shows the window modally; the file is shown each time the
// window is activated. Esc, and Q with Shift, Ctrl or Alt, close it.
#include "display/TextView.h"

#include <QDialog>
#include <QString>

class CMediaShow;
class QStatusBar;
class QTextEdit;

class FormMedia : public QDialog
{
    Q_OBJECT
public:
    explicit FormMedia(QWidget *parent = nullptr);
    ~FormMedia() override;

    void setShowFileName(const QString &file) { m_showFileName = file; }
    void setShowFileGS(const QString &format) { m_showFileGS = format; }
    QString showFileName() const { return m_showFileName; }
    QString showFileGS() const { return m_showFileGS; }

    CMediaShow *cmedia() const { return m_cmedia; }
    QStatusBar *StatusBar1() const { return m_statusBar1; }
    TextView *rt1() const { return m_rt1; }

    // Lays the display out over the window above the status bar.
    void layoutDisplay();
    // Lays out and shows the file, as activation does.
    void showContent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // True when the key closes the window.
    static bool isClosingKey(int keyCode, int shift);
    void cmedia_keyDown(qintptr hwnd, int16_t KeyCode, int16_t Shift, bool &handled);
    void cmedia_showMsg(qintptr hwnd, const QString &sMsg, bool &handled);
    void paintStatus(const QString &sMsg);

    QString m_showFileName;
    QString m_showFileGS;
    CMediaShow *m_cmedia = nullptr;
    QStatusBar *m_statusBar1 = nullptr;
    TextView *m_rt1 = nullptr;
    bool m_closing = false;
    QString m_statusText;
};
