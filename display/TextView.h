#pragma once
// The text pane of both programs' main windows, of the full-window view and of the full-screen reader.
//
// A text opens at once however long it is: the box holds only a window of it (some thousands of characters
// around what is shown), so opening lays out one window and not the whole text, at any font and any size. The
// text itself stays as the item's bytes in the ANSI code page; the first window is decoded at once and the rest
// is counted behind it on worker threads, in pieces cut where no character can straddle them, so the window can
// be placed anywhere the counting has reached. A scroll bar of its own covers the whole text.
//
// A long stored content is shown from its start before the whole is inflated: the whole is inflated and
// checked on a worker, and only then cut and counted. Whatever needs the whole (saving, copying all) waits for
// it; a content whose checksum fails is taken off the screen, never shown as if whole.
//
// Positions it takes and gives count characters of the whole text, one per line end, as a text box counts them.
// A place beyond what has been counted waits, with a note of the progress, and is shown when counting reaches it.
//
// A stored content from kSpoolFrom bytes on is never held whole, neither stored nor plain: a worker streams it
// once (inflated and checked as any content), writes its code-page bytes to a nameless scratch file and counts
// them as it goes; the window is read back from that file a piece at a time. Should the scratch file fail (a
// full disk), the first screen stays, said to be only the start.
//
// Edits stay in the window until it moves or the whole text is asked for. A text held decoded then takes them
// in; a text read from bytes or a scratch file keeps them beside it (TextSegments: ranges of the text read and
// what was typed), so it is never joined nor decoded whole, and its reading goes on behind the edits.
#include "display/TextSegments.h"
#include "store/contentCodec.h"
#include "store/storedRowStream.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTextDocument>
#include <QTextEdit>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QLabel;
class QScrollBar;
class QTimer;

class TextView : public QTextEdit
{
    Q_OBJECT
public:
    // Characters the box holds at most, and how near its edge the view may come before the window moves; how
    // far a window edge is moved to fall on a line end rather than inside a paragraph. The defaults of a pane.
    static constexpr qsizetype kWindow = 12000;
    static constexpr qsizetype kMargin = 3000;
    static constexpr qsizetype kSnap = 2048;
    // Bytes of a stored content read before the first screen is shown; the rest is read behind it.
    static constexpr qsizetype kHeadBytes = 512 * 1024;
    // Stored contents from this size on are shown while they are read; shorter ones are read first.
    static constexpr qsizetype kStreamFrom = 2 * kHeadBytes;
    // Stored contents from this size on go through a scratch file when a stream of them is given: held whole,
    // their code-page bytes would cost as much memory as the decoded text of a novel (one UTF-16 unit per
    // two-byte character), while the file costs a write at disk speed behind the first screen. Below it the
    // bytes held are a few megabytes at most, and search and places are at memory speed.
    static constexpr qsizetype kSpoolFrom = 16 * 1024 * 1024;
    // Tests set a smaller size to stream small fixtures; 0 restores kSpoolFrom.
    static void setSpoolFrom(qsizetype bytes);

    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    // A view over the whole screen holds more around what it shows. Takes effect at the next text.
    void setWindowing(qsizetype window, qsizetype margin, qsizetype snap);
    // Gives the whole text one colour, kept by every part of the text the window brings in; an invalid colour
    // leaves the box's own. The caret goes to the selection's start; the view stays where it is.
    void setTextColour(const QColor &colour);
    // Line ends become one character each, as the box counts them; a text without CR is returned shared.
    static QString oneCharLineEnds(QString text);

    // Shows a text given in the ANSI code page; a byte that decodes as nothing is kept as the code page keeps it.
    void setAnsiText(const QByteArray &bytes);
    // Shows a stored content as it is read: the first screen at once from its start, the whole inflated and
    // checked behind it. False when not even the start can be read (the caller then reads it whole and says
    // why); a content found damaged later is taken off the screen and signalled by damaged().
    // With readWhole, row holds only the start of a long content's stored bytes and readWhole (run on a worker)
    // gives the whole row; false from it counts as damage.
    using ReadWhole = std::function<bool(contentCodec::StoredContent &whole)>;
    // With streamWhole (run on a worker), a content of kSpoolFrom bytes or more is streamed through a scratch file
    // instead of read whole; its `why` is kept for the damage it reports (see spoolNotice()).
    using StreamWhole = std::function<storedRowStream::Result(const streamDecoder::Sink &sink, QString &why)>;
    bool setStoredText(const contentCodec::StoredContent &row, const ReadWhole &readWhole = {},
                       const StreamWhole &streamWhole = {});
    // Shows an already decoded text.
    void setWholeText(const QString &text);
    // Shows the text another view shows, from its start, without a copy of it: both read the same bytes (of a
    // long content, the same scratch file, which lives while either view shows it), and a text still being read
    // grows here as it does there. Edits made in the other view are taken into its text first and shown here too.
    void showSourceOf(TextView &other);
    // How the text shown is held: decoded whole, as code-page bytes in memory, or in a scratch file.
    enum class SourceKind { decoded, bytes, scratchFile };
    SourceKind sourceKind() const;
    // Whether both views read the very same bytes.
    bool sharesSourceWith(const TextView &other) const { return m_source && m_source == other.m_source; }
    // The whole text with the user's edits; line ends are "\n". Decodes what has not been decoded.
    QString wholeText();
    // Hands the whole text with the user's edits (line ends "\n") to take in order, a slice at a time, never
    // joined: the memory of a text read through a scratch file stays that of a window. Waits for the whole as
    // wholeText() does. False, with why, when the whole cannot be had (damaged, only its start could be read,
    // the scratch file cannot be read back), or when take answers false. take may let messages run: a new size
    // or font then leaves the window where it is until the text has been handed out.
    bool writeText(const std::function<bool(const QString &slice)> &take, QString &why);
    // Characters counted so far: the whole text's length once filling has ended.
    qsizetype length() const;
    // Whether the text is still being read or counted behind the first screen.
    bool filling() const;
    // Whether the last stored content shown was found damaged.
    bool isDamaged() const { return m_damaged; }
    // Whether the text shown is read through a scratch file (or was meant to be: see spoolNotice()).
    bool spooled() const;
    // Why a content meant for a scratch file shows only its start ("" while nothing failed).
    QString spoolNotice() const { return m_spoolNotice; }

    // Selection in the whole text; while a place waits for the counting, that place.
    qsizetype selectionStart() const;
    qsizetype selectionEnd() const;
    // Selects `count` characters from start. atTop: the place goes to the top line, else it is scrolled into view.
    void select(qsizetype start, qsizetype count, bool atTop = false);
    // Puts the character pos on the top line, the window following; the caret stays where it is.
    void placeAtTop(qsizetype pos);
    // Whether a place asked for waits for the counting to reach it.
    bool placeWaiting() const { return m_pendingStart >= 0; }
    // The reading place: the caret while it is on screen, else the first character at the top.
    qsizetype readingPos() const;
    // The first character at the top: the place the view was last put at while the reader has not scrolled
    // away from it (a new width, font or wrapping may leave it inside the top line), else the first character
    // of the top line. It stays the same through any change of width, font or wrapping.
    qsizetype topPosition() const;
    // Finds the next occurrence of key after the selection (before it, with FindBackward) in the whole text,
    // selects it and scrolls to it. False when there is none.
    bool findText(const QString &key, QTextDocument::FindFlags flags = {});

    // The first character of the box, in the whole text, and the box's length: for tests.
    qsizetype windowStart() const { return m_winStart; }
    qsizetype windowLength() const;
    QScrollBar *textScrollBar() const { return m_bar; }
    // How many worker threads count a text (at least 1).
    static int workerCount();
    // How many reading or counting tasks of any view are running now: for tests.
    static int tasksRunning();

signals:
    // Counting has ended: the whole text can be placed.
    void filled();
    // The stored content being read does not match its checksum: the pane was emptied.
    void damaged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    struct Source;
    struct Wake;
    struct Spooling;
    // The whole of a stored content, read and checked on a worker.
    struct Reading
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool inflated = false; // bytes hold the whole, not checked yet
        bool done = false;     // checked: ok tells how
        bool ok = false;
        QByteArray bytes;
        ~Reading();
    };

    void reset();
    // Lets go of the source; the last view on it stops its workers and its stream.
    void releaseSource();
    void openSource(const QByteArray &bytes, bool whole);
    // Cuts the source's bytes into pieces after the last cut; of only a content's start, as far as it safely can.
    void cutPieces(bool whole);
    // Takes the read whole in place of its start as soon as it is inflated, to be cut and counted while its
    // checksum is taken, and empties the pane when it proves damaged; with wait, waits for the check. False
    // while it is not checked yet.
    bool takeWhole(bool wait);
    // Takes the pieces the scratch file's writer has counted; when it has ended, its outcome. With wait, waits
    // for the end. False while it runs.
    bool takeSpool(bool wait);
    // Empties the pane of a content found damaged and says so.
    void showDamaged();
    // The stored content could not go through the scratch file: only its start stays.
    void keepStartOnly(const QString &why);
    // findText in a text read through a scratch file: pieces at a time, the window answering meanwhile.
    bool findInPieces(const QString &key, Qt::CaseSensitivity cs, bool back);
    void showProgress(const QString &text);
    // Puts the progress over the text: at its foot, or at its top for the note of Ctrl+End.
    void placeProgress();
    // The reader's own move takes the place of one still waiting for the counting.
    void dropPendingPlace();
    // Hides the progress, or shows why only part of the text is there.
    void endProgress();
    // The note that Ctrl+End reached only the end of what has been read; how much of the text that is.
    QString endNoticeText() const;
    int readPercent() const;
    // The worker's part: streams the content into the scratch file, cutting and counting as it goes.
    static void spoolContent(Spooling &spooling, const StreamWhole &streamWhole, Wake &wake);
    void startFilling();
    void pollFilling();
    // Reads and counts the rest now, on every core, waiting for it: for what needs the whole text placed.
    void completeFilling();
    // More workers count while a place waits for them.
    void hurry();
    // The model's text [from, from + n): the decoded text, or the counted pieces with the edits kept.
    QString modelMid(qsizetype from, qsizetype n) const;
    // The text read [from, from + n), as far as it is counted.
    QString sourceMid(qsizetype from, qsizetype n) const;
    qsizetype modelLength() const;
    QString decodePiece(size_t piece) const;
    QString decodeAll() const;
    // Takes the window's edits into the text: into the decoded text, or kept as segments over the text read.
    void commitEdits();
    qsizetype snapBack(qsizetype pos) const;
    qsizetype snapForward(qsizetype pos) const;
    void loadWindow(qsizetype centre);
    void keepWindow();
    void setLocalSelection(qsizetype anchor, qsizetype position);
    qsizetype lineTop(qsizetype local) const;
    qsizetype topLocal(int y = 0) const;
    // Inserts a piece of the text at a place of the box, in the text's colour when it has one.
    void insertPiece(qsizetype local, const QString &piece);
    void colourWindow();
    // The place to keep at the top through a new layout (-1: none), and putting it back once laid out.
    qsizetype placeToKeep() const;
    void keepPlace(qsizetype keep);
    void applyPending();
    void syncBar();
    void barAction(int action);
    // Lays out the scroll bar and, while the lasting notice shows, the margin above the text that holds it.
    void placeBar();
    // Puts the progress label back over the viewport (the lasting notice stands above it, outside).
    void progressOverText();
    QString windowText() const;

    std::shared_ptr<Wake> m_wake;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Reading> m_reading;
    // The worker streaming a stored content into a scratch file, while it runs.
    std::shared_ptr<Spooling> m_spooling;
    QString m_spoolNotice;
    // The reading's inflated whole has replaced the start in m_source.
    bool m_wholeTaken = false;
    bool m_damaged = false;
    // Start of each counted piece in characters; one more entry than pieces counted.
    std::vector<qsizetype> m_charStart;
    QString m_whole;
    bool m_decoded = true;
    // The user's edits over the text read, while it is not held decoded.
    TextSegments m_edits;
    qsizetype m_winStart = 0;
    qsizetype m_winEnd = 0;
    bool m_loadingWindow = false;
    // writeText is handing the text out and may let messages run between slices: the window and its edits
    // stay as they are until it ends, whatever a new size or font would move.
    bool m_handingOut = false;
    bool m_dirty = false;
    bool m_allSelected = false;
    bool m_settingAll = false;
    // A place asked for beyond the counted text: start and length, or start −1.
    qsizetype m_pendingStart = -1;
    qsizetype m_pendingCount = 0;
    bool m_pendingTop = false;
    // Ctrl+End met a text still being read: the note says so until it is all read or another place is shown.
    bool m_endNotice = false;
    // The character the view was last put at the top, in the whole text, until the reader scrolls or edits:
    // what stays at the top when lines wrap anew, even where it no longer starts a line (−1: none).
    qsizetype m_keptTop = -1;
    qsizetype m_window = kWindow;
    qsizetype m_margin = kMargin;
    qsizetype m_snap = kSnap;
    QColor m_textColour;
    // The last two pieces decoded, for window moves inside them.
    mutable std::vector<std::pair<size_t, QString>> m_pieceCache;

    QScrollBar *m_bar = nullptr;
    QTimer *m_poll = nullptr;
    QLabel *m_progress = nullptr;
};
