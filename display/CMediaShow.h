#pragma once
// The content display object: shows one library item or one file inside a rectangle of a host window, in the
// viewer its format's file-type class calls for, or hands it through a temporary file to the desktop's program.
//
// It creates its viewers on the host window (initCls): a container, a picture box, the host's text box moved
// into the container, and the players: PDF, web page and the Office document framer. The two sound-and-video
// players (Windows Media and RealPlayer classes) are made when the first content of their classes is shown, so
// that a media back end that cannot make a player never keeps the host window from opening. Flash has no viewer here;
// Flash and Office documents always open with the desktop's program. Every control it creates is named base + instance
// number (ctlNameID), so several instances can share one host window when their numbers differ.
//
// Events carry the host window's handle so that hosts sharing a handler can tell their own instance. Nothing
// throws out of a public member.
#include "display/FramerControl.h"
#include "display/MediaViewer.h"
#include "display/PictureBox.h"
#include "display/WebViewer.h"

#include <QByteArray>
#include <QObject>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

class QTextEdit;
class ctreebook;
class QWidget;

class CMediaShow : public QObject
{
    Q_OBJECT
public:
    explicit CMediaShow(QObject *parent = nullptr);
    // Removes the players from the host window; the container, the picture box and the text box stay, hidden.
    ~CMediaShow() override;

    // ---- settings made by the host ----
    void setForms(QWidget *host);
    void setRtextbox(QTextEdit *textBox);
    void setCtlNameID(int16_t id);
    void setMenuShow(bool show) { m_menuShow = show; }
    void setDocEditable(bool editable) { m_docEditable = editable; }
    void setPicStrechMode(int16_t mode) { m_picStrechMode = mode; }
    int16_t picStrechMode() const { return m_picStrechMode; }
    void setOldxx(float x) { m_oldxx = x; }
    // The program's default for docEditable in new objects: True in the manager, False in the browser.
    static void setDefaultDocEditable(bool editable);
    // The browser's reading background, drawn by setBackPic behind the text box; none in the manager.
    using BackPicHandler = std::function<void(QTextEdit *textBox, QWidget *pictureBox)>;
    static void setBackPicHandler(BackPicHandler handler);

    // ---- state ----
    void visiable(bool show);
    // Whether the named viewer is visible; for the framer, whether a document is open in it.
    bool ctlVisable(const QString &cname);
    QWidget *currentControl() const { return m_currentControl; }
    // The library item whose content the viewers show (0: none, or a file from outside a library). Emptying
    // the viewers (setCtlOff(nullptr)) forgets it.
    int32_t shownID() const { return m_shownID; }
    bool docShow() const { return m_docShow; }
    // Whether content of the format can be shown inside the object (Flash and Office documents cannot).
    bool showOK(const QString &ext);
    // The host window's handle as the events carry it.
    qintptr hwnd() const;
    bool pic1Visible() const;
    // A viewer by short name, case-insensitive: rt1, picture1, picture3, rm1, web1, dso1, flash1, pdf1, wmp1.
    QWidget *getControl(const QString &cname);

    // ---- viewers ----
    void initCls();
    // Stops the sound and video players; each keeps its file and what it said of it.
    void stopVoice();
    // Makes showobj the current, visible, front-most viewer and stops the others; nullptr stops and hides all.
    void setCtlOff(QWidget *showobj);
    // setCtlOff(nullptr), and the text and picture panes emptied as well: what they held belongs to a library
    // opened anew (its categories closed again), and no command may bring it back into view.
    void forgetShown();
    void setRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void resizeAll();
    // Whether Office documents can be opened: by the desktop's program, always.
    bool docIsAvailable();

    // ---- content ----
    // Opens a link target: a file in the viewer its extension calls for, an internet shortcut's address.
    bool execLink(const QString &Target, const QString &wpath);
    void clearBackPic();
    void setBackPic();
    // Shows an item's content: its bytes (the first n), its format, its title and its id in the library (0:
    // not from a library). Content that no viewer shows is written to tmp/<process>/<id>/<title>.<format>.
    bool showData(const QByteArray &b, int32_t n, const QString &gss, const QString &bt, int32_t id = 0);
    // Shows item id of `book` while it is read when it is a long text for the text pane: the first screen at
    // once, the rest read and checked behind it (a content found damaged then is taken off and reported).
    // Its size with its format in gs; -1 when it is not such an item or its start cannot be read, and the
    // caller reads it whole as any other.
    int32_t showLongText(ctreebook &book, int32_t id, const QString &bt, QString &gs);
    // Shows a file of the given format; wpath is the working folder for the desktop (unused here).
    bool showfile(const QString &ftmp, const QString &gs, const QString &wpath);
    // Shows a user manual given as its Word document: with the desktop's program for Word documents; when the
    // desktop has none, the PDF of the same name beside it, with the desktop's PDF program or else in the PDF
    // view. False when neither file is there (nothing shown, nothing said).
    bool showManual(const QString &docFile);
    // Whether showManual has a file to show: the Word document or its PDF.
    static bool manualThere(const QString &docFile);
    // Colours all text of the text box (a COLORREF).
    void setfc(uint32_t clr);
    // The same for any text box, keeping its caret; an empty box stays empty and types in the colour.
    static void colourAllText(QTextEdit *box, uint32_t clr);
    // Writes the first n bytes of an item to tmp/<process>/<id>/<title>.<format> (mode 0600): a folder per item,
    // so two items of one title never share a file. "" when it could not be written, with the reason in `why`.
    // A copy only for viewing: it is not synced, since a power cut loses nothing the library holds.
    static QString writeTempFile(const QByteArray &b, int32_t n, const QString &format, const QString &bt, int32_t id,
                                 QString *why = nullptr);
    // Draws picture bytes in the picture box: fitted (strechflag non-zero) or at its own size, centred.
    bool showpic(const QByteArray &b, int16_t strechflag);

    // ---- for the host's layout and for tests ----
    QWidget *Picture3() const { return m_picture3; }
    PictureBox *Picture1() const { return m_picture1; }
    QTextEdit *rt1() const { return m_rt1; }
    QPdfView *AcroPDF1() const { return m_acroPDF1; }
    QPdfDocument *pdfObj() const { return m_pdfObj.data(); }
    MediaViewer *wmp1() const { return m_wmp1; }
    MediaViewer *rmBrowser1() const { return m_rmBrowser1; }
    WebViewer *WebBrowser1() const { return m_webBrowser1; }
    FramerControl *FramerControl1() const { return m_framerControl1; }
    bool pdfOK() const { return m_pdfOK; }
    bool flashOK() const { return m_flashOK; }
    // Before the first sound or video is shown: whether the players can be made.
    bool wmpOK() const;
    bool webOK() const { return m_webOK; }
    bool rmOK() const;
    bool dsoOK() const { return m_dsoOK; }

    // A splitter control (property "Tag" = "splitter") dropped on the content at x pixels within the target.
    void dropOnContent(QWidget *source, QWidget *target, int x);

signals:
    void showMsg(qintptr hwnd, const QString &sMsg, bool &handled);
    void resize(qintptr hwnd, int32_t &sz, bool &handled);
    // KeyCode is the key's Windows virtual-key code; Shift: 1 Shift, 2 Ctrl, 4 Alt.
    void keyDown(qintptr hwnd, int16_t KeyCode, int16_t Shift, bool &handled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Raises showMsg with the text.
    void raiseMsg(const QString &text);
    // Tells the user that a viewer module is missing: a message box for instance numbers up to 9, else showMsg.
    void reportMissing(const QString &firstLine, const QString &secondLine);
    void initPDF();
    void initWMP();
    void initWeb();
    void initRM();
    // Makes the two sound-and-video players on first use; a missing one is reported then, once.
    void ensureMediaPlayers();
    // The desktop took nothing: said in the status text and written to the log.
    void reportNotOpened(const QString &text);
    void initDSO();
    void removePlayers();
    void moveToArea(QWidget *control);
    void watch(QWidget *control);
    // Hands the file to the desktop's program; a program is opened only when the user agrees. False when it was
    // not opened; `declined` tells that the user said no, which is no failure to report.
    bool openWithDesktop(const QString &file, bool &declined);
    // A launcher file (.desktop) is shown as text instead of being handed to the desktop.
    bool isDesktopLauncher(const QString &file) const;
    bool showLinkData(const QByteArray &bytes, const QString &format);
    bool openUrlTarget(const QString &target);
    bool showAsText(const QString &file);

    QPointer<QWidget> m_host;
    QPointer<QTextEdit> m_rtextbox;
    int16_t m_ctlNameID = 1;
    bool m_menuShow = true;
    bool m_docEditable;
    int16_t m_picStrechMode = -1;
    float m_oldxx = 0;

    QPointer<QWidget> m_picture3;
    QPointer<PictureBox> m_picture1;
    QPointer<QTextEdit> m_rt1;
    QPointer<QPdfView> m_acroPDF1;
    QPointer<QPdfDocument> m_pdfObj;
    QPointer<MediaViewer> m_wmp1;
    QPointer<MediaViewer> m_rmBrowser1;
    QPointer<WebViewer> m_webBrowser1;
    QPointer<FramerControl> m_framerControl1;
    bool m_pdfOK = false;
    bool m_flashOK = false;
    bool m_wmpOK = false;
    bool m_webOK = false;
    bool m_rmOK = false;
    bool m_dsoOK = false;
    bool m_mediaTried = false;

    int32_t m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    QVector<QPointer<QWidget>> m_ctlList;
    int16_t m_ctlCount = 0;
    bool m_docShow = false;
    QPointer<QWidget> m_currentControl;
    // The library item whose content is being shown (0: a file); the framer remembers it for its document.
    int32_t m_itemId = 0;
    int32_t m_shownID = 0;
    QMetaObject::Connection m_damageReport;
};
