#pragma once
// A small word-processing document engine over Office Open XML packages (.docx).
//
// A document is a list of body blocks: paragraphs (w:p) and whole tables (w:tbl, one block each; a content
// control or custom-XML block at body level is kept whole the same way). A block's
// text is what a word processor reports for a paragraph: its w:t texts, a tab as "\t", a line break as "\v",
// a page break as "\f", then "\r". A table's text is the texts of its paragraphs one after another.
//
// Packages are outside input: the entry count and the unpacked sizes are capped before anything is
// unpacked, an XML part with a DTD (and so any entity declaration) is refused, and an external relationship
// is never fetched: carried blocks keep only the pictures stored inside the package.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// Direct formatting of one run; empty or 0 values mean "not set".
struct DocxRun
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString font;
    double sizePt = 0;
    QString color; // "RRGGBB"
    // A picture run: the part's bytes are reached through DocxDocument::part.
    QString picturePart;
};

class DocxDocument
{
public:
    // Caps on what a package may unpack to.
    static constexpr int kMaxEntries = 4096;
    static constexpr qint64 kMaxEntrySize = 64LL << 20;
    static constexpr qint64 kMaxTotalSize = 256LL << 20;
    // Caps on the main part's content, far above what a document of questions holds, so that a small package
    // of millions of tiny elements is refused in well under a second and a hundred megabytes.
    static constexpr qint64 kMaxElements = 100000;
    static constexpr int kMaxNesting = 256;
    static constexpr int kMaxBlocks = 20000;
    static constexpr qint64 kMaxTextChars = 4000000;
    // The reason given for a document beyond those caps.
    static QString tooLargeMessage();

    struct Attr
    {
        QString name; // qualified, as written in the source
        QString ns;
        QString value;
    };
    struct Token
    {
        enum Kind { Start, End, Text } kind = Start;
        QString name;
        QList<Attr> attrs;
        QString text;
    };
    struct Block
    {
        QList<Token> tokens;
        bool table = false;
        QString text;
        // Namespace declarations the block's prefixes rely on (its source's root element).
        QList<std::pair<QString, QString>> namespaces;
    };
    struct Relationship
    {
        QString type;
        QString target; // part name inside the package ("word/media/a.png"), or the external address
        bool external = false;
    };

    // A new, empty document.
    DocxDocument();

    // Reads a package from a file or from bytes; false with a reason in `error` when it is not a word
    // document or is refused. The document is left empty on failure.
    bool load(const QString &path, QString *error = nullptr);
    bool loadBytes(const QByteArray &zip, QString *error = nullptr);

    // True when the bytes begin like a zip package holding word/document.xml.
    static bool looksLikeDocx(const QByteArray &bytes);

    int paragraphCount() const { return m_blocks.size(); }
    // 0-based. "" out of range.
    QString paragraphText(int i) const;
    bool isTable(int i) const;
    // Runs of a paragraph with their direct formatting (a table answers its paragraphs' runs).
    QList<DocxRun> runs(int i) const;
    // Stored bytes of a part ("word/media/…"), empty when missing.
    QByteArray part(const QString &name) const { return m_parts.value(name); }

    // Carries block i of `src` to the end of this document with its run formatting and the pictures it
    // references, under relationship ids of this document. References this package cannot hold (external
    // targets, parts of other kinds) are dropped; the text stays.
    void appendParagraph(const DocxDocument &src, int i);
    // Every block of `src`, in order.
    void appendDocument(const DocxDocument &src);
    // A new paragraph of formatted runs.
    void appendParagraph(const QList<DocxRun> &runs);
    // A new paragraph holding one picture (bytes of a PNG, JPEG or GIF file) shown at widthPx × heightPx.
    void appendPicture(const QByteArray &bytes, const QString &ext, int widthPx, int heightPx);

    // The package; empty with `error` set on failure.
    QByteArray toBytes(QString *error = nullptr) const;
    // Replaces `path` atomically. `nameInDoubt`: false answered though the file stands at its name (only its
    // folder's sync failed).
    bool save(const QString &path, QString *error = nullptr, bool *nameInDoubt = nullptr) const;

private:
    QString addPart(const QByteArray &bytes, const QString &ext, const QString &contentType);
    void appendBlock(const Block &b);

    QList<Block> m_blocks;
    QHash<QString, Relationship> m_rels; // by id, of word/document.xml
    QHash<QString, QByteArray> m_parts;  // picture parts this document holds
    QHash<QString, QString> m_partTypes; // content type by part name
    int m_nextId = 1;
};
} // namespace platform
